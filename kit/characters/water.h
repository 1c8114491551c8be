// Slip Away. The water of a level: a trigger volume that splashes from the effect pools, tells a
// falling character's death ability that it is in water, and tells listeners when the player
// falls in; StopFollowOnWaterCollision stops the camera's followers at that moment.
#pragma once

#include <string>

#include "kit/characters/character_base.h"
#include "kit/characters/followers.h"
#include "platform/core/signal.h"
#include "platform/physics/collider.h"

namespace kit {

class WaterCollision : public platform::Component {
 public:
  std::string fxName;                     // the pool tag of the splash
  platform::Ref<platform::Collider> col;  // its own, found when created; places the splash
  platform::Ref<CharacterBase> lastCharacterEntered;
  platform::Signal<> OnPlayerCollision;   // the character tagged "Player" fell in

  static constexpr float kSplashRise = 1.1f;  // [Units: wu] the splash's height above the bounds

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("fxName", &T::fxName);
  }

 protected:
  void onCreate() override;
  // Only the last character is remembered: one whose bones enter one after another is handled
  // once, but A, B, A again reports A twice. Colliders of no character splash every time.
  void onTriggerEnter(platform::Collider& other) override;
};

class StopFollowOnWaterCollision : public platform::Component {
 public:
  platform::Ref<WaterCollision> watercollision;
  platform::Ref<FollowTarget> followPosition;          // may be none
  platform::Ref<FollowTargetRotation> followRotation;  // may be none

  // Stops both followers for good.
  void WaterCollision_OnPlayerCollision();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("watercollision", &T::watercollision)
        .add("followPosition", &T::followPosition)
        .add("followRotation", &T::followRotation);
  }

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  platform::Ref<WaterCollision> subscribed_;
};

}  // namespace kit
