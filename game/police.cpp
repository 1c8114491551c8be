// Slip Away. The police officer's chase and leap.
#include "game/police.h"

#include <algorithm>

#include "game/main_character.h"
#include "kit/characters/character_body.h"
#include "kit/effects/cues/sound_cues.h"
#include "platform/core/time.h"
#include "platform/physics/rigid_body.h"

namespace game {

// Drives an officer through idle, chase and leap by swapping doAction, a pointer to the step that
// onUpdate runs. The Enter methods change that pointer together with currentState, the animator,
// the nav agent and the marker, so these stay in step. While chasing, the agent moves the officer;
// the leap switches it off and hands the motion to the rigid body, leaving only the turn to the
// per-frame step. Distances run from this officer's body node, or its own node without a body, to
// the node that onStart takes from the main character.
platform::SceneNode* PoliceNPC::bodyNode() const {
  kit::CharacterBody* body = Body();
  return body ? &body->node() : &node();
}

// Without a target the 0 would count as inside any positive radius, so IdleAction and ChaseAction
// test the target before they compare distances.
float PoliceNPC::DistanceToTarget() const {
  platform::SceneNode* t = target.get();
  return t ? glm::distance(bodyNode()->position(), t->position()) : 0.0f;
}

void PoliceNPC::onStart() {
  Character::onStart();
  mainCharacter = MainCharacter::Instance();
  if (MainCharacter* chara = mainCharacter.get())
    if (kit::CharacterBody* body = chara->Body()) target = &body->node();
  if (platform::Animator* animator = AnimController()) animator->setBool("IsGrounded", true);
  if (platform::SceneNode* marker = alertFeedback.get()) {
    // Must be read before the marker is shrunk to nothing, since EnterChase grows it back to this
    // size.
    alertFeedbackBaseScale = marker->localScale();
    marker->setLocalScale(platform::Vec3(0));
  }
  EnterIdle();
}

void PoliceNPC::onUpdate() {
  (this->*doAction)();
  platform::NavAgent* a = agent.get();
  platform::Animator* animator = AnimController();
  if (!a || !animator) return;
  const float top = a->speed();
  // A share of the agent's top speed: moving at 3 with a top of 6 gives 0.5. A top speed of 0
  // gives 0 instead of a division by zero.
  animator->setFloat(normalizedSpeed_, top > 0 ? glm::length(a->velocity()) / top : 0.0f);
}

void PoliceNPC::Relax() { EnterIdle(); }

// The marker's grow and shrink start without stopping one still running.
void PoliceNPC::scaleMarker(const platform::Vec3& to, float delay) {
  platform::SceneNode* marker = alertFeedback.get();
  if (!marker) return;
  platform::Tweens::scale(*marker, to, alertFeedbackSpawnTime)
      .setEase(alertFeedbackEase)
      .setDelay(delay);
}

void PoliceNPC::EnterIdle() {
  doAction = &PoliceNPC::IdleAction;
  currentState = BehaviourState::Idle;
  scaleMarker(platform::Vec3(0));
  if (platform::Animator* animator = AnimController()) animator->setBool("IdleStart", true);
  if (platform::NavAgent* a = agent.get()) a->stop();
}

void PoliceNPC::IdleAction() {
  MainCharacter* chara = mainCharacter.get();
  if (!chara || !target || chara->Hidden()) return;
  // At exactly detectionRadius the chase starts, and ChaseAction gives up only beyond it, so an
  // officer on the boundary does not flip between the two.
  if (DistanceToTarget() <= detectionRadius) EnterChase();
}

void PoliceNPC::EnterChase() {
  doAction = &PoliceNPC::ChaseAction;
  currentState = BehaviourState::Chase;
  kit::SoundCues::Play("Spotted");  // with the "!" over his head, the same every time
  if (platform::SceneNode* marker = alertFeedback.get()) {
    // Grows, stays a moment, shrinks.
    platform::Tweens::scale(*marker, alertFeedbackBaseScale, alertFeedbackSpawnTime)
        .setEase(alertFeedbackEase)
        .onComplete([self = platform::Ref<PoliceNPC>(this)] {
          // The tween may finish after the officer is gone, so the callback holds a Ref and tests
          // it.
          if (PoliceNPC* officer = self.get())
            officer->scaleMarker(platform::Vec3(0), officer->alertFeedbackDelay);
        });
  }
  if (platform::Animator* animator = AnimController()) animator->setBool("IdleStart", false);
  if (platform::NavAgent* a = agent.get()) a->resume();
}

void PoliceNPC::ChaseAction() {
  MainCharacter* chara = mainCharacter.get();
  platform::SceneNode* t = target.get();
  if (!chara || !t) return EnterIdle();
  if (platform::NavAgent* a = agent.get()) a->setDestination(t->position());
  if (DistanceToTarget() < jumpRadius) EnterJump();
  // Also right after a leap: a leap launched as the character hid still flies, but the officer
  // ends this frame idle.
  if (chara->Hidden() || DistanceToTarget() > detectionRadius) EnterIdle();
}

void PoliceNPC::EnterJump() {
  doAction = &PoliceNPC::JumpAction;
  currentState = BehaviourState::Jump;
  if (platform::Animator* animator = AnimController()) animator->setTrigger("Jump");
  kit::SoundCues::Play("Leap", 0.8f, 0.04f);
  if (platform::NavAgent* a = agent.get()) {
    a->stop();
    // For good: nothing switches it on again, so a leapt officer never walks again.
    a->setEnabled(false);
  }
  MainCharacter* chara = mainCharacter.get();
  platform::SceneNode* t = target.get();
  platform::SceneNode* self = bodyNode();
  if (chara && t) {
    // Only the character's motion along world z is extrapolated.
    const platform::Vec3 aim =
        t->position() + platform::axis::forward * (chara->Velocity().z * timePredict);
    // With timePredict 0.5 and the character running at 6 along z, the aim lies 3 ahead of it.
    // Height is dropped so that the direction stays level.
    platform::Vec3 flat = aim - self->position();
    flat.y = 0;
    jumpDirectionFlat = platform::normalizeSafe(flat);
  }
  const platform::Vec3 side = glm::cross(platform::axis::up, jumpDirectionFlat);
  // jumpAxis is not normalized, so its length scales the leap too: (0, 1, 2) with jumpForce 10, an
  // upright body and an aim along +z gives a velocity of (0, 10, 20).
  const platform::Vec3 leap =
      jumpAxis.x * side + jumpAxis.y * self->up() + jumpAxis.z * jumpDirectionFlat;
  kit::CharacterBody* body = Body();
  if (platform::RigidBody* rb = body ? body->Rb : nullptr) {
    // Clears what is left of the chase's motion, which would otherwise add to the leap.
    rb->setVelocity(platform::Vec3(0));
    rb->addForce(leap * jumpForce, platform::ForceMode::VelocityChange);
  }
  scaleMarker(platform::Vec3(0));
}

void PoliceNPC::JumpAction() {
  kit::CharacterBody* body = Body();
  if (!body) return;
  const platform::Quat look = platform::lookRotation(jumpDirectionFlat, platform::axis::up);
  // The part of the remaining turn made this frame: 10 * 0.02 s = 0.2. The cap at 1 keeps a long
  // frame from turning past the aim.
  const float t = std::min(rotationSpeed * platform::Time::deltaTime(), 1.0f);
  body->SetRotation(platform::slerp(body->Rotation(), look, t));
}

}  // namespace game
