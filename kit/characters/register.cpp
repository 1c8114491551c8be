// Slip Away. Character kit registration.
#include "kit/characters/register.h"

#include "kit/characters/followers.h"
#include "kit/characters/swipe_input.h"

namespace kit {

void registerCharacterComponents(platform::ComponentRegistry& registry) {
  registry.add<FollowTarget>("FollowTarget");
  registry.add<FollowTargetRotation>("FollowTargetRotation");
  registry.add<CameraController>("CameraController");
  registry.add<Input_DeltaSwipeX>("Input_DeltaSwipeX");
  registry.add<Input_DeltaSwipeX_old>("Input_DeltaSwipeX_old");
  registry.add<Input_HorizontalStick>("Input_HorizontalStick");
}

}  // namespace kit
