// Slip Away. Runner layer registration.
#include "runner/register.h"

#include "runner/animation_hooks.h"
#include "runner/end_sequence.h"
#include "runner/faces.h"
#include "runner/game_manager.h"
#include "runner/level_manager.h"
#include "runner/locomotion.h"
#include "runner/sequence_start.h"
#include "runner/spline_follower.h"
#include "runner/track_ground.h"

namespace runner {

// Ties the runner's component types to the names that scene files use for them, then sets up the
// animation hooks. The strings are keys into that data, so a changed string no longer matches
// scenes that hold the old one. UIManager is added by registerScreenComponents instead.
void registerRunnerComponents(platform::ComponentRegistry& registry) {
  registry.add<GameManager>("GameManager");
  registry.add<LevelManager>("LevelManager");
  registry.add<CharacterSplineFollower>("CharacterSplineFollower");
  registry.add<CharacterLocomotion>("CharacterLocomotion");
  registry.add<SequenceStart>("SequenceStart");
  // Declared in sequence_start.h beside SequenceStart; it has no header of its own.
  registry.add<MainFollowTarget>("MainFollowTarget");

  registry.add<TrackGround>("TrackGround");

  registry.add<CharacterEndSequence>("CharacterEndSequence");

  registry.add<CharacterFaces>("CharacterFaces");
  registry.add<CharacterAnimatorCallbacks>("CharacterAnimatorCallbacks");
  registry.add<AnimatorRandomStart>("AnimatorRandomStart");
  registerAnimationHooks();
}

}  // namespace runner
