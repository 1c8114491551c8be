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

void Input_DeltaSwipeX::onUpdate() {
  using platform::Input;
  if (Input::touchCount() == 0) return release();
  const platform::Touch& touch = Input::touch(0);
  // A change reported over the touch's own interval, rescaled to this frame.
  float ratio = platform::Time::deltaTime() / touch.deltaTime;
  if (!std::isfinite(ratio)) ratio = 1.0f;
  const float dx = touch.deltaPosition.x * ratio;
  setTarget(dx * (sensitivity / 100.0f));
}

void Input_DeltaSwipeX_old::onUpdate() {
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
