// Slip Away. A loaded scene: the nodes of one scene file (and what was created into it later).
// The scene manager owns scenes; a scene owns its top-level nodes and through them the rest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/scene_node.h"

namespace platform {

class Scene {
 public:
  Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  std::size_t rootCount() const { return roots_.size(); }
  SceneNode* root(std::size_t index) const { return roots_[index].get(); }
  // A top-level node by a path of names ("Managers/Level").
  SceneNode* find(std::string_view path) const;
  // A new top-level node (created active, with no components).
  SceneNode& createNode(std::string name);

 private:
  friend class SceneNode;
  friend class Engine;
  std::unique_ptr<SceneNode> detach(SceneNode& node);
  void adopt(std::unique_ptr<SceneNode> node);

  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<SceneNode>> roots_;
};

}  // namespace platform
