// Slip Away. The timed-tap gauge: an arrow swings along a colour wheel and one tap grades its
// angle from Red (the ends of the scale) to Green (its middle). TimedTapSequence holds the logic
// and the grade; TimedTapSequenceUI draws and moves the gauge. Nothing in the game starts it:
// a scene (the showcase) calls StartSequence and listens to OnSequenceStopped.
#pragma once

#include <string_view>

#include "kit/core/sequence.h"
#include "kit/sequences/animation_curve.h"
#include "platform/core/signal.h"
#include "platform/ui/ui.h"

namespace kit {

class TimedTapSequenceUI;

class TimedTapSequence : public Sequence {
 public:
  enum class TimedTapColors { Red = 0, Orange = 1, Yellow = 2, LightGreen = 3, Green = 4 };

  // The last one created, until it is destroyed.
  static TimedTapSequence* Instance() { return instance_; }

  platform::Signal<TimedTapColors> OnSequenceStopped;  // the grade, as the sequence stops
  TimedTapColors tapedColor = TimedTapColors::Red;     // the last tap's grade; Red until one
  platform::Ref<TimedTapSequenceUI> timeTapUI;         // taken when the sequence starts

  // Starts the gauge with the arrow's swing running at `arrowSpeed` times the curve's time.
  void StartSequence(float arrowSpeed);
  void StartSequence() override { StartSequence(1.0f); }
  // Stops, hides the gauge and announces tapedColor.
  void StopSequence() override { StopSequence(false); }
  // The same; a stop forced by the end of the game (gameEnded) announces nothing.
  void StopSequence(bool gameEnded);

  // The band an angle (degrees) falls in: symmetric around 45, borders to the better colour.
  static TimedTapColors GradeOf(float angleDegrees);
  static std::string_view NameOf(TimedTapColors color);

  static void describe(platform::Fields<TimedTapSequence>& f) {
    Sequence::describe(f);
    f.method("StartSequence", static_cast<void (TimedTapSequence::*)()>(&TimedTapSequence::StartSequence));
    f.method("StopSequence", static_cast<void (TimedTapSequence::*)()>(&TimedTapSequence::StopSequence));
  }

 protected:
  void onCreate() override;
  void onDestroy() override;
  void onUpdate() override;

 private:
  static inline TimedTapSequence* instance_ = nullptr;
};

class TimedTapSequenceUI : public Sequence {
 public:
  static TimedTapSequenceUI* Instance() { return instance_; }

  platform::Ref<platform::UiImage> img_circle;  // the wheel: its position is the swing's centre
  platform::Ref<platform::UiImage> img_arrow;
  platform::Ref<platform::CanvasGroup> group;   // the whole gauge, scaled and faded
  float displayDuration = 1;       // [Units: s] grow-in
  float hideDuration = 1;          // [Units: s] shrink-out
  float hideDelay = 0.5f;          // [Units: s] between the tap and the shrink-out
  platform::Vec2 minMaxAngle{5, 85};  // [Units: degrees] base (x) and span (y)
  // The swing over time, sampled from time 1 on; -1 is the base angle, +1 base plus span.
  AnimationCurve arrowCurve{{{0, 1}, {1, -1}, {2, 1}}, CurveWrap::Loop, CurveWrap::Loop,
                            CurveShape::Smooth};
  float startArrowDistance = 0;    // [Units: canvas units] measured at start
  float sequenceElapsedTime = 0;   // [Units: s]
  float currentArrowSpeed = 1;     // given at start

  float CurrentAngle() const { return currentAngle_; }  // [Units: degrees] 0 up, 90 right

  // Marks the gauge started, resets its clock and grows it in; the arrow swings at once.
  void StartSequence(float arrowSpeed);
  void StartSequence() override { StartSequence(1.0f); }
  // Freezes the arrow and, hideDelay later, shrinks the gauge away.
  void StopSequence() override;

  static void describe(platform::Fields<TimedTapSequenceUI>& f) {
    Sequence::describe(f);
    f.add("img_circle", &TimedTapSequenceUI::img_circle);
    f.add("img_arrow", &TimedTapSequenceUI::img_arrow);
    f.add("group", &TimedTapSequenceUI::group);
    f.add("displayDuration", &TimedTapSequenceUI::displayDuration);
    f.add("hideDuration", &TimedTapSequenceUI::hideDuration);
    f.add("hideDelay", &TimedTapSequenceUI::hideDelay);
    f.add("minMaxAngle", &TimedTapSequenceUI::minMaxAngle);
    f.add("arrowCurve", &TimedTapSequenceUI::arrowCurve);
  }

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;
  void onUpdate() override;

 private:
  void DisplayGauge();
  void HideGauge();
  void PlaceArrow();

  static inline TimedTapSequenceUI* instance_ = nullptr;
  float currentAngle_ = 0;
  platform::DelayedCallHandle hideCall_;
};

}  // namespace kit
