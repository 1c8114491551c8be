// Slip Away. UI animation recipes: the fixed pop-ins, bumps, fly-ins and count-ups the screens
// use to make texts, buttons, images and panels come alive. Each recipe sets a starting look and
// starts one to three tweens; durations, easings and time bases (real or game time) are part of
// the game's feel. Scale is always the node's local scale, uniform on all axes.
#pragma once

#include <functional>
#include <string>

#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace kit {

class UIButton;

class UIUtils {
 public:
  UIUtils() = delete;

  // Pop-ins: the node is activated at scale 0 and alpha 0 and grows (out-back) and fades to 1.
  // Real time, 0.3 s.
  static void DisplayTextWithBump(platform::UiText& text, float overShoot);
  // Real time, 0.25 s; `callback` when the fade ends.
  static void DisplayTextWithBump(platform::UiText& text, std::function<void()> callback,
                                  float overShoot);
  // Game time, 0.25 s, overshoot 2; the fade acts on the button's image.
  static void DisplayButton(UIButton& button, std::function<void()> callback = {});
  // Game time, 0.25 s.
  static void DisplayImage(platform::UiImage& image, float overShoot);
  // Real time, 0.25 s; the group's alpha.
  static void DisplayCanvasGroup(platform::CanvasGroup& group, float overShoot);
  // Grows from `startScale` and fades in over half of `duration` (out-expo, real time) while it
  // moves in world space from `startPosition` to `endPosition` over `duration` (out-expo, game
  // time).
  static void DisplayTextWithTransformFade(platform::UiText& text, const platform::Vec3& startPosition,
                                           const platform::Vec3& endPosition, float duration,
                                           float startScale);
  // Shrinks to `endScale`, fades out (real time) and moves to `endPosition` (game time), all
  // over `duration`, in-expo. The node stays active.
  static void HideTextWithTransformFade(platform::UiText& text, const platform::Vec3& endPosition,
                                        float duration, float endScale);

  // Bumps: every tween of the node is rewound first (so bumps never add up), then its scale is
  // punched by `punchAmplitude` for `punchFrenquency` seconds (the argument is a duration).
  static void BumpText(platform::UiText& text, float punchAmplitude, float punchFrenquency,
                       int loopsCount);  // no vibrato, no elasticity, real time
  static void BumpImage(platform::UiImage& image, float punchAmplitude, float punchFrenquency,
                        int loopCount);  // vibrato 10, elasticity 1, game time

  // Waits `seconds` of real time and then calls `next`: a component's real-time delayed call,
  // so a routine stops when the component that runs it is disabled or destroyed.
  using RealTimeWait = std::function<void(float seconds, std::function<void()> next)>;
  // A routine of timed steps, started with the wait of the component it runs on.
  using Routine = std::function<void(const RealTimeWait& wait)>;

  // Counts a number on `text` from `startValue` to `endValue` over `duration` seconds of real
  // time (after `startDelay`, real time), showing `textPrefix` and the floor of the linear
  // value each frame, while the text pulses to `bumpAmplitude` and back every `bumpFrequency`
  // seconds; `callback` runs one frame after the last value. The caller runs the routine on one
  // of its components.
  static Routine ChangeTextValueOverTimeWithBump(platform::UiText& text, float duration,
                                                 float endValue, float startValue,
                                                 float bumpAmplitude, float bumpFrequency,
                                                 std::function<void()> callback, float startDelay,
                                                 std::string textPrefix);
  // Loops of the pulse: the nearest integer to duration / bumpFrequency, halves to even.
  static int PulseLoops(float duration, float bumpFrequency);
};

class TransformUtils {
 public:
  TransformUtils() = delete;
  // Rewinds the node's tweens, then punches its scale: vibrato 10, elasticity 1, game time.
  static void BumpTransform(platform::SceneNode& node, float punchAmplitude, float punchFrequency);
};

// "x" and the multiplier in its shortest decimal form: x2, x1.5, x0.25.
std::string MultiplierText(float multiplier);

}  // namespace kit
