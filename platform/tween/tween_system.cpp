// Slip Away. The tween table and its update: delays, loops, sequences, completion.
#include "platform/tween/tween_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/time.h"

namespace platform {
namespace {
// Keeps tweens in reusable slots reached through generational handles and moves them forward once
// per step. tweenStep hands each top-level tween its frame time, advance uses up the delay, and
// seek turns the new position into a driver write or, for a sequence, into callbacks and a
// recursive seek of its children. Drivers and callbacks may run game code that kills or creates
// tweens, so an entry is looked up again by handle after such calls. The infinite total of endless
// tweens means they never count as done.
constexpr double kEndless = std::numeric_limits<double>::infinity();
// A frame can pass many loops of a very short tween; sequences run the callbacks of at most
// this many of them in one update.
constexpr int kMaxPassesPerUpdate = 64;

// The loop index and the position within it (0..1, turned round on the way back of a yoyo) of
// an absolute position.
float passPosition(const TweenSystem::Entry& e, double position, double total) {
  const bool finite = e.loops > 0;
  // The exact end is handled apart, because dividing there would give the start of a loop that
  // does not exist: duration 2, 3 loops, position 6 gives pass 3, fraction 0. The last loop's
  // index decides instead, so a yoyo of 2 loops ends at 0 and one of 3 at 1.
  if (e.duration <= 0 || (finite && position >= total)) {
    const int last = finite ? e.loops - 1 : 0;
    const bool back = e.loopMode == LoopMode::Yoyo && (last & 1);
    return back ? 0.0f : 1.0f;
  }
  // With duration 2, position 3.5 is pass 1 at 0.75; a yoyo is on its way back there and gets
  // 0.25.
  const double pass = std::floor(position / e.duration);
  const float p = static_cast<float>((position - pass * e.duration) / e.duration);
  const bool back = e.loopMode == LoopMode::Yoyo && (static_cast<long long>(pass) & 1);
  return back ? 1.0f - p : p;
}
}  // namespace

double TweenSystem::totalOf(const Entry& e) {
  if (e.loops < 0) return kEndless;
  return static_cast<double>(e.duration) * e.loops;
}

// The generation outlives the reset of a reused slot, so handles to its former tween stay stale. A
// negative duration becomes 0.
TweenHandle TweenSystem::create(Kind kind, std::unique_ptr<TweenDriver> driver,
                                const TweenTarget& target, float duration) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[index];
  const std::uint32_t generation = e.generation;
  e = Entry{};
  e.generation = generation;
  e.live = true;
  e.kind = kind;
  e.target = target;
  e.duration = std::max(0.0f, duration);
  e.driver = std::move(driver);
  e.createdStep = step_;
  order_.push_back({index, generation});
  return {index, generation};
}

TweenSystem::Entry* TweenSystem::find(TweenHandle h) {
  if (!h || h.index >= entries_.size()) return nullptr;
  Entry& e = entries_[h.index];
  return e.live && e.generation == h.generation ? &e : nullptr;
}

const TweenSystem::Entry* TweenSystem::find(TweenHandle h) const {
  return const_cast<TweenSystem*>(this)->find(h);
}

// Marks the slot dead before anything else, so a repeated call returns early. Generation 0 is
// skipped on wrap because it means a null handle. Releasing a sequence releases its children too.
// The handle left in order_ is swept out by tweenStep.
void TweenSystem::release(std::uint32_t index) {
  Entry& e = entries_[index];
  if (!e.live) return;
  e.live = false;
  if (++e.generation == 0) e.generation = 1;
  std::vector<Item> items = std::move(e.items);
  e.items.clear();
  e.driver.reset();
  e.onComplete = nullptr;
  free_.push_back(index);
  for (Item& item : items)
    if (find(item.child)) release(item.child.index);
}

// Moves the child's delay into its place on the timeline: at 1 with delay 0.5, duration 2 and 2
// loops, it starts at 1.5 and ends at 5.5. A join leaves the cursor and lastStart alone but can
// still lengthen the sequence.
bool TweenSystem::adopt(TweenHandle seq, TweenHandle child, float at, bool asJoin) {
  Entry* c = find(child);
  Entry* s = find(seq);
  if (!s || !c) return false;
  if (c->parent || c->started || child == seq) {
    Log::warning("a tween can join one sequence only, before it has started");
    return false;
  }
  // An infinite total would make the sequence's own duration infinite.
  if (c->loops < 0) {
    Log::warning("an endless tween cannot join a sequence; it plays once there");
    c->loops = 1;
  }
  c->parent = seq;
  const float place = std::max(0.0f, at) + c->delay;
  c->delay = 0;
  const float end = place + static_cast<float>(totalOf(*c));
  s = find(seq);
  s->items.push_back({place, child, nullptr});
  if (!asJoin) {
    s->lastStart = place;
    s->cursor = std::max(s->cursor, end);
  }
  s->duration = std::max(s->duration, end);
  return true;
}

void TweenSystem::start(std::uint32_t index) {
  Entry& e = entries_[index];
  e.started = true;
  if (e.driver) e.driver->begin();
}

void TweenSystem::tweenStep() {
  // Raised before the loop, so tweens created earlier in the frame move now, while those created
  // during the loop carry the current step and are skipped.
  ++step_;
  const float scaled = Time::deltaTime();
  const float real = Time::unscaledDeltaTime();
  // Tweens started by callbacks of this update wait for the next one.
  const std::size_t count = order_.size();
  for (std::size_t k = 0; k < count; ++k) {
    const Entry* e = find(order_[k]);
    if (!e || e->parent || e->paused || e->createdStep == step_) continue;
    advance(order_[k].index, e->realTime ? real : scaled);
  }
  // Done after the loop so that indices into order_ hold while tweens run. Adopted children leave
  // the list because their sequence drives them.
  std::erase_if(order_, [this](TweenHandle h) {
    const Entry* e = find(h);
    return !e || e->parent;
  });
}

void TweenSystem::advance(std::uint32_t index, float dt) {
  const TweenHandle h{index, entries_[index].generation};
  Entry* e = &entries_[index];
  if (e->target.expired()) return release(index);
  if (!e->started) {
    e->delayElapsed += dt;
    if (e->delayElapsed < e->delay) return;
    // Time beyond the delay is kept: delay 1, elapsed 1.05 leaves 0.05 to play in this same
    // update.
    dt = e->delayElapsed - e->delay;
    start(index);
    if (!(e = find(h))) return;
  }
  const double total = totalOf(*e);
  double next = e->position + dt;
  const bool done = next >= total;
  if (done) next = total;
  if (!seek(h, next, true)) return;
  if (!done) return;
  e = find(h);
  // The callback is taken out and the tween released first, so the callback already sees it as
  // ended and may start new tweens.
  std::function<void()> callback = std::move(e->onComplete);
  release(index);
  if (callback) callback();
}

// Places a tween at an absolute position across all its loops, starting it if needed, which lets
// complete() work during a delay. Returns false when the tween is gone, and callers must then stop
// using it.
bool TweenSystem::seek(TweenHandle h, double position, bool callbacks) {
  Entry* e = find(h);
  if (!e) return false;
  if (e->target.expired()) {
    release(h.index);
    return false;
  }
  const double total = totalOf(*e);
  position = std::clamp(position, 0.0, total);
  if (!e->started) {
    start(h.index);
    if (!(e = find(h))) return false;
  }
  if (e->kind == Kind::Value) {
    e->position = position;
    if (e->driver) e->driver->apply(passPosition(*e, position, total), e->ease, e->overshoot);
    return find(h) != nullptr;
  }
  // A sequence: callbacks on the way, then every child to its place in the timeline.
  if (callbacks && !runSequenceCallbacks(h, e->position, position)) return false;
  if (!(e = find(h))) return false;
  e->position = position;
  const float local = passPosition(*e, position, total) * e->duration;
  const std::size_t itemCount = e->items.size();
  for (std::size_t i = 0; i < itemCount; ++i) {
    e = find(h);
    if (!e) return false;
    const Item item = {e->items[i].at, e->items[i].child, nullptr};
    Entry* c = find(item.child);
    if (!c) continue;
    // A child not yet reached is left alone, so it takes its start value only when the timeline
    // gets there. Once started, it is still sought before its place, which puts it back at
    // position 0 when the sequence loops.
    if (!c->started && local < item.at) continue;
    const double childTotal = totalOf(*c);
    const double childPos = std::clamp(static_cast<double>(local - item.at), 0.0, childTotal);
    const bool reached = childPos >= childTotal;
    // Fires completion on arrival only, not on each update spent past the end; moving back below
    // the end arms it again.
    const bool justEnded = reached && !c->endReached;
    c->endReached = reached;
    if (!seek(item.child, childPos, callbacks)) continue;
    if (callbacks && justEnded) {
      c = find(item.child);
      if (c && c->onComplete) {
        auto callback = c->onComplete;  // a child may end again in a later loop
        callback();
      }
    }
  }
  return find(h) != nullptr;
}

bool TweenSystem::runSequenceCallbacks(TweenHandle h, double from, double to) {
  Entry* e = find(h);
  const float d = e->duration;
  const double total = totalOf(*e);
  auto runAt = [&](auto&& due) {
    // Callbacks due in this stretch, in timeline order (reversed on the way back of a yoyo).
    std::vector<std::pair<float, std::size_t>> list;
    for (std::size_t i = 0; i < e->items.size(); ++i)
      if (!e->items[i].child && due(e->items[i].at)) list.push_back({e->items[i].at, i});
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return list;
  };
  // A sequence without length runs its callbacks together, once; lastPass records that until a
  // rewind.
  if (d <= 0) {
    if (e->lastPass >= 0) return true;
    e->lastPass = 0;
    for (auto& [at, i] : runAt([](float) { return true; })) {
      if (!(e = find(h))) return false;
      auto callback = e->items[i].callback;
      if (callback) callback();
    }
    return find(h) != nullptr;
  }
  const long long first = static_cast<long long>(std::floor(from / d));
  long long last = static_cast<long long>(std::floor(to / d));
  // At the very end the division gives one pass too many: length 2, 3 loops, position 6 gives 3,
  // while the last pass is 2.
  if (e->loops > 0 && to >= total) last = e->loops - 1;
  for (long long k = std::max(first, last - kMaxPassesPerUpdate); k <= last; ++k) {
    if (!(e = find(h))) return false;
    // Bounds of the stretch inside pass k, measured in the direction of travel. With length 2,
    // going from 1.5 to 2.5 covers 1.5 to 2 in pass 0 and 0 to 0.5 in pass 1.
    const double a = std::max(from, static_cast<double>(k) * d) - static_cast<double>(k) * d;
    const double b = std::min(to, static_cast<double>(k + 1) * d) - static_cast<double>(k) * d;
    const bool back = e->loopMode == LoopMode::Yoyo && (k & 1);
    const bool entering = k > e->lastPass;
    if (entering) e->lastPass = static_cast<int>(std::min<long long>(k, 1 << 30));
    auto list = runAt([&](float at) {
      const double c = back ? d - at : at;
      // The stretch excludes its start and includes its end, so a callback on the border of two
      // updates runs once. One at the very start of a pass would be missed by that, hence the
      // entering case.
      return (c > a && c <= b) || (entering && a == 0 && c == 0);
    });
    if (back) std::reverse(list.begin(), list.end());
    for (auto& [at, i] : list) {
      if (!(e = find(h))) return false;
      auto callback = e->items[i].callback;
      if (callback) callback();
    }
  }
  return find(h) != nullptr;
}

void TweenSystem::kill(TweenHandle h) {
  if (find(h)) release(h.index);
}

// Seeks without callbacks, then kills; a yoyo with an even loop count therefore ends on its start
// value.
void TweenSystem::complete(TweenHandle h) {
  Entry* e = find(h);
  if (!e || e->loops < 0) return;
  seek(h, totalOf(*e), false);
  kill(h);
}

void TweenSystem::rewind(TweenHandle h) {
  Entry* e = find(h);
  if (!e) return;
  if (e->started) {
    // Children first in reverse order, so that of two children on one value the earliest
    // start value is the one left.
    for (std::size_t i = e->items.size(); i-- > 0;) {
      e = find(h);
      if (!e) return;
      const TweenHandle child = e->items[i].child;
      if (find(child)) rewind(child);
    }
    if (!(e = find(h))) return;
    if (e->kind == Kind::Value && e->driver)
      e->driver->apply(passPosition(*e, 0, totalOf(*e)), e->ease, e->overshoot);
  }
  if (!(e = find(h))) return;
  // Clearing this makes the next play take a fresh start value, and lastPass at -1 lets callbacks
  // at time 0 run again. Only a top-level tween is paused, since children follow their sequence.
  e->started = false;
  e->endReached = false;
  e->position = 0;
  e->delayElapsed = 0;
  e->lastPass = -1;
  e->paused = !e->parent;
}

int TweenSystem::liveCount() const {
  int n = 0;
  for (const Entry& e : entries_) n += e.live && !e.parent;
  return n;
}

// Tweens still in their delay count as playing; children do not, so a sequence is found by its own
// target alone.
bool TweenSystem::anyPlaying(const void* key) const {
  for (const Entry& e : entries_)
    if (e.live && !e.parent && !e.paused && e.target.key == key) return true;
  return false;
}

}  // namespace platform
