// Slip Away tests. The running camera keeps the runner in the middle of a portrait screen over
// the whole track of the real levels: with the runner held on the centre line, at either edge of
// the steering strip, and swept from edge to edge as fast as it can run sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/runner/level_run.h"

namespace {

using level_run::kStripHalf;

struct Hold {
  int level;
  float lateral;    // [Units: wu] to the right of the centre line
  float sweep = 0;  // [Units: wu/s] > 0: from edge to edge and back at this sideways speed
};

void PrintTo(const Hold& h, std::ostream* os) {
  *os << "level " << h.level << " lateral " << h.lateral << " sweep " << h.sweep;
}

float heldAt(const Hold& h, float time) {
  if (h.sweep <= 0) return h.lateral;
  const float period = 4 * kStripHalf / h.sweep;  // there and back
  const float phase = std::fmod(time, period) / period;
  return kStripHalf * (phase < 0.5f ? 4 * phase - 1 : 3 - 4 * phase);
}

class RunnerOnScreen : public testing::TestWithParam<Hold> {};

TEST_P(RunnerOnScreen, StaysInTheMiddleSeventyPercentOfTheWidth) {
  const Hold hold = GetParam();
  level_run::LevelRun run(hold.level);
  run.start();
  float lo = 1, hi = 0;
  double loAt = 0, hiAt = 0;
  for (int frame = 0; frame < 60 * 80 && run.percent() < 0.995; ++frame) {
    run.frame(heldAt(hold, static_cast<float>(frame) * testing_support::kFrame));
    if (frame < 60) continue;  // the blend from the start view
    ASSERT_FALSE(run.runner()->IsDead) << "at " << run.percent();
    const platform::Vec3 s = run.runnerOnScreen();
    ASSERT_GT(s.z, 0) << "in front of the camera at " << run.percent();
    if (s.x < lo) lo = s.x, loAt = run.percent();
    if (s.x > hi) hi = s.x, hiAt = run.percent();
  }
  std::printf("level %d lateral %.2f sweep %.1f: x from %.3f (at %.3f) to %.3f (at %.3f)\n",
              hold.level, hold.lateral, hold.sweep, lo, loAt, hi, hiAt);
  EXPECT_GT(run.percent(), 0.99) << "the runner reached the end of the track";
  EXPECT_GE(lo, 0.15f) << "nearest the left edge at " << loAt << " of the track";
  EXPECT_LE(hi, 0.85f) << "nearest the right edge at " << hiAt << " of the track";
}

INSTANTIATE_TEST_SUITE_P(Levels, RunnerOnScreen,
                         testing::Values(Hold{1, -kStripHalf}, Hold{1, 0}, Hold{1, kStripHalf},
                                         Hold{1, 0, 8}, Hold{2, -kStripHalf}, Hold{2, 0},
                                         Hold{2, kStripHalf}, Hold{2, 0, 8}, Hold{3, -kStripHalf},
                                         Hold{3, 0}, Hold{3, kStripHalf}, Hold{3, 0, 8}));

}  // namespace
