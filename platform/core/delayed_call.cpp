// Slip Away. Delayed calls kept in a slot array with generations.
#include "platform/core/delayed_call.h"

#include <algorithm>

namespace platform {
namespace {

// The heaps' order: the later deadline (then the later call) sinks.
template <class D>
bool later(const D& a, const D& b) {
  return a.due != b.due ? a.due > b.due : a.order > b.order;
}

}  // namespace

DelayedCallHandle DelayedCalls::add(OwnerId owner, float delay, bool realTime,
                                    std::function<void()> callback) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[index];
  e.generation = e.generation + 1 == 0 ? 1 : e.generation + 1;
  e.live = true;
  e.realTime = realTime;
  e.owner = owner;
  e.due = (realTime ? realNow_ : scaledNow_) + std::max(0.0f, delay);
  e.frame = frame_;
  e.order = nextOrder_++;
  e.callback = std::move(callback);
  ++liveByOwner_[owner];
  std::vector<Deadline>& heap = deadlinesOf(realTime);
  if (heap.size() >= 64 && heap.size() > 2 * (entries_.size() - free_.size())) compact(heap);
  heap.push_back({e.due, e.order, {index, e.generation}});
  std::push_heap(heap.begin(), heap.end(), later<Deadline>);
  return {index, e.generation};
}

bool DelayedCalls::pending(DelayedCallHandle h) const {
  return h.generation != 0 && h.index < entries_.size() && entries_[h.index].live &&
         entries_[h.index].generation == h.generation;
}

void DelayedCalls::cancel(DelayedCallHandle h) {
  if (!pending(h)) return;
  Entry& e = entries_[h.index];
  e.live = false;
  e.callback = nullptr;
  free_.push_back(h.index);
  if (auto it = liveByOwner_.find(e.owner); it != liveByOwner_.end() && --it->second == 0) liveByOwner_.erase(it);
}

void DelayedCalls::cancelOwner(OwnerId owner) {
  auto it = liveByOwner_.find(owner);
  if (it == liveByOwner_.end()) return;
  std::uint32_t left = it->second;
  for (std::uint32_t i = 0; i < entries_.size() && left > 0; ++i) {
    if (entries_[i].live && entries_[i].owner == owner) {
      cancel({i, entries_[i].generation});
      --left;
    }
  }
}

void DelayedCalls::advance(float scaledDelta, float realDelta) {
  scaledNow_ += scaledDelta;
  realNow_ += realDelta;
  ++frame_;
}

// Takes off the heap every live call that has fallen due by `now`, except those made in this
// frame, which go back.
void DelayedCalls::takeDue(std::vector<Deadline>& heap, double now, std::vector<Deadline>& due) {
  notYet_.clear();
  while (!heap.empty() && heap.front().due <= now) {
    std::pop_heap(heap.begin(), heap.end(), later<Deadline>);
    const Deadline d = heap.back();
    heap.pop_back();
    if (!pending(d.handle)) continue;  // cancelled (its slot may hold another call by now)
    (entries_[d.handle.index].frame == frame_ ? notYet_ : due).push_back(d);
  }
  for (const Deadline& d : notYet_) {
    heap.push_back(d);
    std::push_heap(heap.begin(), heap.end(), later<Deadline>);
  }
}

// Drops the places of calls no longer pending.
void DelayedCalls::compact(std::vector<Deadline>& heap) {
  std::erase_if(heap, [this](const Deadline& d) { return !pending(d.handle); });
  std::make_heap(heap.begin(), heap.end(), later<Deadline>);
}

void DelayedCalls::runDue() {
  // Float frame times add up to a hair under a round delay; a microsecond is no one's frame.
  constexpr double kSlack = 1e-6;
  std::vector<Deadline> due;
  due.swap(due_);  // borrowed, so its room is kept from frame to frame
  due.clear();
  takeDue(scaledDue_, scaledNow_ + kSlack, due);
  takeDue(realDue_, realNow_ + kSlack, due);
  std::sort(due.begin(), due.end(), [](const Deadline& a, const Deadline& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (const Deadline& d : due) {
    // A callback run earlier in this pass may have cancelled this one.
    if (!pending(d.handle)) continue;
    auto callback = std::move(entries_[d.handle.index].callback);
    cancel(d.handle);
    callback();
  }
  due.clear();
  due_.swap(due);
}

void DelayedCalls::clear() {
  entries_.clear();
  free_.clear();
  liveByOwner_.clear();
  scaledDue_.clear();
  realDue_.clear();
}

std::size_t DelayedCalls::size() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                [](const Entry& e) { return e.live; }));
}

}  // namespace platform
