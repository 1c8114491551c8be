// Slip Away. Animation curves.
#include "kit/sequences/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// `time` brought into [first, last] by the wrap mode that applies on its side.
float wrapped(float time, float first, float last, CurveWrap mode) {
  const float span = last - first;
  // Written as a negated test so that a span that is not a number also lands here. With no width
  // fmod would yield NaN, as it would for an infinite time; the clamp sends an infinite time to
  // the nearer end.
  if (!(span > 0) || !std::isfinite(time)) return std::clamp(time, first, last);
  switch (mode) {
    case CurveWrap::Clamp:
      return std::clamp(time, first, last);
    case CurveWrap::Loop: {
      // fmod keeps the sign of its input: with keys from 0 to 2, time -0.5 leaves -0.5, and adding
      // the span gives 1.5.
      const float t = std::fmod(time - first, span);
      return first + (t < 0 ? t + span : t);
    }
    case CurveWrap::PingPong: {
      // One full cycle is there and back, so two spans: with keys from 0 to 2, time 3 folds to 4 -
      // 3 = 1.
      float t = std::fmod(time - first, 2 * span);
      if (t < 0) t += 2 * span;
      return first + (t <= span ? t : 2 * span - t);
    }
  }
  return std::clamp(time, first, last);
}

}  // namespace

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0;
  if (keys.size() == 1) return keys[0].y;
  // Sorts a copy, since the method is const; the stable sort keeps keys of equal time in their
  // listed order.
  std::vector<platform::Vec2> sorted = keys;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const platform::Vec2& a, const platform::Vec2& b) { return a.x < b.x; });
  const float first = sorted.front().x, last = sorted.back().x;
  const float t = time < first ? wrapped(time, first, last, preWrap)
                               : (time > last ? wrapped(time, first, last, postWrap) : time);
  // Finds the first key strictly later than t, so a time exactly on a key takes that key's value.
  // Of two keys sharing a time the later listed one wins, which makes a step.
  auto next = std::upper_bound(sorted.begin(), sorted.end(), t,
                               [](float v, const platform::Vec2& k) { return v < k.x; });
  if (next == sorted.begin()) return sorted.front().y;
  if (next == sorted.end()) return sorted.back().y;
  const platform::Vec2 a = *std::prev(next), b = *next;
  float u = (b.x > a.x) ? (t - a.x) / (b.x - a.x) : 1.0f;
  if (shape == CurveShape::Smooth) u = u * u * (3 - 2 * u);
  return a.y + (b.y - a.y) * u;
}

}  // namespace kit
