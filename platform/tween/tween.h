// Slip Away. Tweens: values that travel from where they are to an end value over a time, with
// easing, delay, loops, ids, targets and completion callbacks; punches; sequences. Game and UI
// code start them through the static Tweens functions; the engine advances them once a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/math/math.h"
#include "platform/scene/ref.h"

namespace platform {

class Component;
class SceneNode;
class TweenSystem;

// The Penner easings. `overshoot` shapes the back family (1.70158 is the classic amount).
// clang-format off
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};
// clang-format on
constexpr float kDefaultOvershoot = 1.70158f;
constexpr Ease kDefaultEase = Ease::OutQuad;
// t in 0..1 (clamped); 0 gives 0 and 1 gives 1 for every easing.
float evaluateEase(Ease ease, float t, float overshoot = kDefaultOvershoot);

// Restart: every loop runs from the start value to the end value. Yoyo: loops alternate
// direction, one way per loop (two loops go there and back).
enum class LoopMode { Restart, Yoyo };

// Shortest: the shortest way to the end rotation. FullWay: the Euler angles themselves are
// interpolated, so (0, 0, 360) turns a whole circle. LocalAxisAdd: the end value is an offset
// in degrees added about the node's own axes (a quarter turn more about local forward, ...).
enum class RotateMode { Shortest, FullWay, LocalAxisAdd };

// What a tween acts on: an identity for the by-target operations and a life token. When the
// token's owner is destroyed the tween dies silently (no value written, no callback).
// A node or component converts implicitly; for other objects (a material of a renderer) pass the
// object's address and its owner's token.
struct TweenTarget {
  const void* key = nullptr;
  std::weak_ptr<const bool> life;
  bool tracked = false;  // false: no life check (a target that outlives the engine)

  TweenTarget() = default;
  TweenTarget(const SceneNode& node);   // NOLINT: implicit by design
  TweenTarget(const Component& owner);  // NOLINT
  TweenTarget(const void* key, const LifeToken& life) : key(key), life(life), tracked(true) {}
  bool expired() const { return tracked && life.expired(); }
};

// A generational handle; zero is null. A stale handle is a harmless no-op.
struct TweenHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(TweenHandle, TweenHandle) = default;
};

// A live tween, reached through its handle (good for the life of the engine that made it).
// Every setter returns the tween for chaining:
//   Tweens::scale(node, 1.0f, 0.25f).setEase(Ease::OutBack, 2.0f).setRealTime().onComplete(f);
// Settings given after the tween has started apply from the next update.
class Tween {
 public:
  Tween() = default;

  bool valid() const;       // alive: waiting, playing or paused
  bool isPlaying() const;   // alive and not paused
  bool hasStarted() const;  // its delay is over and it has taken its start value
  TweenHandle handle() const { return handle_; }

  Tween& setEase(Ease ease, float overshoot = kDefaultOvershoot);
  Tween& setDelay(float seconds);                                 // [Limit: >= 0] [Units: s]
  Tween& setLoops(int count, LoopMode mode = LoopMode::Restart);  // -1: endless; 0 counts as 1
  Tween& setId(int id);
  Tween& setRealTime(bool realTime = true);  // unscaled time: runs while the game is paused
  Tween& setTarget(const TweenTarget& target);
  Tween& onComplete(std::function<void()> callback);  // after the last loop

  float duration() const;  // [Units: s] one loop, delay excluded
  float elapsed() const;   // [Units: s] since it started, all loops, delay excluded

  // Kills it where it is; no callback.
  void kill();
  // Jumps to the end value of the last loop and ends, without its completion callback.
  // No effect on an endless tween.
  void complete();
  // Back to its start value and to before its delay, paused.
  void rewind();
  void pause();
  void play();

 protected:
  friend class TweenSystem;
  Tween(TweenSystem* system, TweenHandle handle) : system_(system), handle_(handle) {}
  TweenSystem* system_ = nullptr;
  TweenHandle handle_;
};

// A timeline of tweens, intervals and callbacks. Appended items follow one another; inserted
// and joined ones overlap. A tween put in a sequence is driven by it from then on (its own
// real-time switch is ignored; its delay moves its place in the timeline).
class Sequence : public Tween {
 public:
  Sequence() = default;
  Sequence& append(const Tween& tween);
  Sequence& appendInterval(float seconds);
  Sequence& appendCallback(std::function<void()> callback);
  // Starts together with the item appended last.
  Sequence& join(const Tween& tween);
  Sequence& insert(float atSeconds, const Tween& tween);
  Sequence& insertCallback(float atSeconds, std::function<void()> callback);

 private:
  friend class TweenSystem;
  using Tween::Tween;
};

// The tween functions. Each starts a tween on the current engine; it takes its first step in
// the engine's next tween update (or the current frame's, when started before it) and takes its
// start value when its delay is over.
class Tweens {
 public:
  // Values through a getter and a setter, on behalf of `target` (usually the component whose
  // field is tweened, so that the tween dies with it).
  static Tween floatTo(const TweenTarget& target, std::function<float()> get,
                       std::function<void(float)> set, float end, float duration);
  static Tween vectorTo(const TweenTarget& target, std::function<Vec3()> get,
                        std::function<void(const Vec3&)> set, const Vec3& end, float duration);
  // The shortest way.
  static Tween rotationTo(const TweenTarget& target, std::function<Quat()> get,
                          std::function<void(const Quat&)> set, const Quat& end, float duration);
  static Tween colorTo(const TweenTarget& target, std::function<Rgba()> get,
                       std::function<void(const Rgba&)> set, const Rgba& end, float duration);
  // The alpha of a colour; the other channels are left as they are at each step.
  static Tween alphaTo(const TweenTarget& target, std::function<Rgba()> get,
                       std::function<void(const Rgba&)> set, float endAlpha, float duration);

  // Node transforms; the node is the target.
  static Tween move(SceneNode& node, const Vec3& end, float duration);       // world position
  static Tween moveLocal(SceneNode& node, const Vec3& end, float duration);  // local position
  static Tween scale(SceneNode& node, const Vec3& end, float duration);      // local scale
  static Tween scale(SceneNode& node, float uniformEnd, float duration);
  static Tween rotate(SceneNode& node, const Vec3& endEulerDegrees, float duration,
                      RotateMode mode = RotateMode::Shortest);  // world rotation
  static Tween rotateLocal(SceneNode& node, const Vec3& endEulerDegrees, float duration,
                           RotateMode mode = RotateMode::Shortest);
  static Tween rotate(SceneNode& node, const Quat& end, float duration);  // world, shortest

  // Punches: a damped oscillation around the start value that ends where it started.
  // `vibrato` is the number of swings per second; `elasticity` (0..1) how far each swing goes
  // back past the start. Position and scale are local; rotation is in Euler degrees about the
  // node's own axes.
  static Tween punchPosition(SceneNode& node, const Vec3& punch, float duration, int vibrato = 10,
                             float elasticity = 1.0f);
  static Tween punchScale(SceneNode& node, const Vec3& punch, float duration, int vibrato = 10,
                          float elasticity = 1.0f);
  static Tween punchRotation(SceneNode& node, const Vec3& punchDegrees, float duration,
                             int vibrato = 10, float elasticity = 1.0f);

  static Sequence sequence(const TweenTarget& target = {});

  // By id or by target; each returns how many tweens it touched. Tweens inside a sequence are
  // reached through their sequence.
  static int complete(int id);
  static int completeTarget(const TweenTarget& target);
  static int rewind(int id);
  static int rewindTarget(const TweenTarget& target);
  static int kill(int id);
  static int killTarget(const TweenTarget& target);
  static int killAll();
  static bool isTweening(const TweenTarget& target);  // any live, unpaused tween
  static int liveCount();
};

}  // namespace platform
