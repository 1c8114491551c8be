// Slip Away. The main character: hiding, lives, hits and emojis.
#include "game/main_character.h"

#include "game/treasure.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "kit/effects/cues/sound_cues.h"
#include "platform/fx/haptics.h"
#include "runner/main_chara.h"

namespace game {

void MainCharacter::onCreate() {
  Character::onCreate();
  instance_ = this;
  runner::MainChara::Set(this);
}

void MainCharacter::onDestroy() {
  Character::onDestroy();
  if (instance_ == this) instance_ = nullptr;
  runner::MainChara::Clear(this);
}

void MainCharacter::onStart() {
  Character::onStart();
  kit::CharacterBody* body = Body();
  kit::CharacterModel* model = body ? body->Model() : nullptr;
  if (model) {
    renderer = model->ModelRenderer;
    look_.capture(model->node());
    // The main renderer's own material: the model made it this character's copy.
    if (platform::MeshRenderer* r = renderer.get()) {
      baseColor = r->material().mainColor();
      baseOutlineColor = r->material().color("_OutlineColor");
    }
  }
  treasureManager = TreasureManager::Instance();
}

void MainCharacter::FlagForHide(float speed, const platform::Rgba& color) {
  hideColor = color;
  flaggedForHide = true;
  hideSpeed = speed;
}

// After every frame step: the crowd zones have had their say for this frame.
void MainCharacter::onLateUpdate() {
  if (flaggedForHide) Hide();
  else Reveal();
  flaggedForHide = false;
}

void MainCharacter::Hide() {
  // A second zone entered without a frame outside changes neither colour nor speed.
  if (hidden) return;
  hidden = true;
  ShowCoolEmoji();
  if (runner::CharacterLocomotion* run = locomotion.get()) run->MatchSpeed(hideSpeed);
  look_.fadeTo(hideColor, colorLerpDuration);
  if (TreasureManager* treasures = treasureManager.get())
    treasures->HideTreasures(hideColor, colorLerpDuration);
  OnHidden.raise();
  kit::SoundCues::Play("Hide", 0.8f, 0.04f);
  platform::Haptics::play(platform::HapticType::MediumImpact);
}

void MainCharacter::Reveal() {
  if (!hidden) return;
  hidden = false;
  if (runner::CharacterLocomotion* run = locomotion.get()) run->ResumeNormalSpeed();
  look_.fadeBack(colorLerpDuration);
  if (TreasureManager* treasures = treasureManager.get())
    treasures->RevealTreasures(colorLerpDuration);
  OnRevealed.raise();
  kit::SoundCues::Play("Reveal", 0.7f, 0.04f);
  platform::Haptics::play(platform::HapticType::MediumImpact);
}

void MainCharacter::Hit(int damages) {
  ++hitCount_;
  Character::Hit(damages);
  platform::Haptics::play(platform::HapticType::LightImpact);
}

void MainCharacter::Die() {
  if (IsDead) return;
  Character::Die();
  // After the base death, so the ragdoll has taken the running velocity already.
  SetVelocity(platform::Vec3(0));
  kit::SoundCues::Play("Death", 0.8f);
  kit::SoundCues::DuckMusic(0.3f, 0.8f);  // quiet under the failure, back with the next try
  platform::Haptics::play(platform::HapticType::Failure);
}

void MainCharacter::AddLife(int amount) { life += static_cast<float>(amount); }

void MainCharacter::ShowCoolEmoji() {
  const int pick = platform::Random::range(0, 2);
  platform::ParticleSystem* spy = spyEmoji.get();
  platform::ParticleSystem* cool = coolEmoji.get();
  if ((cool && cool->isPlaying()) || (spy && spy->isPlaying())) return;
  platform::ParticleSystem* shown = pick == 1 ? spy : cool;
  if (shown) shown->play();
}

void MainCharacter::ShowAngryEmoji() {
  if (platform::ParticleSystem* angry = angryEmoji.get()) angry->play();
}

}  // namespace game
