// Slip Away. Animator state hooks and the random start.
#include "runner/animation_hooks.h"

#include "kit/characters/character_model.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/scene/scene_node.h"

namespace kit {

// Changes made to an animator at the moment it enters a state: root motion off and the model back
// in its starting pose, a random variant index, or a random skip ahead in time. The hooks act only
// on the animator they are handed; AnimatorRandomStart instead finds the one on its own node and
// does its skip once, at start. registerAnimationHooks ties the classes to the names that scene
// data uses.
void DisableRootMotionOnEnter::onStateEnter(platform::Animator& animator) {
  animator.setRootMotion(false);
  auto* model = animator.getComponent<CharacterModel>();
  if (!model) {
    platform::Log::warning("DisableRootMotionOnEnter on '" + animator.node().name() +
                           "': no CharacterModel there to put the model back");
    // Root motion is already off here; only the pose is left as it was, since the start position
    // is known to the model alone.
    return;
  }
  animator.node().setLocalPosition(model->StartLocalPosition);
  animator.node().setLocalRotation(platform::identity());
}

}  // namespace kit

namespace runner {

void SetRandomFloatIndexOnEnterStateMachine::onStateEnter(platform::Animator& animator) {
  // The upper bound is exclusive: with animCount 6 the draw is 0 to 5, stored as 0.0 to 5.0.
  animator.setFloat(paramName, static_cast<float>(platform::Random::range(0, animCount)));
}

void SetRandomIntIndexOnEnterStateMachine::onStateEnter(platform::Animator& animator) {
  animator.setInteger(paramName, platform::Random::range(0, animCount));
}

void SetRandomStartFrameOnEnter::onStateEnter(platform::Animator& animator) {
  // alreadyDid is also a described field, so data that sets it to true together with onlyFirstTime
  // suppresses the jump altogether.
  if (onlyFirstTime && alreadyDid) return;
  animator.update(platform::Random::range(0.0f, 1.0f));
  alreadyDid = true;
}

void AnimatorRandomStart::onStart() {
  if (auto* animator = getComponent<platform::Animator>())
    animator->update(platform::Random::range(0.0f, 1.0f));
}

void registerAnimationHooks() {
  using platform::AnimatorHookTypes;
  // Scenes refer to these strings, so a renamed class must keep its old string or the scenes
  // change with it.
  AnimatorHookTypes::add<EnableRootMotionForCurrentState>("EnableRootMotionForCurrentState");
  AnimatorHookTypes::add<kit::DisableRootMotionOnEnter>("DisableRootMotionOnEnter");
  AnimatorHookTypes::add<SetRandomFloatIndexOnEnterStateMachine>(
      "SetRandomFloatIndexOnEnterStateMachine");
  AnimatorHookTypes::add<SetRandomIntIndexOnEnterStateMachine>(
      "SetRandomIntIndexOnEnterStateMachine");
  AnimatorHookTypes::add<SetRandomStartFrameOnEnter>("SetRandomStartFrameOnEnter");
}

}  // namespace runner
