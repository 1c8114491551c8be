// Slip Away. Delayed calls kept in a slot array with generations.
#include "platform/core/delayed_call.h"

#include <algorithm>

namespace platform {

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

void DelayedCalls::runDue() {
  // Float frame times add up to a hair under a round delay; a microsecond is no one's frame.
  constexpr double kSlack = 1e-6;
  struct Due {
    double due;
    std::uint64_t order;
    DelayedCallHandle handle;
  };
  std::vector<Due> due;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.live && e.frame != frame_ && e.due <= (e.realTime ? realNow_ : scaledNow_) + kSlack) {
      due.push_back({e.due, e.order, {i, e.generation}});
    }
  }
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (const Due& d : due) {
    // A callback run earlier in this pass may have cancelled this one.
    if (!pending(d.handle)) continue;
    auto callback = std::move(entries_[d.handle.index].callback);
    cancel(d.handle);
    callback();
  }
}

void DelayedCalls::clear() {
  entries_.clear();
  free_.clear();
  liveByOwner_.clear();
}

std::size_t DelayedCalls::size() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                [](const Entry& e) { return e.live; }));
}

}  // namespace platform
