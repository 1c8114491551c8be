// Slip Away. Steering input.
#include "kit/characters/swipe_input.h"

#include <algorithm>
#include <cmath>

#include "platform/core/time.h"
#include "platform/input/input.h"

namespace kit {
void SwipeInput::setTarget(float raw) {
  targValue = raw;
  value_ = smoothing ? platform::lerp(value_, raw, smoothSpeed * platform::Time::deltaTime()) : raw;
}

void SwipeInput::release() {
  value_ = 0;
  targValue = 0;
}

void SwipeInput::bank() {
  const long steps = platform::Time::fixedStepCount();
  // Physics steps ran since the last frame and none steered with it: nobody is listening.
  if (steps != stepsAtBank_ && !spentSinceBank_) unspent_ = 0;
  stepsAtBank_ = steps;
  spentSinceBank_ = false;
  unspent_ += value_;
}

float SwipeInput::SpendForStep() {
  const int left = std::max(1, platform::Time::fixedStepsLeftInFrame());
  const float share = unspent_ / static_cast<float>(left);
  unspent_ -= share;
  spentSinceBank_ = true;
  return share;
}

void Input_DeltaSwipeX::onUpdate() {
  steer();
  bank();
}

void Input_DeltaSwipeX::steer() {
  using platform::Input;
  if (Input::touchCount() == 0) return release();
  const platform::Touch& touch = Input::touch(0);
  // The frame a finger lifts without moving counts as no finger: nothing to steer by.
  const bool lifted =
      touch.phase == platform::TouchPhase::Ended || touch.phase == platform::TouchPhase::Canceled;
  if (lifted && touch.deltaPosition.x == 0) return release();
  // A change reported over the touch's own interval, rescaled to this frame.
  float ratio = platform::Time::deltaTime() / touch.deltaTime;
  if (!std::isfinite(ratio)) ratio = 1.0f;
  const float dx = touch.deltaPosition.x * ratio;
  setTarget(dx * (sensitivity / 100.0f));
}

void Input_DeltaSwipeX_old::onUpdate() {
  steer();
  bank();
}

void Input_DeltaSwipeX_old::steer() {
  using platform::Input;
  if (!Input::pointerHeld()) return release();
  const platform::Vec3 pointer(Input::pointerPosition(), 0);
  if (Input::pointerWentDown()) lastPos = pointer;
  const platform::Vec3 d = (pointer - lastPos) * Input::dpi();
  setTarget(d.x * (sensitivity / 100.0f));
  lastPos = pointer;
}

void Input_HorizontalStick::onUpdate() {
  using platform::Input;
  if (!Input::pointerHeld()) {
    value_ = 0;
    return;
  }
  const platform::Vec3 pointer(Input::pointerPosition(), 0);
  if (Input::pointerWentDown()) startPos = pointer;
  const platform::Vec3 d = (pointer - startPos) * Input::dpi();
  if (stickSize <= 0) {
    value_ = 0;
    return;
  }
  value_ = std::clamp(d.x, -stickSize, stickSize) / stickSize;
}

}  // namespace kit
