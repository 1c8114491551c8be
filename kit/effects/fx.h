// Slip Away. Playing effects: FXManager restarts the particle systems of an effect (a pooled
// copy or a fixed one); FXSpawner and PlayFXOnCollision are ready-made users that scenes place,
// the one called from scene events and animation events, the other when something enters its
// trigger volume.
#pragma once

#include <string>

#include "kit/core/singleton.h"
#include "platform/physics/collider.h"
#include "platform/scene/engine.h"

namespace kit {

class FXManager : public Singleton<FXManager> {
 public:
  // Stops and plays again the particle system on `fx` (with its sub-systems), or, when `fx`
  // has none, the one on each direct child of `fx` in order; deeper ones are not searched.
  void PlayFX(platform::SceneNode& fx);
  void PlayFX(platform::SceneNode* fx) {  // null: nothing
    if (fx) PlayFX(*fx);
  }
};

class FXSpawner : public platform::Component {
 public:
  bool spawnFromPool = true;  // true: a copy from the pool `tag`; false: `fxInstance`
  std::string tag;
  platform::Ref<platform::SceneNode> fxInstance;

  // Spawns at this node's world position and rotation (or takes `fxInstance`) and plays it.
  void SpawnAndPlay();
  // The same without playing; the copy or `fxInstance`, or null.
  platform::SceneNode* Spawn();

  static void describe(platform::Fields<FXSpawner>& f);
};

// On a node with a trigger volume: anything entering it (no filter) gets an effect from the
// pool `fxName` at the point of the volume's bounds nearest to the entering node.
class PlayFXOnCollision : public platform::Component {
 public:
  std::string fxName;
  platform::Ref<platform::Collider> col;  // its own collider, found when created

  static void describe(platform::Fields<PlayFXOnCollision>& f);

 protected:
  void onCreate() override;
  void onTriggerEnter(platform::Collider& other) override;
};

// Plays through FXManager, or says why it cannot.
void PlayFXOrWarn(platform::SceneNode* fx, const char* who);

}  // namespace kit
