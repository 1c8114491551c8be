// Slip Away. The running ability: accelerates the runner to full speed, then every step sets
// its rigid-body velocity along the track (steered by the swipe and kept on the strip by the
// spline follower) with ground snap or air gravity, turns the body towards its motion and drives
// the running blend. Hiding in a crowd matches the crowd's speed; leaving it ramps back up.
#pragma once

#include "kit/characters/character_base.h"
#include "kit/characters/swipe_input.h"

namespace runner {

class CharacterSplineFollower;

class CharacterLocomotion : public kit::CharacterAbility<kit::Character> {
 public:
  platform::Ref<CharacterSplineFollower> splineFollower;
  platform::Ref<kit::Input_DeltaSwipeX> input;
  float runMaxSpeed = 8;                  // [Units: wu/s] full running speed
  float startAccelerationDuration = 2;    // [Units: s] from standstill to full speed
  float rotationSpeed = 15;               // [Units: 1/s] turning towards the motion
  float sideSpeed = 10;                   // swipe value to sideways steering ratio
  float groundSnapForce = 2;              // [Units: wu/s] downward speed while grounded
  float _airGravity = 10;                 // [Units: wu/s2] downward acceleration in the air
  int tweenID = 0;                        // id of the resume tween
  float maxSideShare = 0.85f;             // [Limit: 0..0.99] most of the speed that may go
                                          // sideways; a quicker drag is spent over later steps

  // The swipe value is an amount per frame, tuned on 60 Hz frames: one frame's value steers for
  // this long at the sideways ratio sideSpeed x value, whatever the frame rate.
  static constexpr float kSwipeFrame = 1.0f / 60;

  platform::Vec3 velocityH{0};
  platform::Vec3 velocityV{0};
  float currentSpeed = 0;  // [Units: wu/s] driven by tweens and MatchSpeed
  bool isGrounded = true;  // the grounded state last given to the animator
  float steerPending = 0;  // [Units: s] steering asked for and not yet run, as ratio x seconds

  float AirGravity() const { return _airGravity; }
  // The velocity the last step asked for.
  platform::Vec3 Velocity() const { return velocityH + velocityV; }

  void StartAbility() override;
  void UpdateAbility() override;
  void MatchSpeed(float speed);
  void ResumeNormalSpeed();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    CharacterAbility::describe(f);
    f.add("splineFollower", &T::splineFollower)
        .add("input", &T::input)
        .add("runMaxSpeed", &T::runMaxSpeed)
        .add("startAccelerationDuration", &T::startAccelerationDuration)
        .add("rotationSpeed", &T::rotationSpeed)
        .add("sideSpeed", &T::sideSpeed)
        .add("groundSnapForce", &T::groundSnapForce)
        .add("_airGravity", &T::_airGravity)
        .add("tweenID", &T::tweenID)
        .add("maxSideShare", &T::maxSideShare);
  }

 private:
  void speedTween(float duration, bool withId);
  float sideRatio(const CharacterSplineFollower& follower, float dt);
};

}  // namespace runner
