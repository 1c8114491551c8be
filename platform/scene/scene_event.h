// Slip Away. Scene events: lists of calls wired in scene files (a component of some node and a
// method its type lets scenes call), invoked without arguments. Relays and buttons hold them so
// that level designers connect behaviour in data; code listens through Signals instead.
//
// Scene data: a list of { "target": "<node path>", "component": "<registered type>",
// "method": "<name>" }. The type and method are checked when the file loads (an unknown one is
// refused, naming the file and the entry); the target resolves like any reference.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/registry.h"

namespace platform {

class SceneEvent {
 public:
  struct Call {
    std::string component;  // the registered type's name
    std::string method;
    Ref<Component> target;
    ComponentMethod invoke;
  };

  // Calls every listener in list order. A listener whose component is gone is skipped; one on
  // a disabled component or an inactive node is still called.
  void invoke() const;

  // Wires `method` of `target` from code, as a scene file would. False (with a warning) when the
  // target's type is not registered or does not let scenes call that method.
  bool add(Component& target, std::string_view method);
  void clear() { calls_.clear(); }
  std::size_t size() const { return calls_.size(); }
  bool empty() const { return calls_.empty(); }
  const Call& call(std::size_t index) const { return *calls_[index]; }

 private:
  friend struct FieldCodec<SceneEvent>;
  // Shared, so that a reference still waiting to resolve never points at a dropped entry (a
  // prefab override may replace the list before the file's references resolve).
  std::vector<std::shared_ptr<Call>> calls_;
};

template <>
struct FieldCodec<SceneEvent> {
  static void read(const Json& j, SceneEvent& v, LoadContext& ctx);
};

}  // namespace platform
