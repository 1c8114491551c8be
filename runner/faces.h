// Slip Away. A character's face brought to life: blinks and smiles at random pauses for the whole
// level, and a wink on request (the runner winks at the end of its finish-line slide). Also the
// relay of the finish-line landing's animation event to code.
#pragma once

#include <string_view>

#include "kit/characters/character_base.h"
#include "platform/core/signal.h"
#include "platform/render/components.h"
#include "platform/ui/images.h"

namespace runner {

// Every texture write goes to the renderer's own material instance, so it touches this face
// only. Pauses are drawn from the shared generator and count from the start of each blink or
// smile; both cycles run until the component is destroyed.
class CharacterFaces : public kit::CharacterComponent<kit::CharacterBase> {
 public:
  static constexpr std::string_view kEyeProperty = "_EyeTexture";
  static constexpr std::string_view kMouthProperty = "_MouthTexture";

  platform::Ref<platform::MeshRenderer> mrFaces;  // the face mesh; none: the face stays as it is
  platform::PictureRef eye_basic, eye_blink, eye_wink;  // open, closed, winking
  platform::PictureRef mouth_basic, mouth_smile;        // neutral, smiling
  bool enableBlink = true;
  float blinkDuration = 0.05f;      // [Units: s] eyes closed
  platform::Vec2 blinkEvery{2, 4};  // [Units: s] (shortest, longest) pause between blinks
  bool enableSmile = true;
  float smileDuration = 0.6f;       // [Units: s]
  platform::Vec2 smileEvery{3, 6};  // [Units: s] (shortest, longest) pause between smiles

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("mrFaces", &T::mrFaces)
        .add("eye_basic", &T::eye_basic)
        .add("eye_blink", &T::eye_blink)
        .add("eye_wink", &T::eye_wink)
        .add("mouth_basic", &T::mouth_basic)
        .add("mouth_smile", &T::mouth_smile)
        .add("enableBlink", &T::enableBlink)
        .add("blinkDuration", &T::blinkDuration)
        .add("blinkEvery", &T::blinkEvery)
        .add("enableSmile", &T::enableSmile)
        .add("smileDuration", &T::smileDuration)
        .add("smileEvery", &T::smileEvery);
  }

  // Closes the eyes for blinkDuration and schedules the next blink.
  void Blink();
  // Smiles for smileDuration and schedules the next smile.
  void Smile();
  // After winkDelay: wink and smile; after winkDuration more the eye opens. The mouth keeps
  // smiling until the next regular smile ends. Regular blinks and smiles go on meanwhile, and
  // the last write to a texture wins.
  void Wink(float winkDelay, float winkDuration);

 protected:
  void onStart() override;

 private:
  void scheduleBlink();
  void scheduleSmile();
  void setTexture(std::string_view property, const platform::PictureRef& picture);
};

// Sits on the animator's node, where animation events arrive, and raises
// OnFinishLineFinalLandingEvent for the event of that name in the finish-line landing.
class CharacterAnimatorCallbacks : public kit::CharacterComponent<kit::CharacterBase> {
 public:
  platform::Signal<> OnFinishLineFinalLandingEvent;

  void OnFinishLineFinalLanding() { OnFinishLineFinalLandingEvent.raise(); }

 protected:
  void onAnimationEvent(std::string_view name) override;
};

}  // namespace runner
