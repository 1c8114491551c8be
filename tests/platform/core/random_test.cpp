// Slip Away tests. The shared generator: ranges, saved state, reproducibility.
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Seed 5 is fixed, so the draws and the outcome are the same on every run.
TEST(Random, RangesKeepTheirEnds) {
  platform::RandomGenerator g(5);
  std::set<int> ints;
  // Starts inverted, so the first value drawn replaces both, and the two then close in on the ends
  // of 0 to 1.
  float lo = 1, hi = 0;
  for (int i = 0; i < 5000; ++i) {
    int v = g.range(1, 4);  // half-open
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 4);
    ints.insert(v);
    float f = g.range(2.0f, 3.0f);  // closed
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 3.0f);
    float u = g.value();
    lo = std::min(lo, u);
    hi = std::max(hi, u);
  }
  // 5000 draws over three values leave practically no chance of missing one, so a gap in the set
  // means an end is wrong.
  EXPECT_EQ(ints, (std::set<int>{1, 2, 3}));
  EXPECT_LT(lo, 0.01f);
  EXPECT_GT(hi, 0.99f);
  EXPECT_EQ(g.range(7, 7), 7);  // empty range: its start
  EXPECT_EQ(g.range(7, 3), 7);
  EXPECT_NEAR(glm::length(g.onUnitSphere()), 1.0f, 1e-5f);
}

TEST(Random, StateSavesAndRestoresTheSequence) {
  platform::Random::initState(42);
  auto saved = platform::Random::state();
  std::vector<int> first;
  // The range is about a thousand million wide, so ten equal draws in a row can only mean that the
  // sequence itself came back.
  for (int i = 0; i < 10; ++i) first.push_back(platform::Random::range(0, 1 << 30));
  platform::Random::setState(saved);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(platform::Random::range(0, 1 << 30), first[i]);
  platform::Random::initState(42);
  EXPECT_EQ(platform::Random::range(0, 1 << 30), first[0]);
  platform::Random::initState(43);
  EXPECT_NE(platform::Random::range(0, 1 << 30), first[0]);
}

}  // namespace
