// Slip Away. Scenes own their top-level nodes.
#include "platform/scene/scene.h"

#include <algorithm>

namespace platform {

Scene::~Scene() = default;

SceneNode* Scene::find(std::string_view path) const {
  std::string_view first = path.substr(0, path.find('/'));
  std::string_view rest = first.size() < path.size() ? path.substr(first.size() + 1) : "";
  for (auto& r : roots_)
    if (r->name() == first) return r->find(rest);
  return nullptr;
}

SceneNode& Scene::createNode(std::string name) {
  roots_.push_back(std::unique_ptr<SceneNode>(new SceneNode(this, std::move(name))));
  return *roots_.back();
}

std::unique_ptr<SceneNode> Scene::detach(SceneNode& node) {
  // From the back: nodes go newest first when a scene unloads, so each is found (and erased)
  // at once instead of after a walk over all the others.
  auto rit = std::find_if(roots_.rbegin(), roots_.rend(), [&](auto& r) { return r.get() == &node; });
  if (rit == roots_.rend()) return nullptr;
  auto it = std::next(rit).base();
  auto owned = std::move(*it);
  roots_.erase(it);
  return owned;
}

void Scene::adopt(std::unique_ptr<SceneNode> node) { roots_.push_back(std::move(node)); }

}  // namespace platform
