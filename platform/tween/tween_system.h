// Slip Away. The engine side of tweens: the per-engine table of live tweens, advanced once a
// frame in the engine's tween phase. Game code uses tween.h; only the tween module uses this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/tween/tween.h"

namespace platform {

// How a tween reaches its value: take the start value, then write the value at a position.
class TweenDriver {
 public:
  virtual ~TweenDriver() = default;
  virtual void begin() = 0;
  // `p` is the position within one loop, 0..1, already turned round for the way back of a yoyo.
  virtual void apply(float p, Ease ease, float overshoot) = 0;
};

class TweenSystem final : public EngineSystem {
 public:
  explicit TweenSystem(Engine&) {}
  void tweenStep() override;

  enum class Kind { Value, Sequence };
  struct Item {
    float at = 0;       // [Units: s] place in the sequence's timeline
    TweenHandle child;  // a tween, or null for a callback
    std::function<void()> callback;
  };
  struct Entry {
    std::uint32_t generation = 1;
    bool live = false;
    Kind kind = Kind::Value;
    TweenTarget target;
    std::optional<int> id;
    float delay = 0, duration = 0;
    int loops = 1;  // -1: endless
    LoopMode loopMode = LoopMode::Restart;
    Ease ease = kDefaultEase;
    float overshoot = kDefaultOvershoot;
    bool realTime = false, paused = false, started = false;
    bool endReached = false;  // inside a sequence: its end was met in this pass
    float delayElapsed = 0;
    double position = 0;  // [Units: s] since it started, all loops
    int lastPass = -1;    // sequences: the last loop whose start callbacks ran
    TweenHandle parent;   // the sequence that drives it
    std::uint64_t createdStep = 0;
    std::unique_ptr<TweenDriver> driver;
    std::function<void()> onComplete;
    std::vector<Item> items;  // sequences
    float cursor = 0, lastStart = 0;
  };

  static Tween wrap(TweenSystem* system, TweenHandle h) { return Tween(system, h); }
  static Sequence wrapSequence(TweenSystem* system, TweenHandle h) { return Sequence(system, h); }
  TweenHandle create(Kind kind, std::unique_ptr<TweenDriver> driver, const TweenTarget& target,
                     float duration);
  Entry* find(TweenHandle handle);
  const Entry* find(TweenHandle handle) const;
  bool adopt(TweenHandle sequence, TweenHandle child, float at, bool asJoin);
  void kill(TweenHandle handle);
  void complete(TweenHandle handle);
  void rewind(TweenHandle handle);
  template <class Match>
  int forEachTopLevel(Match&& match, void (TweenSystem::*action)(TweenHandle)) {
    std::vector<TweenHandle> hits;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.live && !e.parent && match(e)) hits.push_back({i, e.generation});
    }
    int count = 0;
    for (TweenHandle h : hits)
      if (find(h)) {
        (this->*action)(h);
        ++count;
      }
    return count;
  }
  int liveCount() const;
  bool anyPlaying(const void* key) const;

 private:
  static double totalOf(const Entry& e);
  void advance(std::uint32_t index, float dt);
  void start(std::uint32_t index);
  // Moves a tween to `position` (seconds since it started, clamped to its total) and writes its
  // value; sequences run the callbacks passed on the way when `callbacks` is set.
  bool seek(TweenHandle handle, double position, bool callbacks);
  bool runSequenceCallbacks(TweenHandle handle, double from, double to);
  void release(std::uint32_t index);

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  // Top-level tweens in order of creation: each update runs them in that order, so of two
  // tweens writing one value in a frame the later one's value is what stays.
  std::vector<TweenHandle> order_;
  std::uint64_t step_ = 0;
};

}  // namespace platform
