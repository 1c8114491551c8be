// Slip Away. Pools of effect copies made when the level starts and handed out in turn, so that
// splashes, bursts and confetti never create objects during play. Effects, relays and the
// finish line ask PoolManager::Instance() for a copy by the pool's tag.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/scene/engine.h"

namespace kit {

// One pool as a scene sets it up inside the pool manager.
struct Pool {
  std::string tag;                          // the name effects are asked for by; unique
  platform::PrefabRef prefab;               // the effect copied (scene key "prefab")
  platform::Ref<platform::SceneNode> parent;  // the copies' parent; none: the manager's scene top
  int size = 0;                             // [Limit: >= 1] copies made

  static void describe(platform::Fields<Pool>& f);
};

class PoolManager : public platform::Component {
 public:
  // The manager created last and not yet destroyed, or null.
  static PoolManager* Instance() { return instance_; }

  std::vector<Pool> pools;
  // Built by InitPools: per tag, the copies in the order they are handed out.
  std::map<std::string, std::deque<platform::Ref<platform::SceneNode>>, std::less<>> poolDictionnary;

  // Builds the pools (the start step does). A pool of size 0 or less, a second pool with a tag
  // already taken, or a copy that cannot be made is refused with a warning naming the tag.
  void InitPools();

  // The copy handed out longest ago, placed, switched off and on again (so its effects restart)
  // and queued again at the back. Null, with a warning, for a tag no pool has.
  platform::SceneNode* SpawnFromPool(const std::string& tag, const platform::Vec3& position,
                                     const platform::Quat& rotation);
  // Placed at `position`; its local rotation then takes the value of its world rotation.
  platform::SceneNode* SpawnFromPool(const std::string& tag, const platform::Vec3& position);
  // Moved under `parent` keeping its world pose; its local rotation then takes the value of its
  // world rotation.
  platform::SceneNode* SpawnFromPool(const std::string& tag, platform::SceneNode& parent);

  static void describe(platform::Fields<PoolManager>& f);

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

 private:
  template <class Place>
  platform::SceneNode* spawn(const std::string& tag, Place&& place);
  static inline PoolManager* instance_ = nullptr;
};

}  // namespace kit
