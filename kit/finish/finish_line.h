// Slip Away. The finish of a level: the trigger the runner crosses, which starts its end
// sequence, and the finish line that stages the show around the final slide: balloons pop, the
// flag fades, confetti bursts line the slide and keep pace with the character, the sky turns to
// night and the sun turns, then fireworks and a last pair of confetti where the slide stops.
#pragma once

#include <string>
#include <vector>

#include "kit/characters/character_base.h"
#include "kit/core/singleton.h"
#include "platform/anim/animator.h"
#include "platform/fx/feedback.h"
#include "platform/fx/particles.h"
#include "platform/math/math.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/scene/engine.h"

namespace kit {

class CharacterBase;

// A trigger volume: a collider on one of `characterMask`'s layers that belongs to a character's
// body starts the first end sequence below that character's brain. Anything else runs through.
class FinishLineTrigger : public platform::Component {
 public:
  platform::LayerSet characterMask;

  static void describe(platform::Fields<FinishLineTrigger>& f) {
    f.add("characterMask", &FinishLineTrigger::characterMask);
  }

 protected:
  void onTriggerEnter(platform::Collider& other) override;
};

// One per level. Its node's forward is the finish direction the slide follows. The sky colours
// it finds when created are put back when it is destroyed: the sky material is shared, so the
// night would otherwise last into the next level.
class FinishLine : public Singleton<FinishLine> {
 public:
  platform::Ref<FinishLineTrigger> endTrigger;  // its position is the finish point
  platform::Ref<platform::FeedbackSet> mmFlagFade;  // played as the slide starts
  platform::Ref<platform::MeshRenderer> mr_flag;
  float nightSwitchDuration = 0.25f;  // [Units: s] the sky's fade to night
  float nightSwitchDelay = 0.15f;     // [Units: s] after the slide, before that fade
  platform::Rgba nightColor1{0.05f, 0.06f, 0.2f};  // night "_Color1" (top of the sky)
  platform::Rgba nightColor2{0.2f, 0.12f, 0.35f};  // night "_Color3" (bottom of the sky)
  platform::Vec3 lightRotation{25.3f, 470.8f, 544.08f};  // [Units: degrees] the sun at night
  platform::Ref<platform::ParticleSystem> fireworkFX;
  float delayToPlayFireworks = 0.5f;  // [Units: s] after the slide
  std::vector<platform::Ref<platform::Animator>> balloonsGroupsAnimators;
  std::vector<platform::Ref<platform::ParticleSystem>> balloonsFX;
  float balloonEmissionWin = 15;  // [Units: 1/s] balloons let go on the win
  std::string leftConfettisPoolName;
  std::string rightConfettisPoolName;
  float spawnConfettisDeltaTime = 0.3f;  // [Units: s] between pairs along the slide
  float confettisMarginZ = 5;            // [Units: wu] ahead of the character
  platform::Ref<platform::SceneNode> sideConfettiLeftSpawner;
  platform::Ref<platform::SceneNode> sideConfettiRightSpawner;
  float endConfettisPlayerDistance = 7;  // [Units: wu] the last pair, short of the slide's end
  float delayToPlayEndConfettis = 0.7f;  // [Units: s] after the slide

  platform::Rgba initalSkyboxColor1;  // the sky as the level found it
  platform::Rgba initalSkyboxColor2;
  bool playerIsSliding = false;        // from the slide's start to the last pair
  float playerSlidingElapsedTime = 0;  // [Units: s]
  platform::Vec3 playerStartSplinePosition{0};
  platform::Vec3 forward{0, 0, 1};
  float playerStartSpeed = 0;   // [Units: wu/s]
  float splineTotalWidth = 0;   // [Units: wu]
  platform::Ref<CharacterBase> mainChara;
  platform::Vec3 mainCharaStartPos{0};  // y = 0
  float mainCharaSlideDuration = 0;     // [Units: s]

  static constexpr const char* kSkyTop = "_Color1";
  static constexpr const char* kSkyBottom = "_Color3";
  static constexpr const char* kFlagOpacity = "_SwipeOpacity";
  static constexpr const char* kPopTrigger = "Pop";

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("endTrigger", &T::endTrigger)
        .add("mmFlagFade", &T::mmFlagFade)
        .add("mr_flag", &T::mr_flag)
        .add("nightSwitchDuration", &T::nightSwitchDuration)
        .add("nightSwitchDelay", &T::nightSwitchDelay)
        .add("nightColor1", &T::nightColor1)
        .add("nightColor2", &T::nightColor2)
        .add("lightRotation", &T::lightRotation)
        .add("fireworkFX", &T::fireworkFX)
        .add("delayToPlayFireworks", &T::delayToPlayFireworks)
        .add("balloonsGroupsAnimators", &T::balloonsGroupsAnimators)
        .add("balloonsFX", &T::balloonsFX)
        .add("balloonEmissionWin", &T::balloonEmissionWin)
        .add("leftConfettisPoolName", &T::leftConfettisPoolName)
        .add("rightConfettisPoolName", &T::rightConfettisPoolName)
        .add("spawnConfettisDeltaTime", &T::spawnConfettisDeltaTime)
        .add("confettisMarginZ", &T::confettisMarginZ)
        .add("sideConfettiLeftSpawner", &T::sideConfettiLeftSpawner)
        .add("sideConfettiRightSpawner", &T::sideConfettiRightSpawner)
        .add("endConfettisPlayerDistance", &T::endConfettisPlayerDistance)
        .add("delayToPlayEndConfettis", &T::delayToPlayEndConfettis);
  }

  // The end sequence's slide has begun: `playerSplinePosition` is the track's centre beside the
  // character, `splineWidth` the track's width. Stages the whole show from here.
  void Player_NotifyStartSliding(CharacterBase& character, float playerSpeed,
                                 const platform::Vec3& playerSplinePosition, float splineWidth,
                                 float slideDuration);

  // The sky material the finish line turns to night (the scene's sky, else the shared "Sky").
  std::shared_ptr<platform::Material> SkyMaterial() const;

 protected:
  void onCreate() override;
  void onDestroy() override;
  void onUpdate() override;

 private:
  void PlaceEndConfettis(float finishDistance);
  void PopBalloons();
  void SwitchToNight(float slideDuration);
  void SpawnConfettisAlongCharacter();
  void PlayEndConfettis();
  void PlayFireworks();
  long confettiIntervalsPassed_ = 0;  // whole intervals of the slide seen so far
  std::shared_ptr<platform::Material> sky_;
};

}  // namespace kit
