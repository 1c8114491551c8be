// Slip Away. Water: splashes, the death ability's braking, and the player's fall.
#include "kit/characters/water.h"

#include "kit/characters/character_death.h"
#include "kit/effects/fx.h"
#include "kit/effects/pools.h"
#include "platform/core/log.h"

namespace kit {

// Handles a collider entering the water in a fixed order: repeat check, height report to the
// character's death component, player signal, then the pooled splash. The second component hooks
// onto that signal at start, halts the followers when it is raised, and unhooks when destroyed.
void WaterCollision::onCreate() { col = getComponent<platform::Collider>(); }

void WaterCollision::onTriggerEnter(platform::Collider& other) {
  CharacterBase* character = other.node().getComponentInParent<CharacterBase>();
  if (character && lastCharacterEntered == character) return;
  if (character) {
    lastCharacterEntered = character;
    if (platform::SceneNode* brain = character->Brain())
      if (auto* death = brain->getComponentInChildren<CharacterDeath>())
        death->NotifyWaterCollision(node().position().y);
    if (character->node().tag() == "Player") OnPlayerCollision.raise();
  }
  // Checked only after the notifications, so a missing collider or pool costs the splash but not
  // the death report or the player signal.
  if (!col) {
    platform::Log::warning("WaterCollision on '" + node().name() + "' has no collider to place its splash.");
    return;
  }
  PoolManager* pools = PoolManager::Instance();
  if (!pools) {
    platform::Log::warning("WaterCollision on '" + node().name() + "': no PoolManager is loaded.");
    return;
  }
  // A nearest bounds point at height 2 puts the splash at 3.1.
  const platform::Vec3 at = col->closestPointOnBounds(other.node().position()) + platform::axis::up * kSplashRise;
  PlayFXOrWarn(pools->SpawnFromPool(fxName, at, platform::identity()), "WaterCollision");
}

void StopFollowOnWaterCollision::onStart() {
  if (WaterCollision* water = watercollision.get()) {
    water->OnPlayerCollision.subscribe(this, &StopFollowOnWaterCollision::WaterCollision_OnPlayerCollision);
    // Remembered separately so that onDestroy unsubscribes from this same water even if
    // watercollision has been reassigned since.
    subscribed_ = water;
  }
}

void StopFollowOnWaterCollision::onDestroy() {
  // Empty if no water was set at start or it was destroyed first.
  if (WaterCollision* water = subscribed_.get())
    water->OnPlayerCollision.unsubscribe(this, &StopFollowOnWaterCollision::WaterCollision_OnPlayerCollision);
}

void StopFollowOnWaterCollision::WaterCollision_OnPlayerCollision() {
  if (FollowTarget* f = followPosition.get()) f->StopUpdating();
  if (FollowTargetRotation* f = followRotation.get()) f->StopUpdating();
}

}  // namespace kit
