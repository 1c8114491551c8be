// Slip Away. Relays from physics to game events: Trigger (and SphereTrigger) passes on the
// enter, stay and exit of a trigger volume for colliders on chosen layers, optionally only the
// first entry; CollisionCheck and CollisionTrigger do the same for solid contacts. Code listens
// through the On... signals, scenes wire the on... event lists. Two small helpers close the file.
#pragma once

#include "platform/core/signal.h"
#include "platform/physics/collider.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_event.h"

namespace kit {

class Trigger : public platform::Component {
 public:
  platform::Signal<platform::Collider&> OnEnter, OnStay, OnExit;
  platform::LayerSet masksToCheck;  // the layers whose colliders count
  platform::SceneEvent onEnter, onStay, onExit;
  bool triggerOnce = false;  // relay only the first counted entry
  bool isTriggered = false;  // set by that first entry

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("masksToCheck", &T::masksToCheck)
        .add("onEnter", &T::onEnter)
        .add("onStay", &T::onStay)
        .add("onExit", &T::onExit)
        .add("triggerOnce", &T::triggerOnce);
  }

 protected:
  // Entries stop after the first when triggerOnce is set; stays and exits go on regardless.
  void onTriggerEnter(platform::Collider& other) override;
  void onTriggerStay(platform::Collider& other) override;
  void onTriggerExit(platform::Collider& other) override;
};

class SphereTrigger : public Trigger {
 public:
  platform::Ref<platform::SphereCollider> sphereCol;  // its own, found when created

 protected:
  void onCreate() override;
};

// What both contact relays share: layers, signals carrying the contact, scene event lists.
class ContactRelay : public platform::Component {
 public:
  platform::Signal<const platform::ContactInfo&> OnEnter, OnStay, OnExit;
  platform::LayerSet masksToCheck;  // the layers of the other object that count
  platform::SceneEvent onEnter, onStay, onExit;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("masksToCheck", &T::masksToCheck)
        .add("onEnter", &T::onEnter)
        .add("onStay", &T::onStay)
        .add("onExit", &T::onExit);
  }

 protected:
  void onContactEnter(const platform::ContactInfo& contact) override;
  void onContactStay(const platform::ContactInfo& contact) override;
  void onContactExit(const platform::ContactInfo& contact) override;
};

class CollisionCheck : public ContactRelay {};
class CollisionTrigger : public ContactRelay {};

struct LayerExtensions {
  // Whether bit (layer mod 32) of the mask is set.
  static bool Contains(platform::LayerSet mask, int layer);
};

struct Vec3Utils {
  // Where the projection of `value` falls on the line a -> b: 0 at a, 1 at b, not clamped.
  // a == b gives not-a-number.
  static float InverseLerp(const platform::Vec3& a, const platform::Vec3& b, const platform::Vec3& value);
  // `vector` turned by `angle` degrees about an axis drawn from the shared random generator.
  static platform::Vec3 RandomRotateVector(const platform::Vec3& vector, float angle);
};

}  // namespace kit
