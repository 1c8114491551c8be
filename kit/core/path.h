// Slip Away. Waypoint paths built from the children of a scene node (each child a PathNode),
// walked back and forth or in a loop, and DictionaryList: lists under integer keys with
// wrap-around index stepping. Kit utilities for level scripting.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "platform/scene/engine.h"

namespace kit {

class PathNode : public platform::Component {
 public:
  float waitingTime = 0.5f;  // [Units: s] time to wait at the node

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("waitingTime", &T::waitingTime);
  }
};

enum class EndOfPathInstruction : int { Loop = 0, Reverse = 1 };

class Path : public platform::Component {
 public:
  EndOfPathInstruction endOfPathInstruction = EndOfPathInstruction::Reverse;
  platform::Ref<PathNode> firstNode;  // may be empty
  std::vector<platform::Ref<PathNode>> nodes;  // in order; empty for a child without a PathNode

  // The node after `current`: the first one for a node not on the path; past the end, with
  // Reverse the list turns round and the walk goes back, with Loop it starts over. A path of
  // fewer than two nodes turning round stays where it is.
  PathNode* NextPathNode(const PathNode* current);
  PathNode* GetFirstPathNode() const;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("endOfPathInstruction", &T::endOfPathInstruction).add("firstNode", &T::firstNode);
  }

 protected:
  void onCreate() override;
};

template <class T>
class DictionaryList {
 public:
  void AddToList(int key, const T& element) { lists_[key].push_back(element); }
  void RemoveFromList(int key, const T& element) {
    auto it = lists_.find(key);
    if (it == lists_.end()) return;
    auto& list = it->second;
    auto found = std::find(list.begin(), list.end(), element);
    if (found != list.end()) list.erase(found);
    if (list.empty()) lists_.erase(it);
  }
  // Wrap-around stepping; a missing key counts as an empty list (the index 0 comes back).
  int GetNextListIndex(int key, int i) const {
    const int n = count(key);
    return i + 1 < n ? i + 1 : 0;
  }
  int GetPreviousListIndex(int key, int i) const {
    const int n = count(key);
    return i - 1 >= 0 ? i - 1 : std::max(0, n - 1);
  }
  const std::vector<T>* List(int key) const {
    auto it = lists_.find(key);
    return it == lists_.end() ? nullptr : &it->second;
  }

 private:
  int count(int key) const {
    auto it = lists_.find(key);
    return it == lists_.end() ? 0 : static_cast<int>(it->second.size());
  }
  std::map<int, std::vector<T>> lists_;
};

}  // namespace kit

PLATFORM_ENUM_NAMES(kit::EndOfPathInstruction, {kit::EndOfPathInstruction::Loop, "Loop"},
                    {kit::EndOfPathInstruction::Reverse, "Reverse"});
