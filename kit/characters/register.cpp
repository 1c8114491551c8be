// Slip Away. Character kit registration.
#include "kit/characters/register.h"

#include "kit/characters/character_base.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_death.h"
#include "kit/characters/character_model.h"
#include "kit/characters/followers.h"
#include "kit/characters/swipe_input.h"
#include "kit/characters/triggers.h"
#include "kit/characters/water.h"

namespace kit {

// Ties the kit's component types to the names scene files use for them. The names are strings
// separate from the class names, so a class can be renamed freely, while changing a string breaks
// the scenes that hold it.
void registerCharacterComponents(platform::ComponentRegistry& registry) {
  registry.add<CharacterBase>("CharacterBase");
  registry.add<Character>("Character");
  registry.add<CharacterBody>("CharacterBody");
  registry.add<CharacterModel>("CharacterModel");
  registry.add<CharacterDeath>("CharacterDeath");
  registry.add<FollowTarget>("FollowTarget");
  registry.add<FollowTargetRotation>("FollowTargetRotation");
  registry.add<CameraController>("CameraController");
  registry.add<FollowCameraRotation>("FollowCameraRotation");
  // The shared bases SwipeInput, PhaseFollower and ContactRelay have no entry; their concrete
  // types are entered instead.
  registry.add<Input_DeltaSwipeX>("Input_DeltaSwipeX");
  registry.add<Input_DeltaSwipeX_old>("Input_DeltaSwipeX_old");
  registry.add<Input_HorizontalStick>("Input_HorizontalStick");
  registry.add<Trigger>("Trigger");
  registry.add<SphereTrigger>("SphereTrigger");
  // This type and CollisionTrigger add nothing to ContactRelay, but each needs its own entry to be
  // found by name.
  registry.add<CollisionCheck>("CollisionCheck");
  registry.add<CollisionTrigger>("CollisionTrigger");
  registry.add<WaterCollision>("WaterCollision");
  registry.add<StopFollowOnWaterCollision>("StopFollowOnWaterCollision");
}

}  // namespace kit
