// Slip Away tests. The track ground follows the spline: the runner stands where the curve is,
// and the land lies just under the road whichever way the track runs across its grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/physics/physics_world.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "platform/spline/register.h"
#include "runner/register.h"
#include "runner/track_ground.h"
#include "tests/support/engine_fixture.h"

namespace {

class Track : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    platform::registerRenderComponents(r);
    platform::registerSplineComponents(r);
    runner::registerRunnerComponents(r);
  }
};

TEST_F(Track, TheColliderLiesAlongTheCurveAndItsRunOffs) {
  auto& scene = engine().scenes().createScene("Track");
  auto& track = scene.createNode("Track");
  auto& spline = track.addComponent<platform::SplineComponent>();
  // A bend with a hill: up 4 units and round to the right.
  spline.setControlPoints({{0, 0, 0}, {0, 2, 30}, {10, 4, 55}, {35, 1, 70}, {60, 0, 75}});
  auto& ground = track.createChild("Ground");
  ground.setPosition({5, -1, 3});  // the collider's own frame is accounted for
  auto& collider = ground.addComponent<platform::MeshCollider>();
  auto& builder = ground.addComponent<runner::TrackGround>();
  builder.spline = &spline;
  builder.collider = &collider;
  builder.width = 8;
  builder.extendEnds = 10;
  step();  // the strip is built before the first frame

  auto& world = engine().system<platform::PhysicsWorld>();
  const platform::Spline& curve = spline.spline();
  for (double percent : {0.0, 0.1, 0.33, 0.5, 0.77, 1.0}) {
    platform::SplineSample s = curve.evaluate(percent);
    platform::Vec3 right = glm::cross(platform::axis::up,
                                      platform::normalizeSafe({s.forward.x, 0, s.forward.z}));
    for (float side : {-3.5f, 0.0f, 3.5f}) {
      platform::RayHit hit;
      platform::Vec3 above = s.position + right * side + platform::Vec3(0, 10, 0);
      ASSERT_TRUE(world.raycast(above, {0, -1, 0}, 20, hit)) << percent << " " << side;
      EXPECT_NEAR(hit.point.y, s.position.y, 0.15f) << percent << " " << side;
    }
    platform::RayHit off;  // beyond the strip's edge there is nothing
    EXPECT_FALSE(world.raycast(s.position + right * 4.5f + platform::Vec3(0, 10, 0), {0, -1, 0}, 20, off));
  }
  platform::SplineSample end = curve.evaluate(1.0);
  platform::RayHit runOff;
  EXPECT_TRUE(world.raycast(end.position + end.forward * 8.0f + platform::Vec3(0, 10, 0), {0, -1, 0}, 20, runOff));
}

// The land under a road over a steep hump (up 7, then down 5 in 10 units, as steep as any
// level's drop) and round a gentle bend, for tracks heading every way across the land's grid.
struct LandCase {
  float heading;  // [Units: degrees] of the track, from +z towards +x
  float bend;     // [Units: wu] sideways swing of the track's middle
};

void PrintTo(const LandCase& c, std::ostream* os) { *os << "heading " << c.heading << " bend " << c.bend; }

class TrackLand : public Track, public testing::WithParamInterface<LandCase> {};

TEST_P(TrackLand, LiesJustUnderTheRoadOverCrestsAndDipsAndRisesPastTheEnds) {
  const LandCase c = GetParam();
  const float a = glm::radians(c.heading);
  auto turned = [&](platform::Vec3 p) {
    return platform::Vec3(p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a));
  };
  std::vector<platform::Vec3> points;
  for (platform::Vec3 p : std::vector<platform::Vec3>{{0, 0, 0}, {0, 0, 40}, {0.5f, 5, 60}, {1, 7, 70},
                                                      {1, 7, 76}, {1, 2, 86}, {0.5f, 0, 110}, {0, 0, 140}}) {
    p.x *= c.bend;
    points.push_back(turned(p));
  }
  auto& scene = engine().scenes().createScene("Track");
  auto& track = scene.createNode("Track");
  auto& spline = track.addComponent<platform::SplineComponent>();
  spline.setControlPoints(points);
  // As the level tool lays them: the road 0.03 over the cross section, the land 0.08 under it.
  auto& roadNode = track.createChild("Road");
  auto& road = roadNode.addComponent<platform::TrackRibbon>();
  road.ribbon.width = 9;
  road.ribbon.lift = 0.03f;
  road.ribbon.thickness = 0;
  auto& laying = roadNode.addComponent<runner::TrackGround>();
  laying.spline = &spline;
  laying.width = 9;
  laying.extendEnds = 30;
  laying.ribbons = {&road};
  auto& groundNode = track.createChild("Ground");
  auto& land = groundNode.addComponent<platform::MeshRenderer>();
  auto& ground = groundNode.addComponent<runner::TrackGround>();
  ground.spline = &spline;
  ground.width = 44;
  ground.extendEnds = 30;
  ground.terrain = &land;
  ground.terrainShape.sinkWidth = 4.75f;
  ground.terrainShape.sinkDepth = 0.08f;
  step();
  const runner::TerrainGrid grid = ground.Terrain();
  const platform::MeshData& m = *road.mesh();
  ASSERT_GT(m.indices.size(), 300u);
  float lowest = 1e9f, highest = -1e9f;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const platform::Vec3 p0 = m.positions[m.indices[t]], p1 = m.positions[m.indices[t + 1]],
                         p2 = m.positions[m.indices[t + 2]];
    for (const platform::Vec3 p : {p0, p1, p2, (p0 + p1 + p2) / 3.0f, (p0 + p1) * 0.5f}) {
      const float gap = p.y - grid.heightAt(p.x, p.z);
      lowest = std::min(lowest, gap), highest = std::max(highest, gap);
    }
  }
  std::printf("heading %.0f bend %.0f: the road from %.3f to %.3f over the land\n", c.heading,
              c.bend, lowest, highest);
  EXPECT_GT(lowest, 0.03f) << "the land comes up to the road";
  EXPECT_LT(highest, 0.2f) << "the road floats over the land";
  // 12 units past each end of the road (which runs on 30 past the track's), the land has risen
  // 4: a camera looking down the track sees a hill there, not the land running on flat.
  const platform::Spline& curve = spline.spline();
  for (double end : {0.0, 1.0}) {
    const platform::SplineSample s = curve.evaluate(end);
    const platform::Vec3 out = platform::normalizeSafe({s.forward.x, 0, s.forward.z}) * (end > 0 ? 1.0f : -1.0f);
    const platform::Vec3 beyond = s.position + out * (30 + 12.0f);
    EXPECT_GT(grid.heightAt(beyond.x, beyond.z), s.position.y + 4) << "past the end at " << end;
  }
}

INSTANTIATE_TEST_SUITE_P(Headings, TrackLand,
                         testing::Values(LandCase{0, 0}, LandCase{30, 0}, LandCase{45, 0},
                                         LandCase{90, 0}, LandCase{200, 0}, LandCase{0, 6},
                                         LandCase{60, -6}));

}  // namespace

// ---- The ground of the real levels -------------------------------------------------------

#include "decor/spline_scatter.h"
#include "tests/runner/level_run.h"

namespace {

using platform::Vec2;
using platform::Vec3;

// The cross sections of a ribbon: its left and right top corners, row by row (the top strip
// comes first in a ribbon's mesh, two vertices a row; with side walls the mesh has six a row).
std::vector<std::pair<Vec3, Vec3>> sectionsOf(const platform::TrackRibbon& r) {
  const platform::MeshData& m = *r.mesh();
  const std::size_t rows = m.positions.size() / (r.ribbon.thickness > 0 ? 6 : 2);
  std::vector<std::pair<Vec3, Vec3>> out;
  for (std::size_t i = 0; i < rows; ++i) out.emplace_back(m.positions[2 * i], m.positions[2 * i + 1]);
  return out;
}

// Twice the plan area of a triangle, positive when it turns the way a ribbon's quads do.
float turn(Vec3 a, Vec3 b, Vec3 c) { return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x); }

class LevelGround : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    run = std::make_unique<level_run::LevelRun>(GetParam());
    for (platform::MeshRenderer* r : run->engine().system<platform::RenderScene>().renderers()) {
      if (auto* ribbon = dynamic_cast<platform::TrackRibbon*>(r)) ribbons.push_back(ribbon);
      if (r->node().name() == "Road") road = dynamic_cast<platform::TrackRibbon*>(r);
    }
    for (runner::TrackGround* g : run->engine().findAll<runner::TrackGround>())
      if (g->terrain) ground = g;
    ASSERT_TRUE(road && ground && run->track());
    land = ground->Terrain();
    ASSERT_FALSE(land.empty());
  }
  std::unique_ptr<level_run::LevelRun> run;
  std::vector<platform::TrackRibbon*> ribbons;
  platform::TrackRibbon* road = nullptr;
  runner::TrackGround* ground = nullptr;
  runner::TerrainGrid land;
};

TEST_P(LevelGround, RibbonCrossSectionsNeverFoldBackOrOverlap) {
  ASSERT_GE(ribbons.size(), 3u);  // the road and two kerbs
  for (const platform::TrackRibbon* r : ribbons) {
    const auto rows = sectionsOf(*r);
    ASSERT_GT(rows.size(), 100u) << r->node().name();
    int folds = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const auto [l0, r0] = rows[i];
      const auto [l1, r1] = rows[i + 1];
      // Both triangles of the quad between two sections turn one way: neither edge of the
      // ribbon steps back, and the sections do not cross.
      if (turn(l0, r0, r1) > 0 && turn(l0, r1, l1) > 0) continue;
      if (++folds == 1)
        ADD_FAILURE() << r->node().name() << " folds after section " << i << " at " << l0.x
                      << " " << l0.y << " " << l0.z;
    }
    EXPECT_EQ(folds, 0) << r->node().name();
  }
}

TEST_P(LevelGround, TheLandLiesJustUnderTheRoadAndKerbsAlongTheWholeTrack) {
  // Every corner and middle of the road's triangles: above the land (never buried, never level
  // with it, where the two would fight for depth), and not far above it (no gap).
  const platform::MeshData& m = *road->mesh();
  float lowest = 1e9f, highest = -1e9f;
  Vec3 lowestAt{0}, highestAt{0};
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
               c = m.positions[m.indices[t + 2]];
    for (const Vec3 p : {a, b, c, (a + b + c) / 3.0f, (a + b) * 0.5f}) {
      const float gap = p.y - land.heightAt(p.x, p.z);
      if (gap < lowest) lowest = gap, lowestAt = p;
      if (gap > highest) highest = gap, highestAt = p;
    }
  }
  std::printf("road: from %.3f (at z %.1f) to %.3f (at z %.1f) over the land\n", lowest,
              lowestAt.z, highest, highestAt.z);
  EXPECT_GT(lowest, 0.03f) << "the land comes up to the road at " << lowestAt.x << " " << lowestAt.y
                           << " " << lowestAt.z;
  EXPECT_LT(highest, 0.2f) << "the road floats over the land at " << highestAt.x << " "
                           << highestAt.y << " " << highestAt.z;
  // The kerb stones reach down into the land at both their sides.
  for (const platform::TrackRibbon* r : ribbons) {
    if (r == road) continue;
    ASSERT_GT(r->ribbon.thickness, 0) << r->node().name();
    for (const auto& [left, right] : sectionsOf(*r))
      for (const Vec3 p : {left, right})
        EXPECT_LT(p.y - r->ribbon.thickness, land.heightAt(p.x, p.z)) << r->node().name() << " at " << p.z;
  }
}

TEST_P(LevelGround, TheLandHasNoFoldAndNoEdgeInSightOfTheTrack) {
  const platform::MeshData mesh = land.mesh();
  float steepest = 0;  // rise over run
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
               c = mesh.positions[mesh.indices[t + 2]];
    const Vec3 n = glm::cross(b - a, c - a);
    ASSERT_GT(n.y, 0) << "a triangle facing down at " << a.x << " " << a.z;
    steepest = std::max(steepest, std::sqrt(n.x * n.x + n.z * n.z) / n.y);
  }
  EXPECT_LT(steepest, 1.0f) << "a cliff in the land";
  std::printf("land: %zu by %zu heights, steepest slope %.2f\n", land.xs.size(), land.zs.size(), steepest);
  // From eyes where the start, running and death cameras are over the track, every ray that
  // points below the horizon, in any direction, meets the land before the far clip. The start
  // and running views reach up to the horizon; the death view looks steeply down.
  struct Eye {
    float height;                // [Units: wu] over the track
    std::vector<float> slopes;   // of the rays, down
  };
  const std::vector<Eye> eyes = {{2, {0.006f, 0.02f, 0.1f, 0.5f}},
                                 {6, {0.006f, 0.02f, 0.1f, 0.5f}},
                                 {10, {0.5f, 1.5f}}};
  const platform::Camera* camera = run->camera();
  ASSERT_TRUE(camera);
  const float far = camera->farClip;
  const platform::Spline& curve = *run->track();
  int misses = 0;
  for (double p = 0; p <= 1.0; p += 8.0 / curve.length())
    for (float lateral : {-level_run::kStripHalf - 2, level_run::kStripHalf + 2})
      for (const Eye& eye : eyes) {
        const platform::SplineSample s = curve.evaluate(p);
        const Vec3 right = glm::cross(platform::axis::up, platform::normalizeSafe({s.forward.x, 0, s.forward.z}));
        const Vec3 from = s.position + right * lateral + Vec3(0, eye.height, 0);
        for (int k = 0; k < 48; ++k)
          for (float down : eye.slopes) {
            const float a = 2 * platform::kPi * k / 48;
            const Vec3 ray = platform::normalizeSafe({std::sin(a), -down, std::cos(a)});
            bool met = false;
            for (float d = 0.5f; d < far && !met; d += std::max(0.5f, d * 0.01f)) {
              const Vec3 q = from + ray * d;
              met = q.y <= land.heightAt(q.x, q.z) && q.x > land.xs.front() && q.x < land.xs.back() &&
                    q.z > land.zs.front() && q.z < land.zs.back();
            }
            if (!met && ++misses < 5) {
              const Vec3 end = from + ray * far;
              ADD_FAILURE() << "a ray from " << from.x << " " << from.y << " " << from.z
                            << " heading " << a << " down " << down << " meets no land: at the far clip ("
                            << end.x << " " << end.z << ") it is " << end.y - land.heightAt(end.x, end.z)
                            << " over it";
            }
          }
      }
  EXPECT_EQ(misses, 0);
}

// The land's mesh skips the search for vertices at one place (a grid has none): its outline
// normals and bounds are those that search would give. The drawn mesh is the one kept for the
// track: the same object when the level is built again, another for another frame.
TEST_P(LevelGround, TheLandMeshIsFinishedAsASearchForSharedPlacesWouldFinishIt) {
  const platform::MeshData mesh = land.mesh();
  platform::MeshData searched = mesh;
  searched.finish();
  ASSERT_EQ(mesh.outlineNormals.size(), searched.outlineNormals.size());
  for (std::size_t i = 0; i < mesh.outlineNormals.size(); ++i)
    ASSERT_EQ(mesh.outlineNormals[i], searched.outlineNormals[i]) << "vertex " << i;
  EXPECT_EQ(mesh.bounds.min(), searched.bounds.min());
  EXPECT_EQ(mesh.bounds.max(), searched.bounds.max());
  const auto drawn = ground->landMesh(ground->terrain->node());
  EXPECT_EQ(ground->landMesh(ground->terrain->node()), drawn);
  EXPECT_EQ(ground->terrain->mesh(), drawn) << "the land renderer draws the land";
  ASSERT_EQ(drawn->positions.size(), mesh.positions.size());
  auto& elsewhere = run->engine().createNode("Elsewhere");
  elsewhere.setPosition({3, 1, -2});
  const auto moved = ground->landMesh(elsewhere);
  EXPECT_NE(moved, drawn);
  EXPECT_NEAR(moved->positions[7].x + 3, drawn->positions[7].x, 1e-3f);
  EXPECT_NEAR(moved->positions[7].y + 1, drawn->positions[7].y, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelGround, testing::Values(1, 2, 3));

}  // namespace

namespace {

// Everything the level scatters beside the track.
std::vector<platform::SceneNode*> sceneryOf(level_run::LevelRun& run) {
  std::vector<platform::SceneNode*> props;
  for (auto* scatter : run.engine().findAll<decor::SplineScatter>())
    for (std::size_t i = 0; i < scatter->node().childCount(); ++i)
      props.push_back(scatter->node().child(i));
  return props;
}

TEST_P(LevelGround, SceneryStandsUprightOnTheLandOffTheRoad) {
  const std::vector<platform::SceneNode*> props = sceneryOf(*run);
  ASSERT_GT(props.size(), 100u);
  const platform::Spline& curve = *run->track();
  float deepest = 0, highest = -1;
  int plinths = 0;
  for (platform::SceneNode* prop : props) {
    const Vec3 at = prop->position();
    const Vec3 up = prop->rotation() * platform::axis::up;
    EXPECT_GT(up.y, 0.9999f) << prop->path() << " leans";
    const level_run::Foot foot = level_run::footOnTrack(curve, at);
    EXPECT_GT(glm::distance(Vec2(at.x, at.z), Vec2(foot.position.x, foot.position.z)), 5.0f)
        << prop->path() << " stands on the road or its kerb";
    const float above = at.y - land.heightAt(at.x, at.z);
    deepest = std::min(deepest, above), highest = std::max(highest, above);
    EXPECT_LE(above, 0.0f) << prop->path() << " floats over the land at " << at.x << " " << at.y
                           << " " << at.z;
    EXPECT_GT(above, -0.6f) << prop->path() << " is buried";
    // A house on a slope stands on a plinth that reaches into the land at all its corners.
    if (platform::SceneNode* plinth = prop->find("Plinth")) {
      ++plinths;
      for (float x : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f}) {
          const Vec3 corner = plinth->transformPoint({x, -0.5f, z});
          EXPECT_LT(corner.y, land.heightAt(corner.x, corner.z)) << prop->path() << "'s plinth floats";
        }
    }
  }
  EXPECT_GT(plinths, 5);
  std::printf("scenery: from %.2f under the land to %.2f over it\n", deepest, highest);
}

}  // namespace
