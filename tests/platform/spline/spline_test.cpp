// Slip Away tests. Splines: even sampling, tangents, closed curves, and the fast projection
// against a full search.
#include "platform/spline/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/scene/scene_node.h"
#include "platform/spline/register.h"
#include "tests/support/engine_fixture.h"

namespace spline_test {
namespace {

using namespace platform;

// A winding track of about 700 units with hills.
std::vector<Vec3> windingTrack() {
  // Thirty points 25 apart in z, from 0 to 725, swinging up to 30 sideways and 4 up or down.
  std::vector<Vec3> points;
  for (int i = 0; i < 30; ++i) {
    const float z = i * 25.0f;
    points.push_back({std::sin(i * 0.7f) * 30.0f, std::sin(i * 0.3f) * 4.0f, z});
  }
  return points;
}

// On a closed curve `from` may be greater than `to`: 0.8 to 0.3 means the stretch from 0.8 through
// the seam and on to 0.3.
struct ProjectionCase {
  const char* name;
  bool closed;
  int samples;
  double from, to;
  float spread;  // how far off the curve the points lie
};

class SplineProjectionCases : public ::testing::TestWithParam<ProjectionCase> {};

// The fast search must give the very sample the full search gives, so index, position and percent
// are compared exactly. A tolerance would hide a search that settles on a neighbouring sample.
TEST_P(SplineProjectionCases, EqualsTheFullSearch) {
  const ProjectionCase& c = GetParam();
  const Spline spline(windingTrack(), c.closed, c.samples);
  // A fixed seed gives the same sequence of random numbers on each run, so a failure can be
  // repeated from the point number in its message.
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> along(0, 1), off(-c.spread, c.spread);
  for (int i = 0; i < 1000; ++i) {
    const Vec3 base = spline.evaluate(along(rng)).position;
    // The offset in y is a fifth of the spread: with 120 a point lies up to 120 away in x and z
    // but at most 24 in y.
    const Vec3 point = base + Vec3(off(rng), off(rng) * 0.2f, off(rng));
    const SplineProjection fast = spline.project(point, c.from, c.to);
    const SplineProjection brute = spline.projectBrute(point, c.from, c.to);
    ASSERT_EQ(fast.index, brute.index) << "point " << i;
    ASSERT_EQ(fast.position, brute.position);
    ASSERT_EQ(fast.percent, brute.percent);
  }
}

// The far-away case matters because many samples are then at nearly the same distance, which is
// hard for a search that skips ahead. The coarse case has 80 samples, so neighbours lie far apart.
INSTANTIATE_TEST_SUITE_P(Cases, SplineProjectionCases,
                         ::testing::Values(ProjectionCase{"OpenWhole", false, 2000, 0, 1, 4},
                                           ProjectionCase{"OpenFarAway", false, 2000, 0, 1, 120},
                                           ProjectionCase{"OpenPart", false, 2000, 0.25, 0.6, 8},
                                           ProjectionCase{"ClosedWhole", true, 1500, 0, 1, 4},
                                           ProjectionCase{"ClosedWrapping", true, 1500, 0.8, 0.3,
                                                          8},
                                           ProjectionCase{"Coarse", false, 80, 0, 1, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spline, SamplesAreEvenAndRunThroughTheControlPoints) {
  const auto points = windingTrack();
  const Spline spline(points, false, 2000);
  const auto& s = spline.samples();
  ASSERT_EQ(s.size(), 2000u);
  // 2000 samples have 1999 gaps between them.
  const float spacing = spline.length() / 1999.0f;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // The straight distance between two samples is slightly shorter than the curve between them,
    // so even spacing is checked to within 2 %.
    ASSERT_NEAR(glm::length(s[i].position - s[i - 1].position), spacing, spacing * 0.02f) << i;
    ASSERT_NEAR(glm::length(s[i].forward), 1.0f, 1e-4f);
    // The tangent points the way the samples go.
    ASSERT_GT(glm::dot(s[i].forward, s[i].position - s[i - 1].position), 0);
  }
  EXPECT_EQ(s.front().position, points.front());
  EXPECT_LT(glm::length(s.back().position - points.back()), 1e-3f);
  // A control point need not coincide with a sample, but if the curve runs through it, the nearest
  // sample is less than one spacing away.
  for (const Vec3& p : points) EXPECT_LT(spline.projectBrute(p).distance, spacing);
  EXPECT_DOUBLE_EQ(s.back().percent, 1.0);
}

TEST(Spline, StraightLineProjectsToItsFraction) {
  // 101 samples over 100 units put one on each whole unit. The point at z 25.2 therefore lands on
  // the sample at 25, percent 0.25, and its distance comes from 3 sideways and 0.2 along.
  const Spline line({{0, 0, 0}, {0, 0, 50}, {0, 0, 100}}, false, 101);
  const SplineProjection p = line.project({3, 0, 25.2f});
  EXPECT_NEAR(p.percent, 0.25, 1e-9);
  EXPECT_NEAR(p.position.z, 25, 1e-3f);
  EXPECT_NEAR(p.forward.z, 1, 1e-5f);
  EXPECT_NEAR(p.distance, std::sqrt(9 + 0.04f), 1e-3f);
  // A range keeps the answer inside it, even for a point beyond its end.
  EXPECT_NEAR(line.project({0, 0, 90}, 0, 0.5).percent, 0.5, 1e-9);
}

TEST(Spline, ClosedCurveWrapsRound) {
  // Eight points 45 degrees apart on a circle of radius 10. The length should be near the
  // circumference, about 62.8; the tolerance allows for a curve that is not a true circle.
  std::vector<Vec3> circle;
  for (int i = 0; i < 8; ++i)
    circle.push_back({std::cos(i * kPi / 4) * 10, 0, std::sin(i * kPi / 4) * 10});
  const Spline loop(circle, true, 400);
  EXPECT_NEAR(loop.length(), 2 * kPi * 10, 0.5f);
  // Percent 1 on a closed curve is the starting point again, so the last stretch from the eighth
  // point back to the first has to be part of it.
  const SplineSample end = loop.evaluate(1.0);
  EXPECT_LT(glm::length(end.position - loop.samples().front().position), 1e-4f);
  // Near the seam, the wrapping range finds the sample just before it.
  const SplineProjection p = loop.project(loop.samples()[395].position, 0.9, 0.1);
  // Sample 395 of 400 lies at about 0.99, inside the part of the range before the seam.
  EXPECT_EQ(p.index, 395u);
}

TEST(Spline, DegenerateInputs) {
  EXPECT_TRUE(Spline({}, false, 100).empty());
  // Projecting on an empty spline gives index 0 instead of failing, so a caller must ask empty()
  // to tell this from a real hit on the first sample.
  EXPECT_EQ(Spline({}, false, 100).project({1, 2, 3}).index, 0u);
  const Spline point({{1, 2, 3}, {1, 2, 3}}, false, 10);  // duplicates collapse
  // With a single point left, any query ends on that point.
  EXPECT_EQ(point.project({5, 5, 5}).position, Vec3(1, 2, 3));
  // The doubled first point must add no length and must not upset the spacing, so the result is
  // still a line of 10.
  const Spline twice({{0, 0, 0}, {0, 0, 0}, {0, 0, 10}}, false, 11);
  EXPECT_NEAR(twice.length(), 10, 1e-3f);
}

class SplineInScene : public testing_support::EngineTest {
 protected:
  void registerComponents(ComponentRegistry& r) override { registerSplineComponents(r); }
};

TEST_F(SplineInScene, FollowsItsNode) {
  engine().scenes().createScene("Test");
  SceneNode& node = engine().createNode("Track");
  auto& track = node.addComponent<SplineComponent>();
  track.setControlPoints({{0, 0, 0}, {0, 0, 10}});
  EXPECT_NEAR(track.project({0, 0, 5}).position.z, 5, 0.1f);
  node.setPosition({100, 0, 0});
  // Control points are local to the node, while queries and answers are in world space. After the
  // node moves by 100 in x, the same track answers at x 100 without its points being set again.
  EXPECT_NEAR(track.project({100, 0, 5}).position.x, 100, 1e-4f);
  // No sample count was given, so this is the least the component picks by itself for a short
  // track.
  EXPECT_GE(track.spline().samples().size(), 64u);
  EXPECT_NE(engine().registry().find("Spline"), nullptr);
}

}  // namespace
}  // namespace spline_test
