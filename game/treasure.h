// Slip Away. Treasures: Treasure lies on the track until the main character touches it, then
// rides on the character's stack (an extra life each, 50 points each at the finish); a police
// hit that the character survives throws the top one off as a free physics object.
// TreasureManager owns the stack, fades it with the character when it hides, and cashes it at
// the finish (the end sequence calls GetScore()).
//
// While it lies on the track its look floats above the road, bobbing and turning, a size
// larger, under a glow that reads from far off; once picked up the look is back to its own
// size and place on the stack and the glow is off.
//
// A treasure goes lying (trigger, kinematic) -> carried (child of the stack's container, still
// trigger and kinematic) -> thrown off (free, solid, layer 0, dynamic), and never back.
#pragma once

#include <vector>

#include "game/look_colors.h"
#include "kit/core/singleton.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/components.h"

namespace game {

class MainCharacter;

class Treasure : public platform::Component {
 public:
  float ejectForce = 10;   // strength of the push when thrown off (a force over one step)
  float ejectRadius = 10;  // [Units: wu] radius of that push
  platform::Ref<platform::SceneNode> look;  // floats while it lies
  platform::Ref<platform::SceneNode> glow;  // shown while it lies
  float hover = 0.45f;      // [Units: wu] the look's lift while it lies
  float bob = 0.12f;        // [Units: wu] up and down about that
  float bobPeriod = 1.4f;   // [Units: s] [Limit: > 0]
  float spin = 90;          // [Units: degrees/s] turning about its up
  float lyingScale = 1.5f;  // the look's size while it lies, times its own

  // The height of its collider's world bounds when it was created.
  float Height() const { return height; }
  bool HasTriggered() const { return hasTriggered; }
  bool IsEjected() const { return ejected_; }
  platform::Collider* OwnCollider() const { return collider.get(); }
  platform::RigidBody* Rb() const { return rb.get(); }
  platform::MeshRenderer* Renderer() const { return renderer.get(); }
  const platform::Rgba& BaseColor() const { return baseColor; }
  const platform::Rgba& BaseOutlineColor() const { return baseOutlineColor; }

  // Off the stack and into the air: free, solid, on layer 0, pushed up and towards -x.
  void Eject();
  // Fades "_Color" and "_OutlineColor" of its whole look to `color`, or back to its own.
  void Hide(const platform::Rgba& color, float duration);
  void Reveal(float duration);

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("ejectForce", &T::ejectForce).add("ejectRadius", &T::ejectRadius);
    f.add("look", &T::look).add("glow", &T::glow).add("hover", &T::hover).add("bob", &T::bob);
    f.add("bobPeriod", &T::bobPeriod).add("spin", &T::spin).add("lyingScale", &T::lyingScale);
  }

 protected:
  void onCreate() override;
  // The lying treasure's float.
  void onUpdate() override;
  // The main character's collider (tagged "Player") picks it up, once.
  void onTriggerEnter(platform::Collider& other) override;

  bool hasTriggered = false;
  platform::Ref<platform::Collider> collider;
  platform::Ref<platform::RigidBody> rb;
  platform::Ref<platform::MeshRenderer> renderer;  // the first at or below the treasure
  platform::Rgba baseColor;
  platform::Rgba baseOutlineColor;
  float height = 0;  // [Units: wu]

 private:
  // The look at its own size and place, the glow off: it is no longer lying on the track.
  void settle();
  LookColors look_;
  bool ejected_ = false;
  platform::Vec3 lookPosition_{0};
  platform::Quat lookRotation_ = platform::identity();
  platform::Vec3 lookScale_{1};
  float lyingFor_ = 0;  // [Units: s]
};

class TreasureManager : public kit::Singleton<TreasureManager> {
 public:
  static constexpr int kPointsPerTreasure = 50;

  platform::Ref<platform::SceneNode> treasureContainer;  // on the main character

  // Puts a treasure on top of the stack (the treasure calls it on pickup).
  void AddTreasure(Treasure& treasure);
  void HideTreasures(const platform::Rgba& color, float duration);
  void RevealTreasures(float duration);
  // One AddScore(50) of the game manager per carried treasure.
  void GetScore();

  // The carried treasures, the last picked up last.
  int Count() const { return static_cast<int>(treasures.size()); }
  std::vector<Treasure*> Treasures() const;
  const platform::Rgba& LastHideColor() const { return lastHideColor; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("treasureContainer", &T::treasureContainer);
  }

 protected:
  void onStart() override;
  void onDestroy() override;
  // A hit the main character survived: the top treasure flies off.
  void MainCharacter_OnHit();

  std::vector<platform::Ref<Treasure>> treasures;  // a stack: back() is the top
  platform::Rgba lastHideColor;
  float lastHideDuration = 0;  // [Units: s]

 private:
  void setHolding(bool holding);
  platform::Ref<MainCharacter> subscribed_;
};

}  // namespace game
