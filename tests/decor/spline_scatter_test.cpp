// Slip Away tests. Scenery scattered along a track stands upright at the height of the track's
// cross section, never nearer to the track than its band (a hairpin brings the other stretch
// close), and keeps out of the middle of tight bends.
#include <gtest/gtest.h>

#include <cmath>

#include "decor/spline_scatter.h"
#include "platform/render/register.h"
#include "platform/spline/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec2;
using platform::Vec3;

class Scatter : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerRenderComponents(r);
    platform::registerSplineComponents(r);
    decor::registerDecorComponents(r);
  }
  // A track through `points` with rocks scattered along it by `setUp`; built by the next frame.
  decor::SplineScatter& scatterAlong(std::vector<Vec3> points) {
    auto& scene = engine().scenes().createScene("Track");
    spline = &scene.createNode("Spline").addComponent<platform::SplineComponent>();
    spline->setControlPoints(std::move(points));
    auto& scatter = scene.createNode("Rocks").addComponent<decor::SplineScatter>();
    scatter.spline = spline;
    scatter.prefabs = {{"prefabs/decor/rock.json"}};
    scatter.spacing = 2;
    scatter.seed = 7;
    return scatter;
  }
  std::vector<platform::SceneNode*> placed(const decor::SplineScatter& s) const {
    std::vector<platform::SceneNode*> out;
    for (std::size_t i = 0; i < s.node().childCount(); ++i) out.push_back(s.node().child(i));
    return out;
  }
  // The nearest sample of the track in plan.
  const platform::SplineSample& nearestInPlan(const Vec3& p) const {
    const auto& samples = spline->spline().samples();
    const platform::SplineSample* best = &samples.front();
    for (const auto& s : samples)
      if (glm::distance(Vec2(p.x, p.z), Vec2(s.position.x, s.position.z)) <
          glm::distance(Vec2(p.x, p.z), Vec2(best->position.x, best->position.z)))
        best = &s;
    return *best;
  }
  platform::SplineComponent* spline = nullptr;
};

TEST_F(Scatter, StandsUprightBesideItsOwnStretchOfAHairpinOnASlope) {
  // Up a slope, round a hairpin of radius 10 and back down 20 units beside the way up.
  auto& scatter = scatterAlong({{0, 0, 0}, {0, 3, 30}, {10, 5, 42}, {20, 3, 30}, {20, 0, 0}});
  scatter.minOffset = 8;
  scatter.maxOffset = 16;
  scatter.sink = 0.1f;
  scatter.bendShare = 0.5f;
  step();
  const auto props = placed(scatter);
  ASSERT_GT(props.size(), 20u);
  for (platform::SceneNode* prop : props) {
    const Vec3 at = prop->position();
    EXPECT_GT((prop->rotation() * platform::axis::up).y, 0.9999f) << "leans at " << at.x << " " << at.z;
    const platform::SplineSample& near = nearestInPlan(at);
    EXPECT_GT(glm::distance(Vec2(at.x, at.z), Vec2(near.position.x, near.position.z)), 7.7f)
        << "nearer to the track than its band at " << at.x << " " << at.z;
    EXPECT_NEAR(at.y, near.position.y - scatter.sink, 0.15f) << "off the cross section's height";
  }
}

struct BendCase {
  float bendShare;
  bool insideKept;
};

class ScatterInABend : public Scatter, public testing::WithParamInterface<BendCase> {};

TEST_P(ScatterInABend, KeepsOutOfTheMiddleOfATightBend) {
  // A third of a circle of radius 30 round (30, 0, 0), turning right; the band lies 18 to 26
  // out, more than half the radius.
  std::vector<Vec3> arc;
  for (int k = 0; k <= 12; ++k) {
    const float a = platform::kPi * 2 / 3 * k / 12;
    arc.push_back({30 - 30 * std::cos(a), 0, 30 * std::sin(a)});
  }
  auto& scatter = scatterAlong(arc);
  scatter.minOffset = 18;
  scatter.maxOffset = 26;
  scatter.fromPercent = 0.2f;
  scatter.toPercent = 0.8f;
  scatter.bendShare = GetParam().bendShare;
  step();
  int inside = 0, outside = 0;
  for (platform::SceneNode* prop : placed(scatter))
    ++(glm::distance(Vec2(prop->position().x, prop->position().z), Vec2(30, 0)) < 30 ? inside : outside);
  EXPECT_GT(outside, 10);
  if (GetParam().insideKept) EXPECT_GT(inside, 10);
  else EXPECT_EQ(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(Shares, ScatterInABend,
                         testing::Values(BendCase{1, true}, BendCase{0.9f, true}, BendCase{0.5f, false}));

}  // namespace
