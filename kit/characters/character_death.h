// Slip Away. Makes a character's death visible: the model goes from animation to ragdoll with
// the running velocity, the view switches to the death camera, a fall below the death height
// kills, and water brakes the ragdoll to a slow drift.
#pragma once

#include "kit/characters/character_ability.h"
#include "platform/fx/camera.h"
#include "platform/math/math.h"

namespace kit {

class CharacterBase;

class CharacterDeath : public CharacterAbility<CharacterBase> {
 public:
  platform::Ref<platform::VirtualCamera> vCamMain;   // the running camera
  platform::Ref<platform::VirtualCamera> vCamDeath;  // the death camera
  float yToDie = -5;  // [Units: wu] a living character below it dies

  // Called by the character as the last step of its death.
  void Character_NotifyDeath();
  // The character's collider entered water at height `waterY`.
  void NotifyWaterCollision(float waterY);
  // Whether a water braking is still setting the bones' velocities.
  bool IsBrakingInWater() const { return !slowdowns_.empty(); }
  void UpdateAbility() override;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    CharacterAbility::describe(f);
    f.add("vCamMain", &T::vCamMain).add("vCamDeath", &T::vCamDeath).add("yToDie", &T::yToDie);
  }

 protected:
  virtual void GoRagdoll();
  void onUpdate() override;

 private:
  struct Slowdown {
    platform::Vec3 start{0}, target{0};
    float duration = 0.2f;  // [Units: s]
    int passes = 0;         // elapsed time is passes x the physics step
  };
  bool slowdownStep(Slowdown& s);
  std::vector<Slowdown> slowdowns_;  // routines running alongside each other, one pass a frame
};

}  // namespace kit
