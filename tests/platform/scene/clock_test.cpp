// Slip Away tests. The engine's clocks over long play: an hour of 1/60 s frames adds up to an
// hour (a float clock was 2.8 s short), and the time since a scene load stays exact late on.
#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "tests/support/engine_fixture.h"

namespace scene_test {
namespace {

using platform::Time;

class Clocks : public testing_support::EngineTest {};

TEST_F(Clocks, AnHourOfFramesIsAnHourOnEveryClock) {
  constexpr long kFrames = 216000;  // an hour at 60 frames a second
  for (long i = 0; i < kFrames; ++i) engine().frame(1.0f / 60.0f);
  EXPECT_EQ(Time::frameCount(), kFrames);
  EXPECT_NEAR(Time::timeExact(), 3600.0, 1e-3);
  EXPECT_NEAR(Time::realTimeExact(), 3600.0, 1e-3);
  EXPECT_NEAR(Time::time(), 3600.0f, 1e-3f);
  EXPECT_NEAR(Time::realTime(), 3600.0f, 1e-3f);
  // The physics steps kept pace: 50 a second.
  EXPECT_NEAR(static_cast<double>(Time::fixedStepCount()), 180000.0, 1.0);
}

TEST_F(Clocks, TimeSinceASceneLoadIsExactAfterHoursOfPlay) {
  Time::state().time = 36000.0;  // ten hours in, a scene loads
  Time::state().sceneLoadTime = Time::state().time;
  for (int i = 0; i < 90; ++i) engine().frame(1.0f / 60.0f);
  EXPECT_NEAR(Time::timeSinceSceneLoad(), 1.5f, 1e-4f);
  // Scaled time stops with the scale; real time goes on.
  Time::setTimeScale(0);
  const double before = Time::timeExact(), realBefore = Time::realTimeExact();
  for (int i = 0; i < 60; ++i) engine().frame(1.0f / 60.0f);
  EXPECT_EQ(Time::timeExact(), before);
  EXPECT_NEAR(Time::realTimeExact() - realBefore, 1.0, 1e-5);
  Time::setTimeScale(1);
}

}  // namespace
}  // namespace scene_test
