// Slip Away. The player's character: the one the level watches (its death fails the level) and
// the cameras and the autopilot follow. On top of the runner's character it hides while it
// stands in a crowd (the crowd's colour and speed), counts a life per carried treasure, and pops
// small emoji bursts above its head. One per level, reached through MainCharacter::Instance().
//
// Crowd zones flag it during the frame steps; its late step turns the flags of that frame into
// the hidden state, so it hides and reveals in the very frame its position crosses a zone's box.
// Its look is made of many parts: all of them (and the carried treasures) fade to the crowd's
// colour, and each part goes back to its own colours on revealing.
#pragma once

#include "game/look_colors.h"
#include "kit/characters/character_base.h"
#include "platform/core/signal.h"
#include "platform/fx/particles.h"
#include "platform/render/components.h"
#include "runner/locomotion.h"

namespace game {

class TreasureManager;

class MainCharacter : public kit::Character {
 public:
  static MainCharacter* Instance() { return instance_; }

  platform::Ref<platform::ParticleSystem> spyEmoji;    // one of the two shown on hiding
  platform::Ref<platform::ParticleSystem> coolEmoji;   // the other one
  platform::Ref<platform::ParticleSystem> angryEmoji;  // for scene and animation hooks
  platform::Ref<runner::CharacterLocomotion> locomotion;
  float colorLerpDuration = 0.5f;  // [Units: s] every hide and reveal fade, treasures too

  platform::Signal<> OnHidden;    // each time it becomes hidden
  platform::Signal<> OnRevealed;  // each time it stops being hidden

  bool Hidden() const { return hidden; }
  // Police hits and other hits taken this level, the killing one included.
  int HitCount() const { return hitCount_; }
  // The colours it had at start and the last crowd's, and what its look is made of.
  const platform::Rgba& BaseColor() const { return baseColor; }
  const platform::Rgba& BaseOutlineColor() const { return baseOutlineColor; }
  const platform::Rgba& HideColor() const { return hideColor; }
  float HideSpeed() const { return hideSpeed; }
  platform::MeshRenderer* Renderer() const { return renderer.get(); }
  const LookColors& Look() const { return look_; }

  // A crowd zone contains the character's position in this frame.
  void FlagForHide(float speed, const platform::Rgba& color);
  // Runs the character's hit, then a light haptic (after the failure one when the hit killed).
  void Hit(int damages) override;
  // Runs the character's death, stops the body and plays the failure haptic. A second call
  // changes nothing, like the death it extends.
  void Die() override;
  // One more life per treasure; no upper bound.
  void AddLife(int amount);
  // Plays the spy or the cool emoji (a coin toss), unless one of them is still playing.
  void ShowCoolEmoji();
  void ShowAngryEmoji();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    kit::CharacterBase::describe(f);
    f.add("spyEmoji", &T::spyEmoji)
        .add("coolEmoji", &T::coolEmoji)
        .add("angryEmoji", &T::angryEmoji)
        .add("locomotion", &T::locomotion)
        .add("colorLerpDuration", &T::colorLerpDuration);
    f.method("ShowCoolEmoji", &T::ShowCoolEmoji).method("ShowAngryEmoji", &T::ShowAngryEmoji);
  }

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;
  void onLateUpdate() override;

  void Hide();
  void Reveal();

  bool hidden = false;
  bool flaggedForHide = false;
  float hideSpeed = 0;  // [Units: wu/s] the last zone's
  platform::Rgba baseColor;
  platform::Rgba baseOutlineColor;
  platform::Rgba hideColor;  // the last zone's
  platform::Ref<platform::MeshRenderer> renderer;  // the worn model's main renderer
  platform::Ref<TreasureManager> treasureManager;

 private:
  static inline MainCharacter* instance_ = nullptr;
  LookColors look_;
  int hitCount_ = 0;
};

}  // namespace game
