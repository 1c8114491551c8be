// Slip Away. Blinks, smiles and winks on the face material; the landing event relay.
#include "runner/faces.h"

#include "platform/anim/humanoid.h"
#include "platform/core/random.h"
#include "platform/tween/tween.h"

namespace runner {

// Swaps eye and mouth pictures on the face material, with blinks and smiles running as two
// independent loops. Each loop waits a random time, shows its picture briefly, restores the basic
// one and schedules its next turn. Wink is a one-off from outside that writes the same two
// textures, so whichever callback runs last decides what shows.
void CharacterFaces::onStart() {
  if (enableBlink) scheduleBlink();
  if (enableSmile) scheduleSmile();
}

void CharacterFaces::scheduleBlink() {
  delayedCall(platform::Random::range(blinkEvery.x, blinkEvery.y), [this] { Blink(); });
}

void CharacterFaces::scheduleSmile() {
  delayedCall(platform::Random::range(smileEvery.x, smileEvery.y), [this] { Smile(); });
}

void CharacterFaces::Blink() {
  platform::Tweens::sequence(*this)
      .appendCallback([this] { setTexture(kEyeProperty, eye_blink); })
      .appendInterval(blinkDuration)
      .appendCallback([this] { setTexture(kEyeProperty, eye_basic); });
  // The next wait counts from the start of this blink, not its end: a wait of 2 s with a blink of
  // 0.1 s leaves the eyes open for 1.9 s.
  scheduleBlink();
}

void CharacterFaces::Smile() {
  platform::Tweens::sequence(*this)
      .appendCallback([this] { setTexture(kMouthProperty, mouth_smile); })
      .appendInterval(smileDuration)
      .appendCallback([this] { setTexture(kMouthProperty, mouth_basic); });
  scheduleSmile();
}

// With a delay of 0.35 s and a duration of 0.15 s, the eye closes at 0.35 s and opens at 0.5 s.
void CharacterFaces::Wink(float winkDelay, float winkDuration) {
  platform::Tweens::sequence(*this)
      .appendInterval(winkDelay)
      .appendCallback([this] {
        setTexture(kEyeProperty, eye_wink);
        // Only the eye is restored afterwards; the smile stays until a Smile ends and puts the
        // basic mouth back.
        setTexture(kMouthProperty, mouth_smile);
      })
      .appendInterval(winkDuration)
      .appendCallback([this] { setTexture(kEyeProperty, eye_basic); });
}

// A face without its renderer, or a picture left unset, keeps what the material shows.
void CharacterFaces::setTexture(std::string_view property, const platform::PictureRef& picture) {
  platform::MeshRenderer* renderer = mrFaces.get();
  if (!renderer || picture.empty()) return;
  renderer->material().setTexture(property, picture.name);
}

void CharacterAnimatorCallbacks::onAnimationEvent(std::string_view name) {
  if (name == platform::kFinalLandingEvent) OnFinishLineFinalLanding();
}

}  // namespace runner
