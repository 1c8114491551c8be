// Slip Away. The timed-tap gauge.
#include "kit/sequences/timed_tap.h"

#include <cmath>

#include "kit/sequences/tap_input.h"
#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_tweens.h"

namespace kit {

using Colors = TimedTapSequence::TimedTapColors;

// ---- TimedTapSequence ------------------------------------------------------------------------

Colors TimedTapSequence::GradeOf(float a) {
  // Each border goes to the more central colour: 10 and 80 are Orange, 40 and 50 Green.
  if (a <= 45) {
    if (a >= 40) return Colors::Green;
    if (a >= 30) return Colors::LightGreen;
    if (a >= 20) return Colors::Yellow;
    if (a >= 10) return Colors::Orange;
    return Colors::Red;
  }
  if (a <= 50) return Colors::Green;
  if (a <= 60) return Colors::LightGreen;
  if (a <= 70) return Colors::Yellow;
  if (a <= 80) return Colors::Orange;
  return Colors::Red;  // above 80, and an angle that is not a number
}

std::string_view TimedTapSequence::NameOf(Colors color) {
  switch (color) {
    case Colors::Red: return "Red";
    case Colors::Orange: return "Orange";
    case Colors::Yellow: return "Yellow";
    case Colors::LightGreen: return "LightGreen";
    case Colors::Green: return "Green";
  }
  return "Red";
}

void TimedTapSequence::onCreate() { instance_ = this; }

void TimedTapSequence::onDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void TimedTapSequence::StartSequence(float arrowSpeed) {
  Sequence::StartSequence();
  timeTapUI = TimedTapSequenceUI::Instance();
  if (TimedTapSequenceUI* ui = timeTapUI.get()) ui->StartSequence(arrowSpeed);
}

void TimedTapSequence::onUpdate() {
  if (!IsSequenceStarted() || !TapBeganThisFrame()) return;
  // Without a gauge there is no angle to grade: the tap still ends the run, as Red.
  const TimedTapSequenceUI* ui = timeTapUI.get();
  tapedColor = ui ? GradeOf(ui->CurrentAngle()) : Colors::Red;
  StopSequence();
}

void TimedTapSequence::StopSequence(bool gameEnded) {
  Sequence::StopSequence();
  if (TimedTapSequenceUI* ui = timeTapUI.get()) ui->StopSequence();
  if (!gameEnded) OnSequenceStopped.raise(tapedColor);
}

// ---- TimedTapSequenceUI ----------------------------------------------------------------------

void TimedTapSequenceUI::onCreate() { instance_ = this; }

void TimedTapSequenceUI::onDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void TimedTapSequenceUI::onStart() {
  platform::UiImage* circle = img_circle.get();
  platform::UiImage* arrow = img_arrow.get();
  // The radius is measured in the arrow's parent's space, so a resized screen keeps the layout.
  if (circle && arrow) {
    const platform::SceneNode& a = arrow->node();
    const platform::Vec3 centre =
        a.parent() ? a.parent()->inverseTransformPoint(circle->node().position()) : circle->node().position();
    startArrowDistance = glm::length(platform::Vec2(a.localPosition() - centre));
  }
  // Hidden until a start, unless a start came first (a sequence started in an earlier step).
  if (circle && !IsSequenceStarted()) circle->node().setActive(false);
}

void TimedTapSequenceUI::StartSequence(float arrowSpeed) {
  Sequence::StartSequence();
  sequenceElapsedTime = 0;
  currentArrowSpeed = arrowSpeed;
  // A hide still waiting from the last run would shrink this one away.
  if (hideCall_) cancelDelayedCall(hideCall_);
  hideCall_ = {};
  PlaceArrow();
  DisplayGauge();
}

void TimedTapSequenceUI::StopSequence() {
  Sequence::StopSequence();
  if (hideCall_) cancelDelayedCall(hideCall_);
  hideCall_ = delayedCall(hideDelay, [this] {
    hideCall_ = {};
    HideGauge();
  });
}

void TimedTapSequenceUI::onUpdate() {
  if (!IsSequenceStarted()) return;
  sequenceElapsedTime += platform::Time::deltaTime();
  PlaceArrow();
}

void TimedTapSequenceUI::PlaceArrow() {
  const float c = arrowCurve.Evaluate(sequenceElapsedTime * currentArrowSpeed + 1);
  currentAngle_ = minMaxAngle.x + minMaxAngle.y * 0.5f + c * minMaxAngle.y * 0.5f;
  platform::UiImage* circle = img_circle.get();
  platform::UiImage* arrow = img_arrow.get();
  if (!circle || !arrow) return;
  // 0 degrees points up, 90 right: the angle grows clockwise on screen.
  const float r = currentAngle_ * platform::kDegToRad;
  const platform::Vec3 direction(std::sin(r), std::cos(r), 0);
  platform::SceneNode& a = arrow->node();
  const platform::Vec3 centre =
      a.parent() ? a.parent()->inverseTransformPoint(circle->node().position()) : circle->node().position();
  a.setLocalPosition(platform::Vec3(centre.x, centre.y, a.localPosition().z) + direction * startArrowDistance);
  // The arrow's up axis along the radius: a turn of -angle about the screen's normal.
  const platform::Quat parentRotation = a.parent() ? a.parent()->rotation() : platform::Quat(1, 0, 0, 0);
  a.setRotation(parentRotation * glm::angleAxis(-r, platform::Vec3(0, 0, 1)));
}

void TimedTapSequenceUI::DisplayGauge() {
  if (platform::UiImage* circle = img_circle.get()) circle->node().setActive(true);
  platform::CanvasGroup* g = group.get();
  if (!g) return;
  platform::Tweens::killTarget(g->node());
  platform::Tweens::killTarget(*g);
  g->alpha = 0;
  g->node().setLocalScale(platform::Vec3(0));
  platform::Tweens::scale(g->node(), 1.0f, displayDuration).setEase(platform::Ease::OutBack);
  platform::UiTweens::alpha(*g, 1.0f, displayDuration);
}

void TimedTapSequenceUI::HideGauge() {
  platform::CanvasGroup* g = group.get();
  if (!g) return;
  platform::Tweens::killTarget(g->node());
  platform::Tweens::killTarget(*g);
  platform::Tweens::scale(g->node(), 0.0f, hideDuration).setEase(platform::Ease::InCubic);
  platform::UiTweens::alpha(*g, 0.0f, hideDuration).setEase(platform::Ease::InCubic);
}

}  // namespace kit
