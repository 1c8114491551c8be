// Slip Away. Callbacks run once after a delay, in scaled game time or in real time.
// Each call has an owner (a component's id); the scene layer drops an owner's calls when the
// component is disabled or destroyed. The engine runs due calls once per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// A generational handle; zero is null. A stale handle is a harmless no-op.
struct DelayedCallHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
};

class DelayedCalls {
 public:
  using OwnerId = std::uint64_t;

  // [Units: s] delay; runs on the first update at which the elapsed time reaches it.
  DelayedCallHandle add(OwnerId owner, float delay, bool realTime, std::function<void()> callback);
  void cancel(DelayedCallHandle handle);
  void cancelOwner(OwnerId owner);
  bool pending(DelayedCallHandle handle) const;
  // Advances by this frame's scaled and real time and runs every call that fell due, in the
  // order they fall due (earlier deadline first, then order of creation).
  void update(float scaledDelta, float realDelta);
  void clear();
  std::size_t size() const;

 private:
  struct Entry {
    std::uint32_t generation = 0;
    bool live = false;
    bool realTime = false;
    OwnerId owner = 0;
    double due = 0;
    std::uint64_t order = 0;
    std::function<void()> callback;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  double scaledNow_ = 0, realNow_ = 0;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace platform
