// Slip Away. Small behaviours on animator states (root motion on and off, a random variant
// index, a random start time) and a component that starts its node's animator at a random time.
// Scenes attach the hooks by name under an animator's "stateHooks"; registerRunnerComponents
// registers the names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/anim/animator.h"

namespace kit {

// Entering: root motion off, and the model back where it was created (the CharacterModel on
// the animator's node), unturned. Placed only on character models.
class DisableRootMotionOnEnter : public platform::AnimatorStateHook {
 public:
  void onStateEnter(platform::Animator& animator) override;
};

}  // namespace kit

namespace runner {

// Root motion on while the state runs.
class EnableRootMotionForCurrentState : public platform::AnimatorStateHook {
 public:
  void onStateEnter(platform::Animator& animator) override { animator.setRootMotion(true); }
  void onStateExit(platform::Animator& animator) override { animator.setRootMotion(false); }
};

// Entering: the float parameter `paramName` = a whole number from 0 to animCount - 1.
class SetRandomFloatIndexOnEnterStateMachine : public platform::AnimatorStateHook {
 public:
  std::int32_t animCount = 6;  // [Limit: >= 1] variants
  std::string paramName = "CustomIdleType";

  static void describe(platform::Fields<SetRandomFloatIndexOnEnterStateMachine>& f) {
    f.add("animCount", &SetRandomFloatIndexOnEnterStateMachine::animCount)
        .add("paramName", &SetRandomFloatIndexOnEnterStateMachine::paramName);
  }
  void onStateEnter(platform::Animator& animator) override;
};

// Entering: the integer parameter `paramName` = a whole number from 0 to animCount - 1.
class SetRandomIntIndexOnEnterStateMachine : public platform::AnimatorStateHook {
 public:
  std::int32_t animCount = 6;  // [Limit: >= 1] variants
  std::string paramName = "CustomIdleType";

  static void describe(platform::Fields<SetRandomIntIndexOnEnterStateMachine>& f) {
    f.add("animCount", &SetRandomIntIndexOnEnterStateMachine::animCount)
        .add("paramName", &SetRandomIntIndexOnEnterStateMachine::paramName);
  }
  void onStateEnter(platform::Animator& animator) override;
};

// Entering: the animator jumps ahead by a random 0 to 1 second, only on the first entry while
// onlyFirstTime is on. A hook belongs to one animator, so alreadyDid is that animator's.
class SetRandomStartFrameOnEnter : public platform::AnimatorStateHook {
 public:
  bool onlyFirstTime = true;
  bool alreadyDid = false;

  static void describe(platform::Fields<SetRandomStartFrameOnEnter>& f) {
    f.add("onlyFirstTime", &SetRandomStartFrameOnEnter::onlyFirstTime)
        .add("alreadyDid", &SetRandomStartFrameOnEnter::alreadyDid);
  }
  void onStateEnter(platform::Animator& animator) override;
};

// Once before its first frame: the animator on this node jumps ahead by a random 0 to 1 second,
// so a crowd of identical figures does not move in step.
class AnimatorRandomStart : public platform::Component {
 protected:
  void onStart() override;
};

// Adds the hook names above to the animator's hook types.
void registerAnimationHooks();

}  // namespace runner
