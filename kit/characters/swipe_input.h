// Slip Away. Steering input: the horizontal drag of the first touch as one value per frame
// (Input_DeltaSwipeX, read by the running ability), the same on the primary pointer scaled by
// the screen density (Input_DeltaSwipeX_old), and a virtual stick (Input_HorizontalStick).
#pragma once

#include "kit/core/singleton.h"
#include "platform/math/math.h"

namespace kit {

class Input_DeltaSwipeX;

// The settings and the smoothed value both swipes share; both fill the Input_DeltaSwipeX slot.
class SwipeInput : public Singleton<Input_DeltaSwipeX> {
 public:
  float mobileSensitivity = 0.05f;  // scale of the swipe
  bool smoothing = false;           // smooth Value towards the raw value
  float smoothSpeed = 0.125f;       // [Units: 1/s] speed of the smoothing
  float sensitivity = 0;            // the scale in force, taken at start
  float targValue = 0;              // this frame's raw value

  // Positive for a drag to the right; zero without a touch or when the finger rests.
  float Value() const { return value_; }
  // The share of the frames' values that this physics step spends. Every frame's value is
  // spent exactly once, split evenly between the physics steps that follow it and carried over
  // frames that have none; outside a physics step, all that is left. What nobody spends by the
  // end of a frame that had physics steps is dropped.
  float SpendForStep();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("mobileSensitivity", &T::mobileSensitivity)
        .add("smoothing", &T::smoothing)
        .add("smoothSpeed", &T::smoothSpeed);
  }

 protected:
  void onStart() override { sensitivity = mobileSensitivity; }
  // Sets this frame's raw value and the value, smoothed when asked for.
  void setTarget(float raw);
  void release();  // no finger or pointer: both drop to zero at once
  // Adds this frame's value to what the physics steps will spend; called last in a frame step.
  void bank();
  float value_ = 0;

 private:
  float unspent_ = 0;
  long stepsAtBank_ = 0;
  bool spentSinceBank_ = false;
};

// The first touch's horizontal change, rescaled to this frame.
class Input_DeltaSwipeX : public SwipeInput {
 protected:
  void onUpdate() override;

 private:
  void steer();
};

// The same on the primary pointer, scaled by the screen density. No smoothing speed by default.
class Input_DeltaSwipeX_old : public SwipeInput {
 public:
  Input_DeltaSwipeX_old() { smoothSpeed = 0.0f; }
  platform::Vec3 lastPos{0};  // the pointer position of the previous frame

 protected:
  void onUpdate() override;

 private:
  void steer();
};

class Input_HorizontalStick : public Singleton<Input_HorizontalStick> {
 public:
  float stickSize = 3000;     // drag (pixels x dots per inch) for full deflection
  platform::Vec3 startPos{0};  // where the current press began

  float Value() const { return value_; }  // -1..1

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("stickSize", &T::stickSize);
  }

 protected:
  void onUpdate() override;

 private:
  float value_ = 0;
};

}  // namespace kit
