// Slip Away. Callbacks run once after a delay, in scaled game time or in real time.
// Each call has an owner (a component's id); the scene layer drops an owner's calls when the
// component is disabled or destroyed. The engine advances the clocks when a frame begins and
// runs due calls once per frame: a call made at time t with delay d runs in the first frame
// whose time is at least t + d, and never in the frame that made it.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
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

  // [Units: s] delay, measured from the time of the frame that makes the call.
  DelayedCallHandle add(OwnerId owner, float delay, bool realTime, std::function<void()> callback);
  void cancel(DelayedCallHandle handle);
  void cancelOwner(OwnerId owner);
  bool pending(DelayedCallHandle handle) const;
  // A frame begins: the clocks move on by its scaled and real time.
  void advance(float scaledDelta, float realDelta);
  // Runs every call made before this frame that has fallen due, in the order they fall due
  // (earlier deadline first, then order of creation).
  void runDue();
  void clear();
  std::size_t size() const;

 private:
  struct Entry {
    std::uint32_t generation = 0;
    bool live = false;
    bool realTime = false;
    OwnerId owner = 0;
    double due = 0;
    std::uint64_t frame = 0;  // the frame that made it
    std::uint64_t order = 0;
    std::function<void()> callback;
  };
  // Where a call falls due on its clock, kept in a heap per clock (earliest on top) so a frame
  // looks only at what is due. A cancelled call's place stays until it comes up (its
  // generation no longer matches), or until the heap is mostly such places.
  struct Deadline {
    double due;
    std::uint64_t order;
    DelayedCallHandle handle;
  };
  std::vector<Deadline>& deadlinesOf(bool realTime) { return realTime ? realDue_ : scaledDue_; }
  void takeDue(std::vector<Deadline>& heap, double now, std::vector<Deadline>& due);
  void compact(std::vector<Deadline>& heap);

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  std::vector<Deadline> scaledDue_, realDue_;
  std::vector<Deadline> due_, notYet_;  // runDue's lists, kept for their room
  // The live calls of each owner that has any: most components have none, and dropping their
  // calls at their disabling or destruction then looks at nothing.
  std::unordered_map<OwnerId, std::uint32_t> liveByOwner_;
  double scaledNow_ = 0, realNow_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace platform
