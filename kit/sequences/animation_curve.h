// Slip Away. A curve of values over time, set in scene data: keys (time, value) joined
// linearly or smoothly (each stretch eased in and out, flat at its keys), and what happens
// before the first key and after the last (hold, loop, ping-pong). The timed-tap gauge's swing.
#pragma once

#include <vector>

#include "platform/math/math.h"
#include "platform/scene/registry.h"

namespace kit {

enum class CurveWrap { Clamp, Loop, PingPong };
enum class CurveShape { Linear, Smooth };

}  // namespace kit
PLATFORM_ENUM_NAMES(kit::CurveWrap, {kit::CurveWrap::Clamp, "Clamp"}, {kit::CurveWrap::Loop, "Loop"},
                    {kit::CurveWrap::PingPong, "PingPong"});
PLATFORM_ENUM_NAMES(kit::CurveShape, {kit::CurveShape::Linear, "Linear"},
                    {kit::CurveShape::Smooth, "Smooth"});
namespace kit {

// In a scene file: {"keys": [[0, 1], [1, -1], [2, 1]], "preWrap": "Clamp", "postWrap": "Loop",
// "shape": "Smooth"}. Keys are sorted by time when the curve is evaluated; an empty curve is 0.
struct AnimationCurve {
  std::vector<platform::Vec2> keys;  // (time [Units: s], value)
  CurveWrap preWrap = CurveWrap::Clamp;
  CurveWrap postWrap = CurveWrap::Clamp;
  CurveShape shape = CurveShape::Linear;

  float Evaluate(float time) const;

  static void describe(platform::Fields<AnimationCurve>& f) {
    f.add("keys", &AnimationCurve::keys);
    f.add("preWrap", &AnimationCurve::preWrap);
    f.add("postWrap", &AnimationCurve::postWrap);
    f.add("shape", &AnimationCurve::shape);
  }
};

}  // namespace kit
