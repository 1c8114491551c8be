// Slip Away. Characters: life, hits, death and the hand-over of abilities.
#include "kit/characters/character_base.h"

#include "kit/characters/character_body.h"
#include "kit/characters/character_death.h"
#include "kit/characters/character_model.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/input/input.h"

namespace kit {

// Keeps a character's life and decides what a hit leads to, while motion is read from and written
// to the body's rigid body. The start step fills in the animator, the life and the death component
// that the rest relies on. Hit() takes life away and either raises OnHit or goes on to Die(),
// which tells listeners, stops both current abilities and then hands over to the death component.
// Abilities report here as they start, so that the previous one of their kind is stopped first.
platform::Vec3 CharacterBase::Velocity() const {
  CharacterBody* body = Body();
  return body && body->Rb ? body->Rb->velocity() : platform::Vec3(0);
}

void CharacterBase::SetVelocity(const platform::Vec3& velocity) {
  if (CharacterBody* body = Body(); body && body->Rb) body->Rb->setVelocity(velocity);
}

platform::Vec3 CharacterBase::Position() const {
  CharacterBody* body = Body();
  return body && body->Rb ? body->Rb->position() : node().position();
}

void CharacterBase::SetPosition(const platform::Vec3& position) {
  if (CharacterBody* body = Body(); body && body->Rb) body->Rb->setPosition(position);
}

platform::Animator* CharacterBase::AnimController() const {
  if (platform::Animator* animator = _animator.get()) return animator;
  // The body chooses its model when it is created, so this holds from the first start step on.
  CharacterBody* body = Body();
  CharacterModel* model = body ? body->Model() : nullptr;
  return model ? model->_animator.get() : nullptr;
}

void CharacterBase::onStart() {
  CharacterBody* body = Body();
  if (!body || !body->Model()) {
    platform::Log::error("Character '" + node().path() +
                         "' needs a body with at least one model to start");
  } else {
    _animator = body->Model()->_animator;
  }
  // Life is 0 until this step, so a hit that came earlier would kill at once.
  life = _totalLife;
  // Without a brain node, or a death component below it, the reference stays empty and Die() ends
  // after stopping the abilities.
  if (platform::SceneNode* brain = Brain())
    deathAbility = brain->getComponentInChildren<CharacterDeath>(true);
}

void CharacterBase::onUpdate() {
  if (platform::Input::keyDown(platform::Key::G)) Die();
}

// Exactly 0 counts as dead: with life 2 a hit of 1 leaves 1 and raises OnHit, and the next one
// leaves 0 and kills.
void CharacterBase::Hit(int damages) {
  life -= static_cast<float>(damages);
  if (life <= 0) {
    Die();  // a killing hit raises no OnHit
    return;
  }
  OnHit.raise();
}

// An ability that starts again is not stopped by its own start. The slot may still name one that
// has already ended; CharacterAbility ignores that extra stop, so no second end signal is raised.
void CharacterBase::NotifyMovementAbilityStart(IAbility& movementAbility) {
  IAbility* current = currentMovementAbility.get();
  if (current && current != &movementAbility) current->StopAbility();
  currentMovementAbility.set(movementAbility);
}

void CharacterBase::NotifySkillAbilityStart(IAbility& skillAbility) {
  IAbility* current = currentSkillAbility.get();
  if (current && current != &skillAbility) current->StopAbility();
  currentSkillAbility.set(skillAbility);
}

void CharacterBase::Die() {
  // Later calls end here, so listeners and the death component hear of one death even if hits go
  // on landing.
  if (IsDead) return;
  OnDeath.raise(*this);
  OnDeathInstance.raise();
  IsDead = true;  // listeners above still saw the character alive
  // The running stops writing velocities before the ragdoll takes over.
  if (IAbility* movement = currentMovementAbility.get()) movement->StopAbility();
  if (IAbility* skill = currentSkillAbility.get()) skill->StopAbility();
  if (CharacterDeath* death = deathAbility.get()) death->Character_NotifyDeath();
}

void CharacterBase::StartDancing() {
  // A count of 0 means the character has no dances. With 3, the type is drawn from 0, 1 and 2 and
  // passed as a float parameter.
  if (danceCount == 0) return;
  platform::Animator* animator = AnimController();
  if (!animator) return;
  // Lets the dance animation itself move the character.
  animator->setRootMotion(true);
  animator->setTrigger("Dance");
  animator->setFloat("DanceType", static_cast<float>(platform::Random::range(0, danceCount)));
}

// The strings must match the animator's parameter names. Whatever is not the first value gets the
// second name, so a third value would need a branch of its own.
const char* CharacterAnimParams::Name(FloatParams p) {
  return p == FloatParams::NormalizedSpeed ? "NormalizedSpeed" : "DanceType";
}
const char* CharacterAnimParams::Name(TriggerParams p) {
  return p == TriggerParams::Jump ? "Jump" : "Dance";
}
const char* CharacterAnimParams::Name(BoolParams p) {
  switch (p) {
    case BoolParams::IsGrounded: return "IsGrounded";
    case BoolParams::IdleStart: return "IdleStart";
    case BoolParams::Slide: return "Slide";
  }
  // Reached only by a value that is not one of the enumerators.
  return "";
}

}  // namespace kit
