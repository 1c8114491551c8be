// Slip Away. The runner's end sequence: started by the finish trigger, it cashes the carried
// treasures, turns the runner to the finish direction and slides it straight on at the speed it
// arrived with (after landing, if it crossed in the air), switches to the slide view (aimed from
// ahead of the runner) and stages the finish line's show; after the slide, slow motion, a wink
// and the end view. The level is complete a fixed time after the crossing. The final landing
// hands the body to the animation.
#pragma once

#include "kit/characters/character_end_sequence_base.h"
#include "platform/fx/camera.h"
#include "platform/fx/feedback.h"
#include "platform/math/math.h"
#include "runner/faces.h"
#include "runner/locomotion.h"
#include "runner/spline_follower.h"

namespace runner {

class CharacterEndSequence : public kit::CharacterEndSequenceBase {
 public:
  platform::Ref<CharacterLocomotion> locomotionAbility;  // entry velocity and air gravity
  platform::Ref<CharacterSplineFollower> splineFollower;  // the track's centre beside the runner
  platform::Ref<CharacterAnimatorCallbacks> animatorCallbacks;  // the final landing's signal
  platform::Ref<CharacterFaces> facesAbility;                   // optional
  platform::Ref<platform::FeedbackSet> slowMotionFeedback;      // played when the slide ends
  float delayToCallLevelComplete = 3;  // [Units: s] from the crossing
  platform::Ref<platform::VirtualCamera> vCamMain;
  platform::Ref<platform::VirtualCamera> vCamSlide;
  platform::Ref<platform::VirtualCamera> vCamEnd;
  float winkDelay = 0.35f;     // [Units: s]
  float winkDuration = 0.15f;  // [Units: s]
  float slideDuration = 3;     // [Units: s]
  // Where the slide view watches from, in the runner's turn (x right, y up, z ahead), and the
  // point above the runner it looks at. The land closes the valley past the track's end, so a
  // view from behind looks into the hill: from ahead the show plays against the arch, the
  // track behind and the sky. Zero keeps the level camera's own.
  platform::Vec3 slideViewOffset{2.0f, 3.0f, 8.5f};  // [Units: wu]
  platform::Vec3 slideViewLookAtOffset{0, 1.2f, 0};  // [Units: wu] world axes

  platform::Vec3 forward{0, 0, 1};
  float _characterSpeed = 0;  // [Units: wu/s] horizontal speed at the crossing
  bool hasStartSliding = false;
  platform::Vec3 velocityV{0};
  platform::Vec3 velocityH{0, 0, 1};
  float slideElapsedTime = 0;  // [Units: s]

  float CharacterSpeed() const { return _characterSpeed; }

  void StartAbility() override;
  void UpdateAbility() override;
  void StopAbility() override;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    CharacterAbility::describe(f);
    f.add("locomotionAbility", &T::locomotionAbility)
        .add("splineFollower", &T::splineFollower)
        .add("animatorCallbacks", &T::animatorCallbacks)
        .add("facesAbility", &T::facesAbility)
        .add("slowMotionFeedback", &T::slowMotionFeedback)
        .add("delayToCallLevelComplete", &T::delayToCallLevelComplete)
        .add("vCamMain", &T::vCamMain)
        .add("vCamSlide", &T::vCamSlide)
        .add("vCamEnd", &T::vCamEnd)
        .add("winkDelay", &T::winkDelay)
        .add("winkDuration", &T::winkDuration)
        .add("slideDuration", &T::slideDuration)
        .add("slideViewOffset", &T::slideViewOffset)
        .add("slideViewLookAtOffset", &T::slideViewLookAtOffset);
  }

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  void StartSliding();
  void OnFinalLanding();
  void CallLevelComplete();
  static void SwitchCamera(platform::VirtualCamera* from, platform::VirtualCamera* to);
  void AimSlideView();
  platform::Ref<CharacterAnimatorCallbacks> subscribed_;
};

}  // namespace runner
