// Slip Away tests. Delayed calls: scaled and real clocks, order, owners, stale handles.
#include "platform/core/delayed_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One frame of the engine as the delayed calls see it.
void frame(platform::DelayedCalls& calls, float scaled, float real) {
  calls.advance(scaled, real);
  calls.runDue();
}

TEST(DelayedCalls, RunInDeadlineOrderOnTheirOwnClock) {
  platform::DelayedCalls calls;
  std::vector<std::string> ran;
  calls.add(1, 0.3f, false, [&] { ran.push_back("scaled 0.3"); });
  calls.add(1, 0.1f, true, [&] { ran.push_back("real 0.1"); });
  calls.add(2, 0.1f, false, [&] { ran.push_back("scaled 0.1"); });
  calls.add(2, 0.0f, false, [&] { ran.push_back("now"); });
  frame(calls, 0, 0.2f);  // paused game, real time goes on
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "real 0.1"}));
  frame(calls, 0.5f, 0.5f);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "real 0.1", "scaled 0.1", "scaled 0.3"}));
  EXPECT_EQ(calls.size(), 0u);
}

// A call made during a frame (after its clocks moved on) measures from that frame's time and
// never runs in it, even with no delay; so does one made by a call that is running.
TEST(DelayedCalls, CallsMadeInAFrameWaitForALaterOne) {
  platform::DelayedCalls calls;
  std::vector<std::string> ran;
  const float f = 1.0f / 60;
  calls.advance(f, f);  // frame 1 begins; a step makes three calls
  calls.add(1, 0, false, [&] { ran.push_back("no delay"); });
  calls.add(1, f, false, [&] {
    ran.push_back("one frame");
    calls.add(1, 0, false, [&] { ran.push_back("made by a call"); });
  });
  calls.add(1, 1.0f, false, [&] { ran.push_back("one second"); });
  calls.runDue();
  EXPECT_TRUE(ran.empty());
  frame(calls, f, f);  // frame 2
  EXPECT_EQ(ran, (std::vector<std::string>{"no delay", "one frame"}));
  frame(calls, f, f);
  EXPECT_EQ(ran.back(), "made by a call");
  int frames = 3;
  while (ran.back() != "one second" && frames < 100) {
    frame(calls, f, f);
    ++frames;
  }
  EXPECT_EQ(frames, 61) << "one second after frame 1";
}

TEST(DelayedCalls, OwnersAndHandlesCancel) {
  platform::DelayedCalls calls;
  int ran = 0;
  auto a = calls.add(1, 0.1f, false, [&] { ran += 1; });
  calls.add(1, 0.1f, false, [&] { ran += 10; });
  calls.add(2, 0.1f, false, [&] { ran += 100; });
  calls.cancel(a);
  calls.cancel(a);  // stale: harmless
  calls.cancelOwner(2);
  // A call that cancels a later one in the same pass stops it.
  platform::DelayedCallHandle later;
  calls.add(3, 0.05f, false, [&] { calls.cancel(later); });
  later = calls.add(3, 0.06f, false, [&] { ran += 1000; });
  frame(calls, 0.2f, 0.2f);
  EXPECT_EQ(ran, 10);
  auto reused = calls.add(1, 0.1f, false, [] {});
  EXPECT_FALSE(calls.pending(a));  // the slot may be reused, the old handle stays dead
  EXPECT_TRUE(calls.pending(reused));
  // An owner's calls are all dropped however they came and went before: run, cancelled, reused.
  auto more = calls.add(1, 0.1f, true, [&] { ran += 5; });
  calls.add(3, 0.1f, false, [&] { ran += 7; });
  calls.cancelOwner(1);
  EXPECT_FALSE(calls.pending(reused));
  EXPECT_FALSE(calls.pending(more));
  calls.cancelOwner(1);  // none left: harmless
  frame(calls, 0.2f, 0.2f);
  EXPECT_EQ(ran, 17);
  EXPECT_EQ(calls.size(), 0u);
}

// A slot freed by a cancel and taken by a later call runs that call at its own deadline, once,
// however many cancelled calls came and went before it (their deadlines are dropped on the way).
TEST(DelayedCalls, ACancelledCallsSlotRunsItsNewCallAtTheNewDeadline) {
  platform::DelayedCalls calls;
  std::vector<int> ran;
  for (int round = 0; round < 50; ++round)
    for (int i = 0; i < 10; ++i) calls.cancel(calls.add(1, 0.1f * static_cast<float>(i), false, [] {}));
  calls.cancel(calls.add(1, 0.1f, false, [&] { ran.push_back(-1); }));
  calls.add(1, 0.5f, false, [&] { ran.push_back(5); });
  calls.add(1, 0.05f, false, [&] { ran.push_back(0); });
  frame(calls, 0.2f, 0.2f);
  EXPECT_EQ(ran, (std::vector<int>{0}));
  frame(calls, 0.2f, 0.2f);
  frame(calls, 0.2f, 0.2f);
  frame(calls, 0.2f, 0.2f);
  EXPECT_EQ(ran, (std::vector<int>{0, 5}));
  EXPECT_EQ(calls.size(), 0u);
}

}  // namespace
