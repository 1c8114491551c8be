// Slip Away. Effect pools: built at start, handed out in turn, never grown.
#include "kit/effects/pools.h"

#include "platform/core/log.h"

namespace kit {

using platform::Log;
using platform::SceneNode;

void Pool::describe(platform::Fields<Pool>& f) {
  f.add("tag", &Pool::tag).add("prefab", &Pool::prefab).add("parent", &Pool::parent).add("size", &Pool::size);
}

void PoolManager::describe(platform::Fields<PoolManager>& f) { f.add("pools", &PoolManager::pools); }

void PoolManager::onCreate() { instance_ = this; }

void PoolManager::onStart() { InitPools(); }

void PoolManager::onDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void PoolManager::InitPools() {
  poolDictionnary.clear();
  platform::Engine& engine = platform::Engine::current();
  for (const Pool& pool : pools) {
    if (pool.size <= 0) {
      Log::warning("Pool with tag : " + pool.tag + " has size " + std::to_string(pool.size) +
                   "; it is left out (nothing to hand out).");
      continue;
    }
    if (poolDictionnary.count(pool.tag)) {
      Log::warning("Pool with tag : " + pool.tag + " is set up twice; the second one is left out.");
      continue;
    }
    if (pool.prefab.empty()) {
      Log::warning("Pool with tag : " + pool.tag + " has no prefab; it is left out.");
      continue;
    }
    std::deque<platform::Ref<SceneNode>> queue;
    for (int i = 0; i < pool.size; ++i) {
      // Made under the parent, or under this node and then moved to the top of this scene, so
      // that the copies go when the level's scene does.
      SceneNode* parent = pool.parent.get();
      SceneNode* copy = engine.instantiate(pool.prefab.path, parent ? parent : &node());
      if (!copy) break;  // the loader has said why
      copy->setActive(false);
      if (!parent) copy->setParent(nullptr);
      queue.emplace_back(copy);
    }
    if (queue.empty()) {
      Log::warning("Pool with tag : " + pool.tag + " could not make its copies; it is left out.");
      continue;
    }
    poolDictionnary.emplace(pool.tag, std::move(queue));
  }
}

template <class Place>
SceneNode* PoolManager::spawn(const std::string& tag, Place&& place) {
  auto it = poolDictionnary.find(tag);
  if (it == poolDictionnary.end()) {
    Log::warning("Pool with tag : " + tag + " doesn't exist.");
    return nullptr;
  }
  auto& queue = it->second;
  // A copy destroyed with a parent it was handed to has left the pool.
  while (!queue.empty() && !queue.front()) queue.pop_front();
  if (queue.empty()) {
    Log::warning("Pool with tag : " + tag + " has no copies left (they were destroyed).");
    return nullptr;
  }
  SceneNode* object = queue.front().get();
  queue.pop_front();
  place(*object);
  // Off and on again: its components run their disabled and enabled steps, effects restart.
  object->setActive(false);
  object->setActive(true);
  queue.emplace_back(object);
  return object;
}

SceneNode* PoolManager::SpawnFromPool(const std::string& tag, const platform::Vec3& position,
                                      const platform::Quat& rotation) {
  return spawn(tag, [&](SceneNode& n) {
    n.setLocalPosition(platform::Vec3(0));
    n.setPosition(position);
    n.setLocalRotation(platform::identity());
    n.setRotation(rotation);
  });
}

SceneNode* PoolManager::SpawnFromPool(const std::string& tag, const platform::Vec3& position) {
  return spawn(tag, [&](SceneNode& n) {
    n.setLocalPosition(platform::Vec3(0));
    n.setPosition(position);
    n.setLocalRotation(n.rotation());
  });
}

SceneNode* PoolManager::SpawnFromPool(const std::string& tag, SceneNode& parent) {
  return spawn(tag, [&](SceneNode& n) {
    n.setParent(&parent, true);
    n.setLocalRotation(n.rotation());
  });
}

}  // namespace kit
