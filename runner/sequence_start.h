// Slip Away. The start of a run: holds the start view behind the start screen and, when the game
// starts, switches to the running view and sets the player's character running.
#pragma once

#include "kit/characters/character_base.h"
#include "kit/core/sequence.h"
#include "platform/fx/camera.h"

namespace runner {

class CharacterLocomotion;

class SequenceStart : public kit::Sequence {
 public:
  platform::Ref<platform::VirtualCamera> vCamStart;  // the view behind the start screen
  platform::Ref<platform::VirtualCamera> vCamMain;   // the running view
  platform::Ref<CharacterLocomotion> characterRunAbility;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("vCamStart", &T::vCamStart)
        .add("vCamMain", &T::vCamMain)
        .add("characterRunAbility", &T::characterRunAbility);
  }

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  void GameManager_OnGameStart();
  bool subscribed_ = false;
};

// Keeps the runner's camera target between the track's centre line and the character, turning
// with the track rather than with the steering.
class CharacterSplineFollower;

class MainFollowTarget : public platform::Component {
 public:
  enum class Mode : int { PhysicsStep = 0, Frame = 1, LateFrame = 2 };
  platform::Ref<platform::SceneNode> splineProjectedTarget;
  platform::Ref<CharacterSplineFollower> splineFollower;
  Mode updateMode = Mode::Frame;
  float sideFollowPercent = 0.7f;  // [Limit: 0..1] of the sideways offset followed
  bool rotationSmoothing = true;
  float rotationSmoothSpeed = 15;  // [Units: 1/s]
  bool canUpdate = true;
  platform::Vec3 targPos{0};

  void StopUpdating() { canUpdate = false; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("splineProjectedTarget", &T::splineProjectedTarget)
        .add("splineFollower", &T::splineFollower)
        .add("updateMode", &T::updateMode)
        .add("sideFollowPercent", &T::sideFollowPercent)
        .add("rotationSmoothing", &T::rotationSmoothing)
        .add("rotationSmoothSpeed", &T::rotationSmoothSpeed)
        .add("canUpdate", &T::canUpdate);
  }

 protected:
  void onStart() override;
  void onFixedUpdate() override { follow(Mode::PhysicsStep); }
  void onUpdate() override { follow(Mode::Frame); }
  void onLateUpdate() override { follow(Mode::LateFrame); }

 private:
  void follow(Mode phase);
  platform::Ref<kit::CharacterBase> mainChara;
};

}  // namespace runner

PLATFORM_ENUM_NAMES(runner::MainFollowTarget::Mode,
                    {runner::MainFollowTarget::Mode::PhysicsStep, "PhysicsStep"},
                    {runner::MainFollowTarget::Mode::Frame, "Frame"},
                    {runner::MainFollowTarget::Mode::LateFrame, "LateFrame"});
