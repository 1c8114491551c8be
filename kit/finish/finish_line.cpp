// Slip Away. The finish trigger and the finish line's show.
#include "kit/finish/finish_line.h"

#include <cmath>

#include "kit/characters/character_body.h"
#include "kit/characters/character_end_sequence_base.h"
#include "kit/effects/cues/sound_cues.h"
#include "kit/effects/fx.h"
#include "kit/effects/pools.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/fx/feedback.h"
#include "platform/fx/particles.h"
#include "platform/physics/collider.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/tween/tween.h"

namespace kit {

using platform::Vec3;

// Starts a character's end sequence when its body enters the finish volume, and runs the show
// around the slide that follows. Player_NotifyStartSliding stores the slide's values, sets off the
// immediate effects and schedules the later ones. From then on onUpdate spawns confetti pairs by
// elapsed time, until the delayed PlayEndConfettis clears `playerIsSliding`. The sky material is
// found once in onCreate, where its colours are saved; SwitchToNight fades them and onDestroy puts
// them back.
void FinishLineTrigger::onTriggerEnter(platform::Collider& other) {
  if (!characterMask.contains(other.node().layer())) return;
  auto* body = other.node().getComponentInParent<CharacterBody>();
  CharacterBase* character = body ? body->Owner() : nullptr;
  if (!character || !character->Brain()) return;
  // A character without an end sequence just runs through.
  if (auto* sequence = character->Brain()->getComponentInChildren<CharacterEndSequenceBase>())
    sequence->StartAbility();
}

// `sky_` is still empty when onCreate calls this, so the search runs then; later calls return the
// material found, even if the scene's sky has changed since.
std::shared_ptr<platform::Material> FinishLine::SkyMaterial() const {
  if (sky_) return sky_;
  if (platform::Sky* sky = platform::Sky::main(); sky && sky->material) return sky->material;
  return platform::Engine::current().system<platform::Materials>().find("Sky");
}

void FinishLine::onCreate() {
  Singleton::onCreate();
  sky_ = SkyMaterial();
  // With no sky material `sky_` stays null, and both the night fade and the restore are skipped.
  if (!sky_) return;
  initalSkyboxColor1 = sky_->color(kSkyTop);
  initalSkyboxColor2 = sky_->color(kSkyBottom);
}

void FinishLine::onDestroy() {
  Singleton::onDestroy();
  // The fade to night dies with this component, so nothing writes the sky after this.
  if (!sky_) return;
  sky_->setColor(kSkyTop, initalSkyboxColor1);
  sky_->setColor(kSkyBottom, initalSkyboxColor2);
}

void FinishLine::Player_NotifyStartSliding(CharacterBase& character, float playerSpeed,
                                           const Vec3& playerSplinePosition, float splineWidth,
                                           float slideDuration) {
  // These fields are set first because PlaceEndConfettis and the later pairs read them instead of
  // taking arguments.
  forward = node().forward();
  playerStartSplinePosition = playerSplinePosition;
  playerStartSpeed = playerSpeed;
  splineTotalWidth = splineWidth;
  mainChara = &character;
  mainCharaStartPos = character.Position();
  mainCharaStartPos.y = 0;
  mainCharaSlideDuration = slideDuration;

  // Straight-line distance from the track's centre at the slide's start to the end trigger, or 0
  // without a trigger.
  const float finishDistance =
      endTrigger ? glm::length(endTrigger->node().position() - playerStartSplinePosition) : 0.0f;
  PlaceEndConfettis(finishDistance);
  // The show takes over from the level's music.
  SoundCues::FadeOutMusic(1.2f);
  SoundCues::Play("Whoosh", 0.6f);
  // A relative move, like those in PlaceEndConfettis: a second call would add to the first.
  if (fireworkFX) fireworkFX->node().translate(forward * finishDistance);
  PopBalloons();
  // Both delays count from now, hence the added slide time: with a 2 s slide and the default
  // values the fireworks start at 2.5 s and the last confetti at 2.7 s.
  delayedCall(delayToPlayEndConfettis + slideDuration, [this] { PlayEndConfettis(); });
  delayedCall(delayToPlayFireworks + slideDuration, [this] { PlayFireworks(); });
  SwitchToNight(slideDuration);

  playerIsSliding = true;
  playerSlidingElapsedTime = 0;
  confettiIntervalsPassed_ = -1;  // the slide's first frame always spawns a pair
  if (mmFlagFade) mmFlagFade->play();
  if (mr_flag) mr_flag->material().setFloat(kFlagOpacity, 0);
}

void FinishLine::PlaceEndConfettis(float finishDistance) {
  // Laid out round the end trigger; moved to stand short of where the slide, at constant
  // speed, will end.
  const Vec3 move =
      forward * (playerStartSpeed * mainCharaSlideDuration - endConfettisPlayerDistance + finishDistance);
  // At speed 10 for 2 s, with a gap of 7 and a finish distance of 5, both spawners move 20 - 7 + 5
  // = 18 units along `forward`.
  if (sideConfettiLeftSpawner) sideConfettiLeftSpawner->translate(move);
  if (sideConfettiRightSpawner) sideConfettiRightSpawner->translate(move);
}

void FinishLine::PopBalloons() {
  for (auto& group : balloonsGroupsAnimators)
    if (group) group->setTrigger(kPopTrigger);
  // One sound for all the groups together, not one for each.
  if (!balloonsGroupsAnimators.empty()) SoundCues::Play("Pop", 0.7f, 0.1f);
  for (auto& emitter : balloonsFX)
    if (emitter) emitter->setRateOverTime(balloonEmissionWin);
}

void FinishLine::SwitchToNight(float slideDuration) {
  // The sun starts turning at once and takes 1 s; only the sky waits for the slide to end.
  if (platform::Sun* sun = platform::Sun::main())
    platform::Tweens::rotate(sun->node(), lightRotation, 1.0f, platform::RotateMode::Shortest);
  if (!sky_) return;
  // The lambdas below hold this shared pointer, so the material lives as long as they do.
  const std::shared_ptr<platform::Material> sky = sky_;
  // With a 2 s slide and the default values the fade runs from 2.15 s to 2.4 s.
  const float delay = nightSwitchDelay + slideDuration;
  platform::Tweens::colorTo(
      *this, [sky] { return sky->color(kSkyTop); },
      [sky](const platform::Rgba& c) { sky->setColor(kSkyTop, c); }, nightColor1, nightSwitchDuration)
      .setDelay(delay);
  platform::Tweens::colorTo(
      *this, [sky] { return sky->color(kSkyBottom); },
      [sky](const platform::Rgba& c) { sky->setColor(kSkyBottom, c); }, nightColor2, nightSwitchDuration)
      .setDelay(delay);
}

void FinishLine::onUpdate() {
  if (!playerIsSliding) return;
  const float dt = platform::Time::deltaTime();
  playerSlidingElapsedTime += dt;
  // A pair each time the slide's time passes a multiple of the interval; a frame longer than
  // the interval still spawns one pair only (pairs are not caught up).
  const long passed = spawnConfettisDeltaTime > 0
                          ? static_cast<long>(std::floor(playerSlidingElapsedTime / spawnConfettisDeltaTime + 1e-4f))
                          : confettiIntervalsPassed_ + 1;
  // With an interval of 0.3, 0.29 s gives 0 and 0.31 s gives 1, which lets a new pair through. The
  // small added term counts a time that rounding left just under a multiple. An interval of 0 or
  // less avoids the division and spawns a pair every frame.
  if (passed == confettiIntervalsPassed_) return;
  confettiIntervalsPassed_ = passed;
  SpawnConfettisAlongCharacter();
}

void FinishLine::SpawnConfettisAlongCharacter() {
  PoolManager* pools = PoolManager::Instance();
  CharacterBase* character = mainChara.get();
  if (!pools || !character) return;
  const Vec3 side{forward.z, 0, -forward.x};  // the finish direction's horizontal right
  Vec3 at = character->Position();
  // Flattened like `mainCharaStartPos`, so jumps or slopes do not add to the distance travelled.
  at.y = 0;
  const float travelled = glm::length(at - mainCharaStartPos);
  // Measured along the track's centre line, so the character's sideways offset does not shift the
  // pair off centre. After 6 units, with a margin of 5, the pair stands 11 units past the start; a
  // width of 4 puts one burst 2 units to each side.
  const Vec3 centre = playerStartSplinePosition + forward * (travelled + confettisMarginZ);
  const Vec3 halfWidth = side * (splineTotalWidth / 2);
  PlayFXOrWarn(pools->SpawnFromPool(leftConfettisPoolName, centre - halfWidth), "FinishLine");
  PlayFXOrWarn(pools->SpawnFromPool(rightConfettisPoolName, centre + halfWidth), "FinishLine");
  SoundCues::Play("Confetti", 0.35f, 0.15f);
}

void FinishLine::PlayEndConfettis() {
  // Cleared before the pool check, so the pairs along the slide end even when there is no pool
  // manager.
  playerIsSliding = false;
  PoolManager* pools = PoolManager::Instance();
  if (!pools) return;
  auto spawnAt = [&](const std::string& pool, platform::SceneNode* spawner) {
    if (!spawner) return;
    platform::SceneNode* fx = pools->SpawnFromPool(pool, *spawner);
    if (!fx) return;
    // The pool keeps the copy's world pose when it changes parent, so it has to be moved onto the
    // spawner here.
    fx->setLocalPosition(Vec3(0));
    PlayFXOrWarn(fx, "FinishLine");
  };
  spawnAt(leftConfettisPoolName, sideConfettiLeftSpawner.get());
  spawnAt(rightConfettisPoolName, sideConfettiRightSpawner.get());
  SoundCues::Play("Confetti", 0.9f);
  SoundCues::Play("Pop", 0.8f, 0.05f);
}

void FinishLine::PlayFireworks() {
  if (fireworkFX) fireworkFX->play();
  // Heard even when no firework effect is set.
  SoundCues::Play("Fireworks", 0.8f);
}

}  // namespace kit
