// Slip Away. Steering input: the horizontal drag of the first touch as one value per frame
// (Input_DeltaSwipeX, read by the running ability), the same on the primary pointer scaled by
// the screen density (Input_DeltaSwipeX_old), and a virtual stick (Input_HorizontalStick).
#pragma once

#include "kit/core/singleton.h"
#include "platform/math/math.h"

namespace kit {

class Input_DeltaSwipeX : public Singleton<Input_DeltaSwipeX> {
 public:
  float mobileSensitivity = 0.05f;  // scale of the swipe
  bool smoothing = false;           // smooth Value towards the raw value
  float smoothSpeed = 0.125f;       // [Units: 1/s] speed of the smoothing
  float sensitivity = 0;            // the scale in force, taken at start
  float targValue = 0;              // this frame's raw value

  // Positive for a drag to the right; zero without a touch or when the finger rests.
  float Value() const { return value_; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("mobileSensitivity", &T::mobileSensitivity)
        .add("smoothing", &T::smoothing)
        .add("smoothSpeed", &T::smoothSpeed);
  }

 protected:
  void onStart() override { sensitivity = mobileSensitivity; }
  void onUpdate() override;
  float value_ = 0;
};

// Shares the instance slot of Input_DeltaSwipeX.
class Input_DeltaSwipeX_old : public Singleton<Input_DeltaSwipeX> {
 public:
  float mobileSensitivity = 0.05f;
  bool smoothing = false;
  float smoothSpeed = 0.0f;
  float sensitivity = 0;
  float targValue = 0;
  platform::Vec3 lastPos{0};  // the pointer position of the previous frame

  float Value() const { return value_; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("mobileSensitivity", &T::mobileSensitivity)
        .add("smoothing", &T::smoothing)
        .add("smoothSpeed", &T::smoothSpeed);
  }

 protected:
  void onStart() override { sensitivity = mobileSensitivity; }
  void onUpdate() override;

 private:
  float value_ = 0;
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
