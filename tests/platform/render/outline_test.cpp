// Slip Away tests. The outlines, by either path: a dark edge in the material's outline colour
// around what is outlined, nothing around what is not, and the project setting that picks the path.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::OutlineMode;
using platform::Rgba;
using platform::Vec3;

const Rgba kInk{0.35f, 0.05f, 0.1f};  // the outline colour: dark, and not black, to tell it apart
const Rgba kBoxColor{0.9f, 0.6f, 0.2f};
const Rgba kGroundColor{0.2f, 0.6f, 0.25f};
constexpr OutlineMode kBothPaths[] = {OutlineMode::Screen, OutlineMode::Hull};

const char* nameOf(OutlineMode m) { return m == OutlineMode::Screen ? "screen" : "hull"; }

class OutlineTest : public OffscreenTest {
 protected:
  // An unlit material (flat colour, so a pixel is either the mesh's or the outline's), outlined in
  // kInk 2.1 px wide (3 times the width at this height) unless `outlined` is false.
  platform::MaterialPtr material(Rgba color, bool outlined = true) {
    auto m = unlit(color);
    if (outlined) {
      m->setColor("_OutlineColor", kInk);
      m->setFloat("_OutlineWidth", 3);
    }
    return m;
  }
  bool isInk(Rgba c) const { return distance(c, kInk) < 0.06f; }
  Rgba background() const { return platform::Camera::main()->background; }
  // The pixels of `frame` in the outline colour.
  int inkPixels(const platform::FrameCapture& frame) const {
    int n = 0;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) n += isInk(frame.pixel(x, y)) ? 1 : 0;
    return n;
  }
  // The run of pixels of one colour class met first on a walk from (x, y) by (dx, dy): what
  // class it is and how many pixels long.
  struct Run {
    int ink = 0;    // outline pixels between the start's colour and the next colour met
    Rgba next{};    // the colour after them
  };
  Run walk(const platform::FrameCapture& f, int x, int y, int dx, int dy) const {
    const Rgba start = f.pixel(x, y);
    while (distance(f.pixel(x, y), start) < 0.02f && x >= 0 && x < f.width && y >= 0 && y < f.height) x += dx, y += dy;
    Run r;
    while (isInk(f.pixel(x, y))) ++r.ink, x += dx, y += dy;
    r.next = f.pixel(x, y);
    return r;
  }
};

// A box in front of ground that is not outlined: from the box's centre out over the sky and
// over the ground, the edge is the outline colour, as wide as the outline; the ground's own
// edge against the sky has none.
TEST_F(OutlineTest, OutlinedMeshGetsADarkEdgeOnItsSilhouetteWithEitherPath) {
  addCamera(Vec3(0, 0, -4));
  auto& box = addBox(Vec3(0), material(kBoxColor));
  box.node().setRotation(platform::fromEuler(Vec3(0, 45, 0)));
  addBox(Vec3(0, -1.5f, 2), material(kGroundColor, false), Vec3(8, 1.5f, 1));
  const struct {
    OutlineMode mode;
    float width;  // "_OutlineWidth": 0.7 px each at this height
    int thinnest, widest;  // [px] the edge's run of pixels
  } cases[] = {
      {OutlineMode::Screen, 3, 1, 3}, {OutlineMode::Hull, 3, 1, 3},
      {OutlineMode::Screen, 9, 5, 7}, {OutlineMode::Hull, 9, 5, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.mode)) + " width " + std::to_string(c.width));
    renderer().setOutlineMode(c.mode);
    box.sharedMaterial()->setFloat("_OutlineWidth", c.width);
    const auto frame = drawFrame();
    const int cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_COLOR_NEAR(frame.pixel(cx, cy), kBoxColor, 0.01f);
    for (int dx : {-1, 1}) {
      const Run side = walk(frame, cx, cy, dx, 0);  // over the background
      EXPECT_GE(side.ink, c.thinnest);
      EXPECT_LE(side.ink, c.widest);
      EXPECT_COLOR_NEAR(side.next, background(), 0.02f);
    }
    const Run below = walk(frame, cx, cy, 0, 1);  // down onto the ground
    EXPECT_GE(below.ink, c.thinnest);
    EXPECT_LE(below.ink, c.widest);
    EXPECT_COLOR_NEAR(below.next, kGroundColor, 0.01f);
    const Vec3 ground = platform::Camera::main()->worldToScreenPoint(Vec3(0, -1.5f, 1.5f));
    const Run groundEdge = walk(frame, 3, kHeight - 1 - static_cast<int>(ground.y), 0, -1);  // up, to the sky
    EXPECT_EQ(groundEdge.ink, 0);
    EXPECT_COLOR_NEAR(groundEdge.next, background(), 0.02f);
    const platform::FrameStats& s = renderer().lastFrame();
    if (c.mode == OutlineMode::Screen) EXPECT_EQ(s.outlineTriangles, 1);  // the edge pass's one
    else EXPECT_EQ(s.outlineTriangles, 12);  // the box's hull
  }
}

// An outlined mesh in front of another outlined one: the front one's edge runs over the back one.
TEST_F(OutlineTest, NearerOutlinedMeshIsOutlinedOverTheOneBehind) {
  addCamera(Vec3(0, 0, -4));
  const Rgba back{0.3f, 0.5f, 0.9f};
  addBox(Vec3(-0.3f, 0, -1), material(kBoxColor), Vec3(0.8f));
  addBox(Vec3(0.5f, 0, 1), material(back), Vec3(1.6f));
  for (OutlineMode mode : kBothPaths) {
    SCOPED_TRACE(nameOf(mode));
    renderer().setOutlineMode(mode);
    const auto frame = drawFrame();
    const Vec3 s = platform::Camera::main()->worldToScreenPoint(Vec3(-0.3f, 0, -1));
    const int x = static_cast<int>(s.x), y = kHeight - 1 - static_cast<int>(s.y);
    EXPECT_COLOR_NEAR(frame.pixel(x, y), kBoxColor, 0.01f);
    const Run right = walk(frame, x, y, 1, 0);
    EXPECT_GE(right.ink, 1);
    EXPECT_LE(right.ink, 3);
    EXPECT_COLOR_NEAR(right.next, back, 0.01f);
  }
}

// What draws no outline: a renderer with its outline switched off, a material without an outline
// colour.
TEST_F(OutlineTest, MeshesWithoutAnOutlineGetNone) {
  addCamera(Vec3(0, 0, -4));
  auto& off = addBox(Vec3(-0.7f, 0.9f, 0), material(kBoxColor), Vec3(0.8f));
  off.outline = false;
  addBox(Vec3(0.7f, 0.9f, 0), material(kBoxColor, false), Vec3(0.8f));
  for (OutlineMode mode : kBothPaths) {
    SCOPED_TRACE(nameOf(mode));
    renderer().setOutlineMode(mode);
    const auto frame = drawFrame();
    EXPECT_EQ(inkPixels(frame), 0);
    EXPECT_COLOR_NEAR(frame.pixel(kWidth / 4, kHeight / 2 - 40), kBoxColor, 0.01f);  // the boxes are drawn
  }
}

// Where one outlined mesh comes out of another (as a character's limbs out of its body), the
// seam is not a silhouette: neither path draws a line along it. A shallow cap of a sphere out of a
// box's face: the box's outline is around the box, the sphere gets none.
TEST_F(OutlineTest, NoLineWhereOneMeshComesOutOfAnother) {
  addCamera(Vec3(0, 0, -4));
  const Rgba other{0.3f, 0.5f, 0.9f};
  addBox(Vec3(0), material(other), Vec3(3, 3, 1));  // its face at z = -0.5
  auto& ball = engine().createNode("Ball");
  ball.setPosition(Vec3(0, 0, -0.15f));  // radius 0.5: a cap 0.35 high out of the face
  auto& r = ball.addComponent<platform::MeshRenderer>();
  r.setShape(platform::MeshShape::Sphere);
  r.setSharedMaterial(material(kBoxColor));
  for (OutlineMode mode : kBothPaths) {
    SCOPED_TRACE(nameOf(mode));
    renderer().setOutlineMode(mode);
    const auto frame = drawFrame();
    const int cx = kWidth / 2, cy = kHeight / 2;
    ASSERT_LT(distance(frame.pixel(cx, cy), kBoxColor), 0.01f);
    for (auto [dx, dy] : {std::pair(1, 0), std::pair(-1, 0), std::pair(0, 1), std::pair(0, -1)}) {
      const Run seam = walk(frame, cx, cy, dx, dy);
      EXPECT_EQ(seam.ink, 0) << dx << ", " << dy;
      EXPECT_COLOR_NEAR(seam.next, other, 0.01f);
    }
    EXPECT_GT(inkPixels(frame), 100) << "the box is outlined";
  }
}

// A long outlined mesh that runs past the camera (as a kerb beside the track, its near end behind
// the camera) is outlined down to the frame's bottom edge, as a moving mesh and merged into the
// level's static geometry.
TEST_F(OutlineTest, MeshRunningPastTheCameraIsOutlinedDownToTheFramesEdge) {
  addCamera(Vec3(0, 0, -4));
  auto& kerb = addBox(Vec3(-0.4f, -0.9f, 6), material(kBoxColor), Vec3(0.3f, 0.3f, 24));  // z from -6 to 18
  for (bool merged : {false, true}) {
    if (merged) {
      kerb.setMesh(platform::primitiveMesh(platform::MeshShape::Box));
      kerb.isStatic = true;
    }
    for (OutlineMode mode : kBothPaths) {
      SCOPED_TRACE(std::string(nameOf(mode)) + (merged ? " merged" : " moving"));
      renderer().setOutlineMode(mode);
      const auto frame = drawFrame();
      for (int y : {kHeight - 2, kHeight - 20}) {
        SCOPED_TRACE(y);
        int x = 0;
        while (x < kWidth && distance(frame.pixel(x, y), kBoxColor) > 0.01f) ++x;
        ASSERT_LT(x, kWidth / 2) << "the kerb is in the frame's left half";
        const Run right = walk(frame, x, y, 1, 0);
        EXPECT_GE(right.ink, 1);
        EXPECT_LE(right.ink, 4);
        EXPECT_COLOR_NEAR(right.next, background(), 0.02f);
      }
    }
  }
}

// Copies outlined in different colours keep their own: each of 80 small boxes, outlined in a
// colour of its own, has its edge in that colour, exactly for as many colours as the screen
// outline tells apart in a frame (64), in the nearest of them for the ones after.
TEST_F(OutlineTest, EachMeshKeepsItsOwnOutlineColour) {
  addCamera(Vec3(0, 0, -4));
  constexpr int kColumns = 10, kRows = 8, kExact = 64;
  std::vector<std::pair<Vec3, Rgba>> boxes;
  for (int i = 0; i < kColumns * kRows; ++i) {
    // Spread over the range in the order they are drawn, so that the nearest of the first ones
    // is near every later one.
    const float t = std::fmod(static_cast<float>(i) * 0.618034f, 1.0f);
    const Rgba ink{0.1f + 0.8f * t, 0.05f, 0.9f - 0.8f * t};
    const Vec3 at(-1.1f + 2.2f * static_cast<float>(i % kColumns) / (kColumns - 1), -2 + 4.0f * static_cast<float>(i / kColumns) / (kRows - 1), 0);
    auto m = material(kBoxColor);
    m->setColor("_OutlineColor", ink);
    addBox(at, m, Vec3(0.12f));
    boxes.emplace_back(at, ink);
  }
  for (OutlineMode mode : kBothPaths) {
    SCOPED_TRACE(nameOf(mode));
    renderer().setOutlineMode(mode);
    const auto frame = drawFrame();
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      SCOPED_TRACE(i);
      const Vec3 s = platform::Camera::main()->worldToScreenPoint(boxes[i].first);
      int x = static_cast<int>(s.x);
      const int y = kHeight - 1 - static_cast<int>(s.y);
      ASSERT_LT(distance(frame.pixel(x, y), kBoxColor), 0.01f);
      while (distance(frame.pixel(x, y), kBoxColor) < 0.02f) ++x;
      EXPECT_COLOR_NEAR(frame.pixel(x, y), boxes[i].second, mode == OutlineMode::Screen && i >= kExact ? 0.05f : 0.02f);
    }
  }
}

// The project's "render" object picks the path; without one (or with a value it does not know,
// which is named in a warning) the screen outline is used.
TEST(OutlineSettingTest, TheProjectSettingPicksThePath) {
  const struct {
    const char* settings;
    OutlineMode mode;
    const char* warning;  // empty: none
  } cases[] = {
      {R"({})", OutlineMode::Screen, ""},
      {R"({"render": {}})", OutlineMode::Screen, ""},
      {R"({"render": {"outline": "screen"}})", OutlineMode::Screen, ""},
      {R"({"render": {"outline": "hull"}})", OutlineMode::Hull, ""},
      {R"({"render": {"outline": "halo"}})", OutlineMode::Screen, "\"outline\" must be \"screen\" or \"hull\", got \"halo\""},
      {R"({"render": "hull"})", OutlineMode::Screen, "project.json: render: expected an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    testing_support::TempFolder assets;
    std::ofstream(assets.path() / "project.json") << c.settings;
    testing_support::LogCapture log;
    platform::Engine engine(assets.path());
    EXPECT_EQ(engine.system<platform::Renderer>().outlineMode(), c.mode);
    if (*c.warning) EXPECT_TRUE(log.contains(c.warning));
    else EXPECT_TRUE(log.warnings().empty());
  }
}

}  // namespace
}  // namespace render_test
