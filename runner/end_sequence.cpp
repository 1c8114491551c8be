// Slip Away. The runner's end sequence.
#include "runner/end_sequence.h"

#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "kit/finish/finish_line.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/fx/camera.h"
#include "platform/fx/feedback.h"
#include "runner/faces.h"
#include "runner/level_manager.h"
#include "runner/locomotion.h"
#include "runner/main_chara.h"
#include "runner/spline_follower.h"

namespace runner {

using platform::Vec3;

// Resolves the two optional references, then connects the landing signal to OnFinalLanding.
// References set in the prefab win, because the model is searched only for those still empty. With
// no relay found, the sequence still runs but OnFinalLanding is not called through it.
void CharacterEndSequence::onStart() {
  CharacterEndSequenceBase::onStart();
  // Left empty in a prefab that offers several looks: the worn model's own face and callbacks
  // (the callbacks sit on its animator's node).
  kit::CharacterBase* chara = Owner();
  kit::CharacterBody* body = chara ? chara->Body() : nullptr;
  if (platform::SceneNode* model = body && body->Model() ? &body->Model()->node() : nullptr) {
    if (!facesAbility) facesAbility = model->getComponentInChildren<CharacterFaces>();
    if (!animatorCallbacks) animatorCallbacks = model->getComponentInChildren<CharacterAnimatorCallbacks>();
  }
  if (CharacterAnimatorCallbacks* callbacks = animatorCallbacks.get()) {
    callbacks->OnFinishLineFinalLandingEvent.subscribe(this, &CharacterEndSequence::OnFinalLanding);
    // Remembers the relay actually subscribed to, since animatorCallbacks is public and may point
    // elsewhere by the time onDestroy unsubscribes.
    subscribed_ = callbacks;
  }
}

void CharacterEndSequence::onDestroy() {
  if (CharacterAnimatorCallbacks* callbacks = subscribed_.get())
    callbacks->OnFinishLineFinalLandingEvent.unsubscribe(this, &CharacterEndSequence::OnFinalLanding);
  subscribed_.reset();
  CharacterEndSequenceBase::onDestroy();
}

void CharacterEndSequence::StartAbility() {
  // A repeated start would cash the treasures again, schedule a second completion and overwrite
  // the slide's velocity.
  if (IsAbilityStarted()) return;
  CharacterEndSequenceBase::StartAbility();  // stops the running ability when this is a movement
  MainChara::OnEndSequenceStarted.raise();  // the carried treasures are cashed

  kit::CharacterBase* chara = Owner();
  kit::CharacterBody* body = chara ? chara->Body() : nullptr;
  if (kit::FinishLine* finish = kit::FinishLine::Instance()) {
    forward = finish->node().forward();
  } else {
    platform::Log::warning("CharacterEndSequence: no finish line in the level; sliding straight on");
    // With neither a finish line nor a body, forward keeps the value it already had.
    if (body) forward = body->Rotation() * platform::axis::forward;
  }
  if (body) body->SetRotation(platform::lookRotation(forward));

  const Vec3 v = locomotionAbility ? locomotionAbility->Velocity() : (chara ? chara->Velocity() : Vec3(0));
  velocityV = {0, v.y, 0};
  // Sideways speed is redirected along forward rather than lost: an entry velocity of (3, -2, 4)
  // gives a speed of 5, velocityV (0, -2, 0) and velocityH forward * 5.
  _characterSpeed = glm::length(Vec3(v.x, 0, v.z));
  velocityH = forward * _characterSpeed;
  if (body && body->IsGrounded) StartSliding();

  // Counts from the crossing, not from the landing: with both durations at 3 s, a runner that
  // lands 0.5 s late completes the level about 0.5 s before its slide ends.
  delayedCall(delayToCallLevelComplete, [this] { CallLevelComplete(); });
  // Aimed before the switch, so the slide view is already set up when its node becomes active.
  AimSlideView();
  SwitchCamera(vCamMain.get(), vCamSlide.get());
}

void CharacterEndSequence::AimSlideView() {
  platform::VirtualCamera* view = vCamSlide.get();
  // A zero slideViewOffset also leaves slideViewLookAtOffset unused.
  if (!view || slideViewOffset == Vec3(0)) return;
  view->followOffset = slideViewOffset;
  view->offsetSpace = platform::OffsetSpace::TargetYaw;
  view->lookAtOffset = slideViewLookAtOffset;
}

void CharacterEndSequence::StartSliding() {
  kit::CharacterBase* chara = Owner();
  if (platform::Animator* animator = chara ? chara->AnimController() : nullptr)
    animator->setBool(kit::CharacterAnimParams::Name(kit::CharacterAnimParams::BoolParams::Slide), true);
  if (kit::FinishLine* finish = kit::FinishLine::Instance(); finish && chara) {
    const Vec3 centre = splineFollower ? splineFollower->SplineCenter : chara->Position();
    LevelManager* level = LevelManager::Instance();
    finish->Player_NotifyStartSliding(*chara, _characterSpeed, centre, level ? level->SplineWidth() : 0.0f,
                                      slideDuration);
  }
  // From here UpdateAbility times the slide instead of applying gravity; clearing velocityV drops
  // the remaining fall speed, so the slide is purely horizontal.
  hasStartSliding = true;
  velocityV = Vec3(0);
}

void CharacterEndSequence::UpdateAbility() {
  CharacterEndSequenceBase::UpdateAbility();
  const float dt = platform::Time::deltaTime();
  kit::CharacterBase* chara = Owner();
  if (hasStartSliding) {
    slideElapsedTime += dt;
    if (slideElapsedTime >= slideDuration) StopAbility();
  } else {
    // Crossed in the air: fall until the body lands, then slide.
    const float gravity = locomotionAbility ? locomotionAbility->AirGravity() : 0.0f;
    // Gravity is a positive amount pulling down: 20 over a 0.02 s step adds -0.4 to velocityV.y.
    // Without a locomotion ability it is 0 and the entry's vertical speed stays constant.
    velocityV += -platform::axis::up * gravity * dt;
    kit::CharacterBody* body = chara ? chara->Body() : nullptr;
    if (body && body->IsGrounded) StartSliding();
  }
  // Also in the update that stopped the slide: the body keeps this velocity under physics.
  // A runner caught on the slide is left to its fall.
  if (chara && !chara->IsDead) chara->SetVelocity(velocityH + velocityV);
}

void CharacterEndSequence::StopAbility() {
  // Keeps the closing show from playing twice if a stop arrives after the slide has already ended.
  if (!IsAbilityStarted()) return;
  CharacterEndSequenceBase::StopAbility();
  kit::CharacterBase* chara = Owner();
  // Cleared before the death check, so a caught runner leaves the slide pose too.
  if (platform::Animator* animator = chara ? chara->AnimController() : nullptr)
    animator->setBool(kit::CharacterAnimParams::Name(kit::CharacterAnimParams::BoolParams::Slide), false);
  if (chara && chara->IsDead) return;  // caught on the slide: no show for a lost level
  if (slowMotionFeedback) slowMotionFeedback->play();
  if (CharacterFaces* face = facesAbility.get()) face->Wink(winkDelay, winkDuration);
  SwitchCamera(vCamSlide.get(), vCamEnd.get());
}

void CharacterEndSequence::OnFinalLanding() {
  // Zeroed as well as the body's own velocity, because UpdateAbility would otherwise write the old
  // slide speed back on its next run.
  velocityH = Vec3(0);
  kit::CharacterBase* chara = Owner();
  if (!chara) return;
  chara->SetVelocity(Vec3(0));
  if (platform::Animator* animator = chara->AnimController()) animator->setRootMotion(true);
}

void CharacterEndSequence::CallLevelComplete() {
  if (LevelManager* level = LevelManager::Instance()) level->NotifyLevelComplete();
}

void CharacterEndSequence::SwitchCamera(platform::VirtualCamera* from, platform::VirtualCamera* to) {
  // Either camera may be null and is then skipped. Activation comes last, so passing the same
  // camera twice leaves it on.
  if (from) from->node().setActive(false);
  if (to) to->node().setActive(true);
}

}  // namespace runner
