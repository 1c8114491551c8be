// Slip Away tests. Touches from raw finger events: phases, position change and delta time since
// the touch last changed, the primary pointer.
#include "platform/input/input.h"

#include <gtest/gtest.h>

namespace {

using platform::TouchPhase;
using platform::Vec2;

std::vector<platform::Touch> frame(platform::TouchTracker& t) {
  platform::InputFrame f;
  t.emit(f);
  return f.touches;
}

TEST(TouchTracker, PhasesDeltasAndDeltaTimes) {
  platform::TouchTracker t;
  t.down(7, {100, 200}, 1.0f);
  auto f = frame(t);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].phase, TouchPhase::Began);
  EXPECT_EQ(f[0].deltaPosition, Vec2(0));

  f = frame(t);  // nothing happened: stationary, no change
  EXPECT_EQ(f[0].phase, TouchPhase::Stationary);

  t.move(7, {110, 200}, 1.5f);
  t.move(7, {130, 205}, 1.52f);  // two moves in one frame add up
  f = frame(t);
  EXPECT_EQ(f[0].phase, TouchPhase::Moved);
  EXPECT_EQ(f[0].deltaPosition, Vec2(30, 5));
  EXPECT_NEAR(f[0].deltaTime, 0.5f, 1e-6f);  // since it last changed, at 1.0

  t.move(7, {140, 205}, 1.6f);
  f = frame(t);
  EXPECT_EQ(f[0].deltaPosition, Vec2(10, 0));
  EXPECT_NEAR(f[0].deltaTime, 0.1f, 1e-6f);

  t.up(7, {140, 205}, 1.7f);
  f = frame(t);
  EXPECT_EQ(f[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(frame(t).empty());  // gone after its last frame
}

TEST(TouchTracker, SecondFingerAndUnknownIds) {
  platform::TouchTracker t;
  t.down(1, {0, 0}, 0);
  t.down(2, {50, 50}, 0);
  t.move(3, {9, 9}, 0.1f);  // never went down: ignored
  auto f = frame(t);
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
