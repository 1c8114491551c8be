// Slip Away tests. What the renderer leaves out and how finely it draws: meshes outside the
// view, static level geometry cut into slabs, levels of detail by size on screen and their
// margin against flicker, meshes too small to see.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::MeshShape;
using platform::Rgba;
using platform::Vec3;

TEST(DetailForTest, LevelsBySizeWithAMarginAroundEachThreshold) {
  struct Case {
    float px;
    int previous;
    int expected;
  };
  const Case cases[] = {
      {100, -1, 0}, {21, -1, 0}, {19, -1, 1}, {11, -1, 1}, {9, -1, 2}, {0.6f, -1, 2},
      // Within 15% of a threshold the level drawn last stands, from either side.
      {18, 0, 0}, {22, 1, 1}, {9.5f, 1, 1}, {10.5f, 2, 2},
      // Past the margin it changes, by more than one level at once when the size jumps.
      {17, 0, 1}, {23.5f, 1, 0}, {8, 1, 2}, {12, 2, 1}, {5, 0, 2}, {40, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::detailFor(c.px, c.previous), c.expected) << c.px << " px after " << c.previous;
}

TEST(DetailForTest, ASweepChangesLevelOnceEachWayAtDifferentSizes) {
  int level = -1, changes = 0;
  float coarserAt = 0, finerAt = 0;
  for (float px = 30; px >= 12; px -= 0.05f) {
    const int next = platform::detailFor(px, level);
    if (level >= 0 && next != level) ++changes, coarserAt = px;
    level = next;
  }
  for (float px = 12; px <= 30; px += 0.05f) {
    const int next = platform::detailFor(px, level);
    if (next != level) ++changes, finerAt = px;
    level = next;
  }
  EXPECT_EQ(changes, 2);
  EXPECT_LT(coarserAt, 20.0f);
  EXPECT_GT(finerAt, 20.0f);
  EXPECT_GT(finerAt - coarserAt, 4.0f);
}

TEST(PrimitiveMeshTest, CoarserLevelsHaveFewerTrianglesAndNoneOfThemIsEmpty) {
  for (MeshShape shape : {MeshShape::Box, MeshShape::Sphere, MeshShape::Capsule, MeshShape::Cylinder,
                          MeshShape::Cone, MeshShape::Plane, MeshShape::Quad, MeshShape::Face}) {
    SCOPED_TRACE(static_cast<int>(shape));
    std::size_t previous = 0;
    for (int detail = 0; detail <= platform::kCoarsestDetail; ++detail) {
      const auto mesh = platform::primitiveMesh(shape, detail);
      for (std::size_t t = 0; t < mesh->indices.size(); t += 3) {
        const Vec3 a = mesh->positions[mesh->indices[t]], b = mesh->positions[mesh->indices[t + 1]],
                   c = mesh->positions[mesh->indices[t + 2]];
        ASSERT_GT(glm::length(glm::cross(b - a, c - a)), 1e-7f) << "triangle " << t / 3 << " at detail " << detail;
      }
      // The coarse meshes fill the same box (within their facets).
      EXPECT_NEAR(mesh->bounds.extents.y, platform::primitiveMesh(shape)->bounds.extents.y, 1e-4f);
      if (!platform::hasCoarseDetail(shape)) {
        EXPECT_EQ(mesh, platform::primitiveMesh(shape));  // one mesh, so one batch, at every detail
      } else if (detail > 0) {
        EXPECT_LT(mesh->triangleCount(), previous);
      }
      previous = mesh->triangleCount();
    }
  }
}

class CullingTest : public OffscreenTest {
 protected:
  // Pixels per world unit at distance 1 for the test window's 60 degree camera.
  static float pxPerUnit() { return kHeight / (2 * std::tan(30.0f * platform::kDegToRad)); }
  // Where a unit sphere ahead of a camera at the origin has a bounding radius of `px` on screen.
  static float depthFor(float px) { return 0.5f * std::sqrt(3.0f) * pxPerUnit() / px; }

  platform::MeshRenderer& addSphere(Vec3 at, platform::MaterialPtr material) {
    auto& r = engine().createNode("Ball").addComponent<platform::MeshRenderer>();
    r.node().setPosition(at);
    r.setShape(MeshShape::Sphere);
    r.setSharedMaterial(std::move(material));
    return r;
  }
  int drawnTriangles() {
    drawFrame();
    return renderer().lastFrame().triangles;
  }
  static int trianglesAt(int detail) {
    return static_cast<int>(platform::primitiveMesh(MeshShape::Sphere, detail)->triangleCount());
  }
};

TEST_F(CullingTest, MeshesBehindTheCameraOrBesideTheViewAreLeftOut) {
  addCamera(Vec3(0));
  auto mat = unlit(Rgba(0.9f, 0.3f, 0.1f));
  addBox(Vec3(0, 0, 5), mat);
  addBox(Vec3(0, 0, -5), mat);   // behind
  addBox(Vec3(40, 0, 5), mat);   // far to the right
  addBox(Vec3(0, 0, 2000), mat); // past the far clip
  addBox(Vec3(1.6f, 0, 5), mat); // half in view at the right edge: drawn
  drawFrame();
  EXPECT_EQ(renderer().lastFrame().instances, 2);
  EXPECT_EQ(renderer().lastFrame().culled, 3);
}

TEST_F(CullingTest, RoundMeshesTakeTheirDetailBySizeOnScreenAndTinyOnesAreNotDrawn) {
  addCamera(Vec3(0));
  struct Case {
    float px;
    int triangles;
  };
  const Case cases[] = {{60, trianglesAt(0)}, {14, trianglesAt(1)}, {4, trianglesAt(2)}, {0.3f, 0}};
  for (const Case& c : cases) {
    auto& ball = addSphere(Vec3(0, 0, depthFor(c.px)), unlit(Rgba(0.2f, 0.5f, 0.9f)));
    EXPECT_EQ(drawnTriangles(), c.triangles) << c.px << " px";
    ball.node().setActive(false);
  }
}

TEST_F(CullingTest, AMeshKeepsItsDetailNearTheThresholdWhereAFreshOneTakesTheCoarser) {
  addCamera(Vec3(0));
  auto mat = unlit(Rgba(0.2f, 0.5f, 0.9f));
  auto& ball = addSphere(Vec3(0, 0, depthFor(40)), mat);
  EXPECT_EQ(drawnTriangles(), trianglesAt(0));
  ball.node().setPosition(Vec3(0, 0, depthFor(18.5f)));  // under 20 px, within the margin
  EXPECT_EQ(drawnTriangles(), trianglesAt(0));
  auto& fresh = addSphere(Vec3(0.5f, 0, depthFor(18.5f)), mat);
  EXPECT_EQ(drawnTriangles(), trianglesAt(0) + trianglesAt(1));
  ball.node().setPosition(Vec3(0, 0, depthFor(16)));  // past the margin
  fresh.node().setPosition(Vec3(0.5f, 0, depthFor(21.5f)));  // back over, but within it
  EXPECT_EQ(drawnTriangles(), 2 * trianglesAt(1));
}

TEST_F(CullingTest, LongStaticGeometryDrawsOnlyTheSlabsInViewAndLeavesNoGaps) {
  // A camera low over the middle of a 200 unit strip, looking along it.
  addCamera(Vec3(0, 2, 0));
  const Rgba green{0.2f, 0.7f, 0.2f};
  const auto data = std::make_shared<platform::MeshData>(
      platform::buildRibbon({Vec3(0, 0, -100), Vec3(0, 0, 100)}, platform::RibbonDesc{.width = 4, .thickness = 0}));
  auto& strip = engine().createNode("Strip").addComponent<platform::MeshRenderer>();
  strip.setMesh(data);
  strip.setSharedMaterial(unlit(green));
  strip.isStatic = true;
  const auto frame = drawFrame();
  const platform::FrameStats& f = renderer().lastFrame();
  EXPECT_GT(f.culled, 4);  // the slabs behind
  // Those ahead are neighbours: one range for each level they are drawn at, the far ones with
  // their rows merged (a flat strip is a height field).
  EXPECT_LE(f.staticBatches, 4);
  EXPECT_LT(f.triangles, static_cast<int>(data->triangleCount()) / 3);
  // Down the middle of the screen from the bottom edge to near the horizon, the strip is whole.
  for (int y = kHeight - 1; y > kHeight / 2 + 4; y -= 3) {
    SCOPED_TRACE(y);
    EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, y), green, 0.02f);
  }
}

TEST_F(CullingTest, FarLevelsOfAHillyGroundLeaveNoCracks) {
  // A height field as the land is laid: a grid of rows 2 units apart (between the cells of the
  // far levels and across every slab's border), with hills across and along it.
  platform::MeshData land;
  const int columns = 30, rows = 150;
  for (int j = 0; j <= rows; ++j)
    for (int i = 0; i <= columns; ++i) {
      const float x = -60 + 4.0f * static_cast<float>(i), z = 1 + 2.0f * static_cast<float>(j);
      land.positions.emplace_back(x, 3 * std::sin(x * 0.11f) + 2 * std::sin(z * 0.05f) + 0.02f * x * x, z);
      land.normals.emplace_back(0, 1, 0);
      land.uvs.emplace_back(x, z);
    }
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const auto a = static_cast<std::uint32_t>(j * (columns + 1) + i), b = a + 1;
      const auto d = a + static_cast<std::uint32_t>(columns + 1), c = d + 1;
      land.indices.insert(land.indices.end(), {a, d, c, a, c, b});
    }
  land.finish();
  addCamera(Vec3(0, 9, -2)).node().setRotation(platform::fromEuler(Vec3(8, 0, 0)));
  const Rgba green{0.2f, 0.7f, 0.2f};
  auto& ground = engine().createNode("Land").addComponent<platform::MeshRenderer>();
  ground.setMesh(std::make_shared<platform::MeshData>(land));
  ground.setSharedMaterial(unlit(green));
  ground.isStatic = true;
  const auto frame = drawFrame();
  EXPECT_LT(renderer().lastFrame().triangles, static_cast<int>(land.triangleCount()) * 2 / 3);
  // Every pixel under the land's skyline is land: walk up each column from the bottom.
  int holes = 0;
  for (int x = 0; x < kWidth; ++x) {
    int y = kHeight - 1;
    while (y > 0 && distance(frame.pixel(x, y), green) < 0.02f) --y;
    for (; y > 0; --y)
      if (distance(frame.pixel(x, y), green) < 0.02f) ++holes;  // land again above a gap
  }
  EXPECT_EQ(holes, 0);
}

}  // namespace
}  // namespace render_test
