// Slip Away. The running ability.
#include "runner/locomotion.h"

#include <algorithm>
#include <cmath>

#include "kit/characters/character_body.h"
#include "platform/anim/animator.h"
#include "platform/core/time.h"
#include "platform/tween/tween.h"
#include "runner/spline_follower.h"

namespace runner {

void CharacterLocomotion::speedTween(float duration, bool withId) {
  auto tween = platform::Tweens::floatTo(
      *this, [this] { return currentSpeed; }, [this](float v) { currentSpeed = v; }, runMaxSpeed,
      duration);
  if (withId) tween.setId(tweenID);
}

void CharacterLocomotion::StartAbility() {
  CharacterAbility::StartAbility();
  steerPending = 0;  // drags made before the run are not kept for it
  // Runs even when already started: a second start accelerates again from the current speed.
  speedTween(startAccelerationDuration, false);
  if (platform::Animator* animator = Owner() ? Owner()->AnimController() : nullptr) {
    animator->setBool("IdleStart", false);
    animator->setBool("IsGrounded", isGrounded);
  }
}

void CharacterLocomotion::UpdateAbility() {
  CharacterAbility::UpdateAbility();
  kit::Character* owner = Owner();
  CharacterSplineFollower* follower = splineFollower.get();
  kit::CharacterBody* body = owner ? owner->Body() : nullptr;
  if (!owner || !follower || !body) return;
  const float dt = platform::Time::deltaTime();
  platform::Animator* animator = owner->AnimController();

  velocityH = follower->GetSplineClampedVelocity(currentSpeed, sideRatio(*follower, dt));

  if (body->IsGrounded != isGrounded) {
    isGrounded = body->IsGrounded;
    if (animator) animator->setBool("IsGrounded", isGrounded);
  }
  const platform::Vec3 down = -platform::axis::up;
  if (body->IsGrounded) velocityV = down * groundSnapForce;
  else velocityV = velocityV + down * _airGravity * dt;

  owner->SetVelocity(velocityV + velocityH);
  if (animator) animator->setFloat("NormalizedSpeed", currentSpeed / runMaxSpeed);

  const platform::Vec3 v = owner->Velocity();
  const platform::Quat look = platform::lookRotation({v.x, 0, v.z});
  body->SetRotation(platform::slerp(body->Rotation(), look, rotationSpeed * dt));
}

// The sideways ratio of this step. Each frame's drag is spent once, by the steps that follow it
// (so the sideways travel follows the finger at any frame rate), as the share of the speed that
// goes sideways; at 60 frames a second and small drags this is the ratio sideSpeed x value on
// average. A drag quicker than the runner can turn is spent over the next steps.
float CharacterLocomotion::sideRatio(const CharacterSplineFollower& follower, float dt) {
  if (kit::Input_DeltaSwipeX* swipe = input.get())
    steerPending += sideSpeed * swipe->SpendForStep() * kSwipeFrame;
  if (dt <= 0) return 0;
  const float most = std::clamp(maxSideShare, 0.0f, 0.99f);
  const float share = std::clamp(steerPending / dt, -most, most);
  const float ratio = share / std::sqrt(1 - share * share);
  // At the strip's edge what pushes on past it is lost, so that a drag back acts at once.
  steerPending = follower.ClampSideRatio(ratio) == ratio ? steerPending - share * dt : 0;
  return ratio;
}

void CharacterLocomotion::MatchSpeed(float speed) {
  platform::Tweens::complete(tweenID);
  currentSpeed = speed;
}

void CharacterLocomotion::ResumeNormalSpeed() {
  speedTween(startAccelerationDuration * currentSpeed / runMaxSpeed, true);
}

}  // namespace runner
