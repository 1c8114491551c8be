// Slip Away tests. Touches from raw finger events: phases, the position change and delta time
// since the previous frame that reported the touch, the lift frame, the primary pointer.
#include "platform/input/input.h"

#include <gtest/gtest.h>

namespace {

using platform::TouchPhase;
using platform::Vec2;

std::vector<platform::Touch> frame(platform::TouchTracker& t, float time) {
  platform::InputFrame f;
  t.emit(f, time);
  return f.touches;
}

TEST(TouchTracker, PhasesDeltasAndDeltaTimes) {
  platform::TouchTracker t;
  t.down(7, {100, 200}, 1.0f);
  auto f = frame(t, 1.0f);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].phase, TouchPhase::Began);
  EXPECT_EQ(f[0].deltaPosition, Vec2(0));
  EXPECT_EQ(f[0].deltaTime, 0.0f);

  f = frame(t, 1.25f);  // nothing happened: stationary, no change
  EXPECT_EQ(f[0].phase, TouchPhase::Stationary);
  EXPECT_EQ(f[0].deltaPosition, Vec2(0));
  EXPECT_NEAR(f[0].deltaTime, 0.25f, 1e-6f);

  t.move(7, {110, 200}, 1.5f);
  t.move(7, {130, 205}, 1.52f);  // two moves in one frame add up
  f = frame(t, 1.5f);
  EXPECT_EQ(f[0].phase, TouchPhase::Moved);
  EXPECT_EQ(f[0].deltaPosition, Vec2(30, 5));
  // Since the previous frame reported it (the resting frame at 1.25), not since it began.
  EXPECT_NEAR(f[0].deltaTime, 0.25f, 1e-6f);

  t.move(7, {140, 205}, 1.6f);
  f = frame(t, 1.6f);
  EXPECT_EQ(f[0].deltaPosition, Vec2(10, 0));
  EXPECT_NEAR(f[0].deltaTime, 0.1f, 1e-6f);

  // Lifted where it was: the lift frame reports no change, not the previous frame's again.
  t.up(7, {140, 205}, 1.7f);
  f = frame(t, 1.7f);
  EXPECT_EQ(f[0].phase, TouchPhase::Ended);
  EXPECT_EQ(f[0].deltaPosition, Vec2(0));
  EXPECT_NEAR(f[0].deltaTime, 0.1f, 1e-6f);
  EXPECT_TRUE(frame(t, 1.8f).empty());  // gone after its last frame
}

TEST(TouchTracker, ALiftThatMovesKeepsItsLastMoveAndACancelStopsStill) {
  platform::TouchTracker t;
  t.down(1, {0, 0}, 0);
  frame(t, 0);
  t.move(1, {20, 0}, 0.1f);
  frame(t, 0.1f);
  t.up(1, {35, 0}, 0.2f);  // a flick off the glass: the last 15 px still count
  auto f = frame(t, 0.2f);
  EXPECT_EQ(f[0].phase, TouchPhase::Ended);
  EXPECT_EQ(f[0].deltaPosition, Vec2(15, 0));

  t.down(2, {0, 0}, 1);
  frame(t, 1);
  t.move(2, {50, 0}, 1.1f);
  frame(t, 1.1f);
  t.cancel(2, 1.2f);
  f = frame(t, 1.2f);
  EXPECT_EQ(f[0].phase, TouchPhase::Canceled);
  EXPECT_EQ(f[0].deltaPosition, Vec2(0));
}

TEST(TouchTracker, SecondFingerAndUnknownIds) {
  platform::TouchTracker t;
  t.down(1, {0, 0}, 0);
  t.down(2, {50, 50}, 0);
  t.move(3, {9, 9}, 0.1f);  // never went down: ignored
  auto f = frame(t, 0.1f);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].id, 1);
  EXPECT_EQ(f[1].id, 2);
}

TEST(Input, ScriptedSourceFeedsKeysTouchesAndThePointer) {
  platform::Input::reset();
  auto script = std::make_shared<platform::ScriptedInput>();
  platform::Input::setSource(script);
  script->pressKey(platform::Key::R);
  script->touchDown(0, {10, 20});
  platform::Input::poll(0.0f);
  EXPECT_TRUE(platform::Input::keyDown(platform::Key::R));
  EXPECT_FALSE(platform::Input::keyDown(platform::Key::T));
  EXPECT_TRUE(platform::Input::pointerWentDown());
  EXPECT_TRUE(platform::Input::pointerHeld());
  EXPECT_EQ(platform::Input::pointerPosition(), Vec2(10, 20));
  platform::Input::poll(0.1f);
  EXPECT_FALSE(platform::Input::keyDown(platform::Key::R));  // only the frame it went down
  EXPECT_FALSE(platform::Input::pointerWentDown());
  EXPECT_TRUE(platform::Input::pointerHeld());
  script->touchUp(0, {10, 20});
  platform::Input::poll(0.2f);
  EXPECT_TRUE(platform::Input::pointerWentUp());
  EXPECT_FALSE(platform::Input::pointerHeld());
  EXPECT_EQ(platform::Input::touch(5).id, 0);  // out of range reads a harmless empty touch
  platform::Input::reset();
}

}  // namespace
