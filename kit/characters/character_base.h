// Slip Away. The root component of every character (the runner, crowd people, police): life
// with hits and death, the current movement and skill abilities, and a dance. Character is the
// runner layer's character class; CharacterAnimParams names the animator parameters.
#pragma once

#include "kit/characters/character_ability.h"
#include "platform/core/signal.h"
#include "platform/anim/animator.h"
#include "platform/math/math.h"

namespace kit {

class CharacterBody;
class CharacterDeath;

class CharacterBase : public platform::Component {
 public:
  // Raised on the death of any character, with the dying one.
  static inline platform::Signal<CharacterBase&> OnDeath;
  platform::Signal<> OnDeathInstance;  // this character died
  platform::Signal<> OnHit;            // this character survived a hit

  platform::Ref<CharacterBody> _body;
  platform::Ref<platform::SceneNode> _brain;  // the abilities sit below it
  float _totalLife = 100;
  int danceCount = 3;
  bool IsDead = false;

  CharacterBody* Body() const { return _body.get(); }
  platform::SceneNode* Brain() const { return _brain.get(); }
  // The worn model's animator. Asked before this character's start step (a start sequence that
  // runs first), it is found from the body's chosen model, so start order does not matter.
  platform::Animator* AnimController() const;
  float TotalLife() const { return _totalLife; }
  float Life() const { return life; }

  // The body's rigid-body velocity and position.
  platform::Vec3 Velocity() const;
  void SetVelocity(const platform::Vec3& velocity);
  platform::Vec3 Position() const;
  void SetPosition(const platform::Vec3& position);

  virtual void Hit(int damages);
  virtual void Die();
  void NotifyMovementAbilityStart(IAbility& movementAbility);
  void NotifySkillAbilityStart(IAbility& skillAbility);
  void StartDancing();

  IAbility* CurrentMovementAbility() const { return currentMovementAbility.get(); }
  IAbility* CurrentSkillAbility() const { return currentSkillAbility.get(); }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("_body", &T::_body)
        .add("_brain", &T::_brain)
        .add("_totalLife", &T::_totalLife)
        .add("danceCount", &T::danceCount);
  }

 protected:
  void onStart() override;
  // The debug key G kills. Subclasses with a frame step of their own replace it.
  void onUpdate() override;

  platform::Ref<platform::Animator> _animator;
  AbilitySlot currentMovementAbility;  // never cleared: names the last current one
  AbilitySlot currentSkillAbility;
  platform::Ref<CharacterDeath> deathAbility;
  float life = 0;
};

// The runner layer's character: what the runner's abilities require as their owner.
class Character : public CharacterBase {};

// Animator parameter names. A value stands for the parameter named by its own name.
struct CharacterAnimParams {
  enum class FloatParams { NormalizedSpeed = 0, DanceType = 1 };
  enum class TriggerParams { Jump = 0, Dance = 1 };
  enum class BoolParams { IsGrounded = 0, IdleStart = 1, Slide = 2 };
  static const char* Name(FloatParams p);
  static const char* Name(TriggerParams p);
  static const char* Name(BoolParams p);
};

}  // namespace kit
