// Slip Away. The running ability.
#include "runner/locomotion.h"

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
  const float steer = input ? input->Value() : 0.0f;
  platform::Animator* animator = owner->AnimController();

  velocityH = follower->GetSplineClampedVelocity(currentSpeed, sideSpeed * steer);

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

void CharacterLocomotion::MatchSpeed(float speed) {
  platform::Tweens::complete(tweenID);
  currentSpeed = speed;
}

void CharacterLocomotion::ResumeNormalSpeed() {
  speedTween(startAccelerationDuration * currentSpeed / runMaxSpeed, true);
}

}  // namespace runner
