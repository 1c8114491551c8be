// Slip Away. The main character's small companions: DeathCollider, the trigger volume through
// which a police officer's body becomes a hit; NPCCollisionHandler, the one-shot marker an
// officer's collider carries so that each officer hits at most once; MainCollider, a plain
// marker on the character's main collider. The physics world calls the first; scenes place all.
#pragma once

#include "platform/physics/collider.h"
#include "platform/scene/registry.h"
#include "runner/locomotion.h"

namespace game {

class NPCCollisionHandler : public platform::Component {
 public:
  bool hasCollided = false;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("hasCollided", &T::hasCollided);
  }
};

class DeathCollider : public platform::Component {
 public:
  static void describe(platform::Fields<DeathCollider>&) {}

 protected:
  // An officer's collider coming in hits the main character once, then loses its marker.
  void onTriggerEnter(platform::Collider& other) override;
};

class MainCollider : public platform::Component {
 public:
  platform::Ref<runner::CharacterLocomotion> locomotion;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("locomotion", &T::locomotion);
  }
};

}  // namespace game
