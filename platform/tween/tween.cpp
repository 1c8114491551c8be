// Slip Away. Easings, tween handles and the tween functions.
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/log.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween_system.h"

namespace platform {

// ---- Easings ----------------------------------------------------------------------------------

namespace {
// Computes easing curves, creates tweens and sequences, and gives callers handles to control them.
// A tween function wraps a getter, a setter and an end value in a driver and gives it to the
// engine's TweenSystem; the driver reads its start in begin(), which must come before apply()
// turns progress into an eased value and writes it. Handles hold no tween state: they look their
// entry up on each call, so settings on an ended tween do nothing. Sequences place other tweens on
// their own timeline, and the bulk calls at the end pick entries by id or target.
float outBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  // 7.5625 is 2.75 squared, so this first arc reaches exactly 1 at t = 1 / 2.75, where the next
  // one takes over.
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    // Shifts t to the middle of this arc, its lowest point at 0.75. At either edge the distance is
    // 0.5 / 2.75, which adds 0.25 and meets the neighbouring arcs at 1. The later arcs work the
    // same way with lows of 0.9375 and 0.984375.
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
}  // namespace

// Maps progress to eased progress. The input is clamped to 0..1 but the result is not: the back
// and elastic curves leave that range on purpose, so whatever uses the result must accept values
// below 0 or above 1. `s` matters only to the back curves.
float evaluateEase(Ease ease, float t, float s) {
  t = std::clamp(t, 0.0f, 1.0f);
  // The ends are returned exactly because some formulas only come close: InExpo at 0 would give
  // 2^-10, about 0.001, and a tween would not quite start or finish on its values.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  constexpr float halfPi = kPi / 2;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * halfPi);
    case Ease::OutSine:
      return std::sin(t * halfPi);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      // The in-out curves run the "in" shape at half size up to the middle and its mirror image
      // after it. Here 0.25 gives 0.125 and 0.75 gives 0.875, and both halves meet at 0.5.
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart:
      return t < 0.5f ? 8 * std::pow(t, 4.0f) : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::InQuint:
      return std::pow(t, 5.0f);
    case Ease::OutQuint:
      return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint:
      return t < 0.5f ? 16 * std::pow(t, 5.0f) : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InExpo:
      return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo:
      return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::InBack:
      // Dips below the start before moving on: with s = 3, t = 0.5 gives 0.5 - 0.75 = -0.25. With
      // s = 0 it is a plain cubic.
      return (s + 1) * t * t * t - s * t * t;
    case Ease::OutBack: {
      const float u = t - 1;
      // The mirror image of InBack, passing the end before settling: with s = 3, t = 0.5 gives 1 -
      // 0.5 + 0.75 = 1.25.
      return 1 + (s + 1) * u * u * u + s * u * u;
    }
    case Ease::InOutBack: {
      // Each half is drawn at half height, which would also shrink the overshoot, so the strength
      // is raised to make up for part of that.
      const float k = s * 1.525f;
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((k + 1) * 2 * t - k)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((k + 1) * (t * 2 - 2) + k) + 2) / 2;
    }
    case Ease::InElastic: {
      // One oscillation lasts 0.3 of the tween. The shift of 10.75 puts the sine at -1 when t = 1,
      // so the curve arrives at exactly 1.
      constexpr float c = 2 * kPi / 3;
      return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c);
    }
    case Ease::OutElastic: {
      constexpr float c = 2 * kPi / 3;
      // The shift of 0.75 puts the sine at -1 when t = 0, so the curve starts from 0 without a
      // jump; the falling power of two then damps the swings around 1.
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c) + 1;
    }
    case Ease::InOutElastic: {
      // A period of 4.5 in 20t is 0.225 of the tween. At t = 0.5 the sine is -1 in both branches,
      // so both give 0.5 and the halves join.
      constexpr float c = 2 * kPi / 4.5f;
      return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                      : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c)) / 2 + 1;
    }
    case Ease::InBounce:
      // Played backwards and upside down, the out bounce becomes the in bounce; InOutBounce below
      // squeezes one of each into half the time and height.
      return 1 - outBounce(1 - t);
    case Ease::OutBounce:
      return outBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
  }
  // Reached only by a value that is not one of the cases above, which is then treated as linear.
  return t;
}

// ---- Targets and handles ------------------------------------------------------------------------

TweenTarget::TweenTarget(const SceneNode& node)
    : key(&node), life(node.lifeToken()), tracked(true) {}
// The key is the component's address, and target lookups compare keys only. Killing by node
// therefore does not match tweens made for one of its components, nor the other way round. The
// life token ties the tween to the component's lifetime.
TweenTarget::TweenTarget(const Component& owner)
    : key(&owner), life(owner.lifeToken()), tracked(true) {}

namespace {
// Without an engine this logs an error and returns null, and the functions that create tweens then
// return an empty handle. Its methods test `system_` first, so a chain of settings on it is
// harmless.
TweenSystem* currentSystem() {
  Engine* engine = Engine::currentOrNull();
  if (!engine) {
    Log::error("tweens need a running engine");
    return nullptr;
  }
  return &engine->system<TweenSystem>();
}
}  // namespace

bool Tween::valid() const { return system_ && system_->find(handle_); }
// Looks only at the paused flag, so a tween still waiting out its delay counts as playing;
// hasStarted() tells the two apart.
bool Tween::isPlaying() const {
  auto* e = system_ ? system_->find(handle_) : nullptr;
  return e && !e->paused;
}
bool Tween::hasStarted() const {
  auto* e = system_ ? system_->find(handle_) : nullptr;
  return e && e->started;
}
float Tween::duration() const {
  auto* e = system_ ? system_->find(handle_) : nullptr;
  return e ? e->duration : 0.0f;
}
float Tween::elapsed() const {
  auto* e = system_ ? system_->find(handle_) : nullptr;
  return e ? static_cast<float>(e->position) : 0.0f;
}

// Runs the body with `e` as the live entry, or does nothing when the handle is empty or its tween
// is gone. The do-while makes it a single statement. A comma in the body must sit inside
// parentheses, or the preprocessor takes it for a second argument.
#define WITH_ENTRY(body)                                        \
  do {                                                          \
    if (auto* e = system_ ? system_->find(handle_) : nullptr) { \
      body;                                                     \
    }                                                           \
  } while (0)

Tween& Tween::setEase(Ease ease, float overshoot) {
  WITH_ENTRY(e->ease = ease; e->overshoot = overshoot);
  return *this;
}
Tween& Tween::setDelay(float seconds) {
  WITH_ENTRY(e->delay = std::max(0.0f, seconds));
  return *this;
}
Tween& Tween::setLoops(int count, LoopMode mode) {
  // Negative counts all become -1, which stands for endless; 0 becomes 1, and 3 stays 3.
  WITH_ENTRY(e->loops = count < 0 ? -1 : std::max(1, count); e->loopMode = mode);
  return *this;
}
Tween& Tween::setId(int id) {
  WITH_ENTRY(e->id = id);
  return *this;
}
Tween& Tween::setRealTime(bool realTime) {
  WITH_ENTRY(e->realTime = realTime);
  return *this;
}
Tween& Tween::setTarget(const TweenTarget& target) {
  WITH_ENTRY(e->target = target);
  return *this;
}
Tween& Tween::onComplete(std::function<void()> callback) {
  WITH_ENTRY(e->onComplete = std::move(callback));
  return *this;
}
void Tween::pause() { WITH_ENTRY(e->paused = true); }
void Tween::play() { WITH_ENTRY(e->paused = false); }
#undef WITH_ENTRY

void Tween::kill() {
  if (system_) system_->kill(handle_);
}
void Tween::complete() {
  if (system_) system_->complete(handle_);
}
void Tween::rewind() {
  if (system_) system_->rewind(handle_);
}

// Starts the tween at the cursor, the point where the next appended item goes. join() uses the
// start of the latest item instead, and insert() a time given by the caller.
Sequence& Sequence::append(const Tween& tween) {
  if (auto* e = system_ ? system_->find(handle_) : nullptr)
    system_->adopt(handle_, tween.handle(), e->cursor, false);
  return *this;
}
Sequence& Sequence::appendInterval(float seconds) {
  if (auto* e = system_ ? system_->find(handle_) : nullptr) {
    e->cursor += std::max(0.0f, seconds);
    // The duration grows with the cursor, so an interval at the end still holds the sequence open.
    // With the cursor at 0.5 and a duration of 0.8, adding 0.2 moves the cursor to 0.7 and leaves
    // 0.8 alone.
    e->duration = std::max(e->duration, e->cursor);
  }
  return *this;
}
Sequence& Sequence::appendCallback(std::function<void()> callback) {
  // The cursor does not move, so the next appended tween starts at the same moment as the
  // callback.
  if (auto* e = system_ ? system_->find(handle_) : nullptr)
    return insertCallback(e->cursor, std::move(callback));
  return *this;
}
Sequence& Sequence::join(const Tween& tween) {
  if (auto* e = system_ ? system_->find(handle_) : nullptr)
    system_->adopt(handle_, tween.handle(), e->lastStart, true);
  return *this;
}
Sequence& Sequence::insert(float atSeconds, const Tween& tween) {
  if (system_ && system_->find(handle_)) system_->adopt(handle_, tween.handle(), atSeconds, true);
  return *this;
}
Sequence& Sequence::insertCallback(float atSeconds, std::function<void()> callback) {
  if (auto* e = system_ ? system_->find(handle_) : nullptr) {
    const float at = std::max(0.0f, atSeconds);
    // The empty handle marks an item with no tween, only a callback. The cursor is left alone;
    // only the duration is stretched when the callback lies beyond the present end.
    e->items.push_back({at, {}, std::move(callback)});
    e->duration = std::max(e->duration, at);
  }
  return *this;
}

// ---- Drivers ------------------------------------------------------------------------------------

namespace {

struct MixFloat {
  float operator()(float a, float b, float e) const { return a + (b - a) * e; }
};
struct MixVec3 {
  Vec3 operator()(const Vec3& a, const Vec3& b, float e) const { return a + (b - a) * e; }
};
struct MixRgba {
  // Channels are mixed one by one, alpha included, and may leave 0..1 while an ease overshoots.
  Rgba operator()(const Rgba& a, const Rgba& b, float e) const {
    return {a.r + (b.r - a.r) * e, a.g + (b.g - a.g) * e, a.b + (b.b - a.b) * e,
            a.a + (b.a - a.a) * e};
  }
};
// Spherical, the shortest way, and not clamped: an overshooting easing swings past the end.
Quat slerpUnclamped(const Quat& a, Quat b, float t) {
  float cosTheta = glm::dot(a, b);
  // A quaternion and its negative are the same rotation. A negative dot product means that the
  // path to `b` is the long way round, and negating `b` gives the short one.
  if (cosTheta < 0) {
    b = -b;
    cosTheta = -cosTheta;
  }
  // For nearly equal rotations the sine below approaches zero and the division would lose its
  // precision, or fail outright at zero. A straight mix, normalised again, is practically the same
  // over such a small angle.
  if (cosTheta > 0.9995f) return glm::normalize(a + (b - a) * t);
  const float theta = std::acos(std::min(cosTheta, 1.0f));
  const float sinTheta = std::sin(theta);
  return glm::normalize(a * (std::sin((1 - t) * theta) / sinTheta) +
                        b * (std::sin(t * theta) / sinTheta));
}
struct MixQuat {
  Quat operator()(const Quat& a, const Quat& b, float e) const { return slerpUnclamped(a, b, e); }
};

// The general driver: it keeps a getter, a setter and an end value, and leaves the interpolation
// to the Mix type, so one class serves floats, vectors, colours and rotations.
template <class T, class Mix>
class ValueDriver final : public TweenDriver {
 public:
  ValueDriver(std::function<T()> get, std::function<void(const T&)> set, T end)
      : get_(std::move(get)), set_(std::move(set)), end_(end) {}
  // The start is read here and not in the constructor, so a tween created early begins from the
  // value present when it begins.
  void begin() override { start_ = get_(); }
  void apply(float p, Ease ease, float overshoot) override {
    set_(Mix{}(start_, end_, evaluateEase(ease, p, overshoot)));
  }

 private:
  std::function<T()> get_;
  std::function<void(const T&)> set_;
  T start_{}, end_;
};

class AlphaDriver final : public TweenDriver {
 public:
  AlphaDriver(std::function<Rgba()> get, std::function<void(const Rgba&)> set, float end)
      : get_(std::move(get)), set_(std::move(set)), end_(end) {}
  void begin() override { start_ = get_().a; }
  void apply(float p, Ease ease, float overshoot) override {
    // The colour is read again on each step and only its alpha replaced, so other code may change
    // red, green and blue during the fade. A full colour tween would overwrite them.
    Rgba c = get_();
    c.a = start_ + (end_ - start_) * evaluateEase(ease, p, overshoot);
    set_(c);
  }

 private:
  std::function<Rgba()> get_;
  std::function<void(const Rgba&)> set_;
  float start_ = 0, end_;
};

// Euler angles interpolated as numbers (FullWay) or added about the node's axes (LocalAxisAdd).
class EulerDriver final : public TweenDriver {
 public:
  EulerDriver(std::function<Quat()> get, std::function<void(const Quat&)> set, Vec3 end,
              RotateMode mode)
      : get_(std::move(get)), set_(std::move(set)), end_(end), mode_(mode) {}
  void begin() override {
    startRotation_ = get_();
    // Only the FullWay branch of apply() uses the angles; LocalAxisAdd works from the rotation
    // itself.
    startEuler_ = toEuler(startRotation_);
  }
  void apply(float p, Ease ease, float overshoot) override {
    const float e = evaluateEase(ease, p, overshoot);
    if (mode_ == RotateMode::LocalAxisAdd) {
      // Multiplying on the right turns about the node's own axes. Scaling the angles before
      // conversion keeps whole turns: an end of 360 about y is a half turn at e = 0.5, whereas a
      // quaternion for 360 would show no turn at all.
      set_(startRotation_ * fromEuler(end_ * e));
    } else {
      // No shortest way is sought: from 170 to -170 the angle runs back through 340 degrees
      // instead of going forward by 20.
      set_(fromEuler(startEuler_ + (end_ - startEuler_) * e));
    }
  }

 private:
  std::function<Quat()> get_;
  std::function<void(const Quat&)> set_;
  Vec3 end_;
  RotateMode mode_;
  Quat startRotation_ = identity();
  Vec3 startEuler_{0};
};

// A damped oscillation through waypoints: the full punch, a back swing scaled by the
// elasticity, smaller swings, and the start again. Later swings last longer; each swing is eased.
class PunchDriver final : public TweenDriver {
 public:
  enum class Channel { Position, Scale, Rotation };
  // Works out all waypoints and their end times in advance, as offsets from a start that is not
  // yet known. With four swings, a punch of length 1 and elasticity 1, the offsets along the punch
  // are 1, -0.75, 0.5 and 0.
  PunchDriver(SceneNode& node, Channel channel, Vec3 punch, float duration, int vibrato,
              float elasticity)
      : node_(node), channel_(channel) {
    elasticity = std::clamp(elasticity, 0.0f, 1.0f);
    float strength = glm::length(punch);
    // Vibrato is swings per second: 10 over 0.4 s gives 4. The small addend keeps a product just
    // under a whole number from losing a swing, and the minimum of 2 leaves room for one swing out
    // and one back.
    const int swings =
        std::max(2, static_cast<int>(std::floor(std::max(0, vibrato) * duration + 1e-4f)));
    const float decay = strength / static_cast<float>(swings);
    auto clampLength = [](const Vec3& v, float max) {
      const float len = glm::length(v);
      return len > max && len > 0 ? v * (max / len) : v;
    };
    float sum = 0;
    for (int i = 0; i < swings; ++i) {
      // Each swing's share grows with its number. Four swings have shares 0.25, 0.5, 0.75 and 1,
      // summing to 2.5, so after the division below they end at 0.1, 0.3, 0.6 and 1.
      const float part = static_cast<float>(i + 1) / static_cast<float>(swings);
      ends_.push_back(0);
      sum += part;
      ends_[static_cast<std::size_t>(i)] = sum;
      if (i == swings - 1) {
        // The last waypoint is a zero offset, which brings the node back to its starting value
        // whatever the punch was.
        points_.push_back(Vec3(0));
      } else if (i == 0) {
        points_.push_back(punch);
      } else if (i % 2 != 0) {
        // Odd swings go the opposite way, shortened by the elasticity; at 0 they stop at the start
        // value, so the node only swings to the side of the punch.
        points_.push_back(-clampLength(punch, strength * elasticity));
      } else {
        points_.push_back(clampLength(punch, strength));
      }
      if (i < swings - 1) strength -= decay;
    }
    // At least two swings were added, so the sum is above zero, and the last end becomes 1.
    for (float& end : ends_) end /= sum;
  }
  void begin() override {
    switch (channel_) {
      case Channel::Position:
        // Only the value of the chosen channel is stored; the offsets in apply() are added to it,
        // not to the node's current value, so errors do not build up from step to step.
        start_ = node_.localPosition();
        break;
      case Channel::Scale:
        start_ = node_.localScale();
        break;
      case Channel::Rotation:
        startRotation_ = node_.localRotation();
        break;
    }
  }
  void apply(float p, Ease ease, float overshoot) override {
    std::size_t i = 0;
    while (i + 1 < ends_.size() && p > ends_[i]) ++i;
    // The loop above stops at the last swing even when p is past its end. For ends at 0.1, 0.3,
    // 0.6 and 1, p = 0.2 falls in the second swing, which runs from 0.1 to 0.3, so t below is 0.5.
    const float from = i == 0 ? 0.0f : ends_[i - 1];
    const float span = ends_[i] - from;
    const float t = span > 0 ? (p - from) / span : 1.0f;
    const Vec3 a = i == 0 ? Vec3(0) : points_[i - 1];
    // The ease starts anew within each swing, running from the previous waypoint to this one, so
    // it shapes single swings and not the whole punch.
    const Vec3 offset = a + (points_[i] - a) * evaluateEase(ease, t, overshoot);
    switch (channel_) {
      case Channel::Position:
        node_.setLocalPosition(start_ + offset);
        break;
      case Channel::Scale:
        // The punch is added to the scale, not multiplied: a node at scale 2 punched by 0.2 peaks
        // at 2.2 with an ease that does not overshoot.
        node_.setLocalScale(start_ + offset);
        break;
      case Channel::Rotation:
        node_.setLocalRotation(startRotation_ * fromEuler(offset));
        break;
    }
  }

 private:
  // A reference, so the node must outlive each use of the driver; punch() makes the same node the
  // tween's target, which carries its life token.
  SceneNode& node_;
  Channel channel_;
  std::vector<Vec3> points_;
  std::vector<float> ends_;  // normalised end time of each swing
  Vec3 start_{0};
  Quat startRotation_ = identity();
};

// Builds a ValueDriver, registers it with the system and wraps the new handle. Callers name T and
// Mix themselves; the getter and setter types are deduced, so lambdas and std::function both fit.
template <class T, class Mix, class Get, class Set>
Tween make(const TweenTarget& target, Get get, Set set, T end, float duration) {
  TweenSystem* sys = currentSystem();
  if (!sys) return {};
  auto driver = std::make_unique<ValueDriver<T, Mix>>(std::move(get), std::move(set), end);
  return TweenSystem::wrap(
      sys, sys->create(TweenSystem::Kind::Value, std::move(driver), target, duration));
}

Tween makeDriven(const TweenTarget& target, std::unique_ptr<TweenDriver> driver, float duration) {
  TweenSystem* sys = currentSystem();
  if (!sys) return {};
  return TweenSystem::wrap(
      sys, sys->create(TweenSystem::Kind::Value, std::move(driver), target, duration));
}

// These four helpers capture the node by reference, so the functions they return must not be
// called after it is gone. The rotate functions pass the same node as the target, which ties the
// tween to its life.
std::function<Quat()> worldRotationOf(SceneNode& node) {
  return [&node] { return node.rotation(); };
}
std::function<void(const Quat&)> setWorldRotationOf(SceneNode& node) {
  return [&node](const Quat& q) { node.setRotation(q); };
}
std::function<Quat()> localRotationOf(SceneNode& node) {
  return [&node] { return node.localRotation(); };
}
std::function<void(const Quat&)> setLocalRotationOf(SceneNode& node) {
  return [&node](const Quat& q) { node.setLocalRotation(q); };
}

Tween rotateWith(SceneNode& node, std::function<Quat()> get, std::function<void(const Quat&)> set,
                 const Vec3& end, float duration, RotateMode mode) {
  // Shortest turns the angles into one quaternion, which loses whole turns; the other modes keep
  // them as numbers in an EulerDriver.
  if (mode == RotateMode::Shortest)
    return make<Quat, MixQuat>(node, std::move(get), std::move(set), fromEuler(end), duration);
  return makeDriven(node, std::make_unique<EulerDriver>(std::move(get), std::move(set), end, mode),
                    duration);
}

Tween punch(SceneNode& node, PunchDriver::Channel channel, const Vec3& amount, float duration,
            int vibrato, float elasticity) {
  return makeDriven(
      node, std::make_unique<PunchDriver>(node, channel, amount, duration, vibrato, elasticity),
      duration);
}

}  // namespace

// ---- The tween functions
// -------------------------------------------------------------------------

Tween Tweens::floatTo(const TweenTarget& target, std::function<float()> get,
                      std::function<void(float)> set, float end, float duration) {
  // Floats are set by value; the driver's setter takes a reference.
  std::function<void(const float&)> setter = [set = std::move(set)](const float& v) { set(v); };
  return make<float, MixFloat>(target, std::move(get), std::move(setter), end, duration);
}
Tween Tweens::vectorTo(const TweenTarget& target, std::function<Vec3()> get,
                       std::function<void(const Vec3&)> set, const Vec3& end, float duration) {
  return make<Vec3, MixVec3>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::rotationTo(const TweenTarget& target, std::function<Quat()> get,
                         std::function<void(const Quat&)> set, const Quat& end, float duration) {
  return make<Quat, MixQuat>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::colorTo(const TweenTarget& target, std::function<Rgba()> get,
                      std::function<void(const Rgba&)> set, const Rgba& end, float duration) {
  return make<Rgba, MixRgba>(target, std::move(get), std::move(set), end, duration);
}
// Fades alpha alone through a colour getter and setter, whereas colorTo() drives all four
// channels.
Tween Tweens::alphaTo(const TweenTarget& target, std::function<Rgba()> get,
                      std::function<void(const Rgba&)> set, float endAlpha, float duration) {
  return makeDriven(target, std::make_unique<AlphaDriver>(std::move(get), std::move(set), endAlpha),
                    duration);
}

Tween Tweens::move(SceneNode& node, const Vec3& end, float duration) {
  // Reads and writes the world position; moveLocal() below is the same in the parent's space, and
  // so is not disturbed when the parent moves.
  return make<Vec3, MixVec3>(
      node, [&node] { return node.position(); }, [&node](const Vec3& p) { node.setPosition(p); },
      end, duration);
}
Tween Tweens::moveLocal(SceneNode& node, const Vec3& end, float duration) {
  return make<Vec3, MixVec3>(
      node, [&node] { return node.localPosition(); },
      [&node](const Vec3& p) { node.setLocalPosition(p); }, end, duration);
}
Tween Tweens::scale(SceneNode& node, const Vec3& end, float duration) {
  return make<Vec3, MixVec3>(
      node, [&node] { return node.localScale(); },
      [&node](const Vec3& s) { node.setLocalScale(s); }, end, duration);
}
Tween Tweens::scale(SceneNode& node, float uniformEnd, float duration) {
  return scale(node, Vec3(uniformEnd), duration);
}
Tween Tweens::rotate(SceneNode& node, const Vec3& endEulerDegrees, float duration,
                     RotateMode mode) {
  return rotateWith(node, worldRotationOf(node), setWorldRotationOf(node), endEulerDegrees,
                    duration, mode);
}
Tween Tweens::rotateLocal(SceneNode& node, const Vec3& endEulerDegrees, float duration,
                          RotateMode mode) {
  return rotateWith(node, localRotationOf(node), setLocalRotationOf(node), endEulerDegrees,
                    duration, mode);
}
Tween Tweens::rotate(SceneNode& node, const Quat& end, float duration) {
  return make<Quat, MixQuat>(node, worldRotationOf(node), setWorldRotationOf(node), end, duration);
}

Tween Tweens::punchPosition(SceneNode& node, const Vec3& amount, float duration, int vibrato,
                            float elasticity) {
  return punch(node, PunchDriver::Channel::Position, amount, duration, vibrato, elasticity);
}
Tween Tweens::punchScale(SceneNode& node, const Vec3& amount, float duration, int vibrato,
                         float elasticity) {
  return punch(node, PunchDriver::Channel::Scale, amount, duration, vibrato, elasticity);
}
Tween Tweens::punchRotation(SceneNode& node, const Vec3& amountDegrees, float duration, int vibrato,
                            float elasticity) {
  return punch(node, PunchDriver::Channel::Rotation, amountDegrees, duration, vibrato, elasticity);
}

// A sequence starts with no driver and no length, since it moves no value itself; its duration
// grows as items are put on it.
Sequence Tweens::sequence(const TweenTarget& target) {
  TweenSystem* sys = currentSystem();
  if (!sys) return {};
  return TweenSystem::wrapSequence(sys,
                                   sys->create(TweenSystem::Kind::Sequence, nullptr, target, 0));
}

namespace {
// Shared by the bulk calls: applies one TweenSystem method to the entries that match and returns
// the count. It uses findSystem() and accepts a missing engine or system, so these calls log no
// error and return 0, unlike the creating functions.
template <class Match>
int each(Match&& match, void (TweenSystem::*action)(TweenHandle)) {
  Engine* engine = Engine::currentOrNull();
  TweenSystem* sys = engine ? engine->findSystem<TweenSystem>() : nullptr;
  return sys ? sys->forEachTopLevel(match, action) : 0;
}
auto withId(int id) {
  // The id is optional, so 0 is an ordinary id and tweens without one do not match it.
  return [id](const TweenSystem::Entry& e) { return e.id && *e.id == id; };
}
auto withKey(const void* key) {
  // A null key matches nothing; otherwise a call with an empty target would hit all tweens that
  // were made without one.
  return [key](const TweenSystem::Entry& e) { return key && e.target.key == key; };
}
}  // namespace

int Tweens::complete(int id) { return each(withId(id), &TweenSystem::complete); }
int Tweens::completeTarget(const TweenTarget& t) {
  return each(withKey(t.key), &TweenSystem::complete);
}
int Tweens::rewind(int id) { return each(withId(id), &TweenSystem::rewind); }
int Tweens::rewindTarget(const TweenTarget& t) {
  return each(withKey(t.key), &TweenSystem::rewind);
}
int Tweens::kill(int id) { return each(withId(id), &TweenSystem::kill); }
int Tweens::killTarget(const TweenTarget& t) { return each(withKey(t.key), &TweenSystem::kill); }
int Tweens::killAll() {
  return each([](const TweenSystem::Entry&) { return true; }, &TweenSystem::kill);
}
bool Tweens::isTweening(const TweenTarget& t) {
  Engine* engine = Engine::currentOrNull();
  TweenSystem* sys = engine ? engine->findSystem<TweenSystem>() : nullptr;
  // The null test plays the same part as in withKey(): an empty target is reported as not
  // tweening.
  return sys && t.key && sys->anyPlaying(t.key);
}
int Tweens::liveCount() {
  Engine* engine = Engine::currentOrNull();
  TweenSystem* sys = engine ? engine->findSystem<TweenSystem>() : nullptr;
  return sys ? sys->liveCount() : 0;
}

}  // namespace platform
