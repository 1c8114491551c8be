// Slip Away tests. The renderer draws known scenes offscreen; the tests read the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/fx/haptics.h"
#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::Rgba;
using platform::Vec3;

// Checks what the renderer puts on screen and what it reports about its work. Most tests take one
// path: the fixture gets a camera and a few boxes, drawFrame() returns a picture, and colours at
// chosen points are compared within a small tolerance. Others read the counters of the last frame,
// or the capture and the screenshot made from it. Where a test draws more than once, it changes a
// material or a renderer setting in between, so the later picture shows whether the change took
// effect. The lifetime test builds its own engine and window, because the order in which they go
// away is its subject.
const Rgba kTop{0.9f, 0.2f, 0.1f}, kBottom{0.1f, 0.2f, 0.9f};

void addSky(platform::Engine& engine, Rgba top, Rgba bottom) {
  auto& sky = engine.createNode("Sky").addComponent<platform::Sky>();
  sky.material->setColor("_Color1", top);
  sky.material->setColor("_Color3", bottom);
}

TEST_F(OffscreenTest, BoxInFrontOfTheCameraOnATwoColourSky) {
  addCamera();
  addSky(engine(), kTop, kBottom);
  const Rgba green{0.1f, 0.8f, 0.2f};
  addBox(Vec3(0), unlit(green));
  const auto frame = drawFrame();
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), green, 0.01f);
  // Row 0 of a captured frame is the top of the picture, so the sky's top colour is expected there
  // and its bottom colour at kHeight - 1.
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, 0), kTop, 0.02f);
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight - 1), kBottom, 0.02f);
  // Column 2 is clear of the box. Halfway down, the sky has to be an even blend: (0.9, 0.2, 0.1)
  // and (0.1, 0.2, 0.9) give (0.5, 0.2, 0.5).
  EXPECT_COLOR_NEAR(frame.pixel(2, kHeight / 2), platform::lerp(kBottom, kTop, 0.5f), 0.02f);
}

TEST_F(OffscreenTest, MaterialInstanceChangesOneRendererOnly) {
  addCamera();
  auto shared = unlit(Rgba(0.8f, 0.1f, 0.1f));
  auto& left = addBox(Vec3(-0.8f, 0, 0), shared, Vec3(0.6f));
  auto& right = addBox(Vec3(0.8f, 0, 0), shared, Vec3(0.6f));
  const Rgba blue{0.1f, 0.2f, 0.9f};
  // Asking for material() gives this renderer a copy of its own before the colour is set;
  // sharedMaterial() then returns that copy, while the other box stays on the original.
  left.material().setMainColor(blue);

  EXPECT_TRUE(left.hasOwnMaterial());
  EXPECT_NE(left.sharedMaterial(), shared);
  EXPECT_EQ(right.sharedMaterial(), shared);
  EXPECT_EQ(shared->mainColor(), Rgba(0.8f, 0.1f, 0.1f));
  const auto frame = drawFrame();
  const Vec3 l = left.getComponent<platform::MeshRenderer>()->node().position();
  const Vec3 r = right.node().position();
  auto pixelAt = [&](Vec3 world) {
    // Screen points count y from the bottom and picture rows from the top, hence the flip: a point
    // at y = 0 is read from row kHeight - 1.
    const Vec3 s = platform::Camera::main()->worldToScreenPoint(world);
    return frame.pixel(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
  };
  EXPECT_COLOR_NEAR(pixelAt(l), blue, 0.01f);
  EXPECT_COLOR_NEAR(pixelAt(r), Rgba(0.8f, 0.1f, 0.1f), 0.01f);
}

TEST_F(OffscreenTest, SharedMaterialChangeReachesEveryRendererUsingIt) {
  addCamera();
  auto shared = unlit(Rgba(0.8f, 0.1f, 0.1f));
  addBox(Vec3(-0.8f, 0, 0), shared, Vec3(0.6f));
  // One box is static and the other is not, so the colour change has to get through both ways of
  // drawing.
  addBox(Vec3(0.8f, 0, 0), shared, Vec3(0.6f)).isStatic = true;
  // A frame is drawn with the old colour first, so that anything the renderer keeps from it would
  // show as a wrong colour in the second.
  drawFrame();
  shared->setMainColor(Rgba(0.9f, 0.9f, 0.1f));
  const auto frame = drawFrame();
  for (float x : {-0.8f, 0.8f}) {
    SCOPED_TRACE(x);
    const Vec3 s = platform::Camera::main()->worldToScreenPoint(Vec3(x, 0, 0));
    EXPECT_COLOR_NEAR(frame.pixel(static_cast<int>(s.x), kHeight / 2), Rgba(0.9f, 0.9f, 0.1f), 0.01f);
  }
}

TEST_F(OffscreenTest, ToonBoxIsOutlinedAndShadedByTheSun) {
  addCamera(Vec3(0, 0, -4));
  auto& sunNode = engine().createNode("Sun");
  sunNode.setRotation(platform::lookRotation(Vec3(-1, 0, 0.2f)));  // light from the right
  sunNode.addComponent<platform::Sun>();
  auto toon = std::make_shared<platform::Material>("Toon", platform::ShaderKind::Toon);
  toon->setMainColor(Rgba(0.9f, 0.6f, 0.2f));
  const Rgba outline{0.0f, 0.0f, 0.0f};
  toon->setColor("_OutlineColor", outline);
  toon->setFloat("_OutlineWidth", 3);
  auto& box = addBox(Vec3(0), toon);
  // The turn puts a vertical edge of the box at the middle of the picture, so samples 15 pixels to
  // either side of it land on different faces.
  box.node().setRotation(platform::fromEuler(Vec3(0, 45, 0)));  // two faces towards the camera
  const auto frame = drawFrame();

  const int mid = kHeight / 2;
  int left = 0, right = kWidth - 1;
  // Used to walk inwards from both sides along the middle row; the first pixel that is not
  // background is the outer rim of the box, where the outline must be.
  auto isBackground = [&](int x) { return distance(frame.pixel(x, mid), platform::Camera::main()->background) < 0.02f; };
  while (left < kWidth / 2 && isBackground(left)) ++left;
  while (right > kWidth / 2 && isBackground(right)) --right;
  // The walk stops at the middle even when nothing was drawn, so reaching it means that no box was
  // found.
  ASSERT_LT(left, kWidth / 2);
  EXPECT_COLOR_NEAR(frame.pixel(left, mid), outline, 0.05f);
  EXPECT_COLOR_NEAR(frame.pixel(right, mid), outline, 0.05f);
  // The face turned to the sun (the right one) is brighter than the face turned away.
  const Rgba lit = frame.pixel(kWidth / 2 + 15, mid), shade = frame.pixel(kWidth / 2 - 15, mid);
  EXPECT_GT(lit.r + lit.g + lit.b, shade.r + shade.g + shade.b + 0.1f);
}

TEST_F(OffscreenTest, RepeatedMeshesAndStaticGeometryTakeFewDrawCalls) {
  addCamera(Vec3(0, 4, -12));
  auto mat = unlit(Rgba(0.5f, 0.5f, 0.5f));
  auto ground = unlit(Rgba(0.2f, 0.6f, 0.2f));
  // Five rows of eight: i = 13 gives x = 13 % 8 - 4 = 1 and z = 13 / 8 = 1.
  for (int i = 0; i < 40; ++i) addBox(Vec3(static_cast<float>(i % 8) - 4, 0, static_cast<float>(i / 8)), mat, Vec3(0.3f));
  // Static props are copies of one mesh too, moving or not: one call for all sixty boxes.
  for (int i = 0; i < 20; ++i) addBox(Vec3(static_cast<float>(i) * 0.4f - 4, -1, 3), ground, Vec3(0.3f)).isStatic = true;
  // Level geometry of its own mesh: two pieces of one material merge into one static batch.
  for (float x : {-3.0f, 3.0f}) {
    auto& strip = engine().createNode("Strip").addComponent<platform::MeshRenderer>();
    // Each strip gets a newly built mesh, so the two cannot be drawn as copies of one mesh and
    // have to be merged to share a call.
    strip.setMesh(std::make_shared<platform::MeshData>(
        platform::buildRibbon({Vec3(x, -1.5f, -2), Vec3(x, -1.5f, 6)}, platform::RibbonDesc{.width = 2, .thickness = 0})));
    strip.setSharedMaterial(ground);
    strip.isStatic = true;
  }
  drawFrame();
  const platform::FrameStats& s = renderer().lastFrame();
  EXPECT_EQ(s.instances, 61);  // 60 copies, one static batch
  EXPECT_EQ(s.staticBatches, 1);
  // One call for the sixty boxes, although they use two materials, and one for the merged strips.
  EXPECT_EQ(s.drawCalls, 2);
}

TEST_F(OffscreenTest, ScreenshotWritesAPng) {
  addCamera();
  addSky(engine(), kTop, kBottom);
  drawFrame();
  testing_support::TempFolder folder;
  // The test does not create the "shots" folder, so the screenshot has to make it before it can
  // write.
  const auto file = folder.path() / "shots" / "frame.png";
  ASSERT_TRUE(renderer().screenshot(file));
  std::ifstream in(file, std::ios::binary);
  // Zeroed so that a missing or short file leaves no stray bytes to compare. A PNG begins with one
  // non-text byte followed by the letters PNG, which is why the check starts at magic + 1.
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(OffscreenTest, NothingDrawnBeforeTheFirstFrame) {
  EXPECT_TRUE(renderer().capture().rgba.empty());
  testing_support::TempFolder folder;
  EXPECT_FALSE(renderer().screenshot(folder.path() / "none.png"));
  EXPECT_TRUE(log.contains("nothing has been drawn"));
}

}  // namespace
}  // namespace render_test

#include "tests/platform/render/showcase.h"

namespace render_test {
namespace {

TEST_F(OffscreenTest, LevelWithSixtyCharactersStaysWithinTheDrawCallBudget) {
  const ShowcaseStats s = buildShowcase(engine(), 60);
  const auto frame = drawFrame();
  const platform::FrameStats& f = renderer().lastFrame();
  EXPECT_EQ(s.characters, 60);
  EXPECT_GT(f.instances, s.renderers / 2);  // most of the crowd is in view
  // For sixty characters this is under 2.5 calls each, with the level and the UI counted in.
  EXPECT_LT(f.drawCalls, 150);
  EXPECT_GT(f.uiQuads, 4);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST(RendererLifetimeTest, WindowClosedFirstLeavesANullRenderer) {
  platform::Engine engine;
  engine.scenes().createScene("Test");
  // The engine owns the renderer, so this reference stays valid after the window's scope below has
  // ended.
  auto& renderer = engine.system<platform::Renderer>();
  {
    platform::Window window;
    platform::WindowOptions o;
    o.offscreen = true;
    o.width = 64;
    o.height = 64;
    // open() and attach() return something that tests true on failure, so false is the good result
    // here.
    ASSERT_FALSE(window.open(o));
    ASSERT_FALSE(renderer.attach(&window));
    engine.frame(1.0f / 60);
    // Shows that a frame really was drawn, so the empty capture at the end means the picture was
    // dropped with the window.
    EXPECT_EQ(renderer.capture().width, 64);
  }  // the window and its context go first, as an early return in the app would have it
  EXPECT_FALSE(renderer.attached());
  engine.frame(1.0f / 60);  // draws nothing, touches nothing
  EXPECT_EQ(renderer.lastFrame().drawCalls, 0);
  EXPECT_TRUE(renderer.capture().rgba.empty());
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(OffscreenTest, FaceDrawsItsEyesAndMouthAndNothingElse) {
  addCamera(Vec3(0, 0, -1.6f), 40);
  auto& head = engine().createNode("Head");
  head.setRotation(platform::fromEuler(Vec3(0, 180, 0)));  // looking at the camera
  auto& face = head.addComponent<platform::MeshRenderer>();
  face.setShape(platform::MeshShape::Face);
  auto mat = std::make_shared<platform::Material>("Face", platform::ShaderKind::Face);
  const Rgba skin{0.95f, 0.8f, 0.65f};
  mat->setMainColor(skin);
  mat->setTexture("_EyeTexture", "EyesOpen");
  mat->setTexture("_MouthTexture", "MouthSmile");
  face.setSharedMaterial(mat);
  // Draws a new frame at each call and sorts its pixels by colour. Ink is a channel sum below 0.6;
  // pink is strong red with green below 0.6. The skin, with a sum of 2.4 and green at 0.8, counts
  // as neither.
  auto inkAndPink = [&] {
    const auto frame = drawFrame();
    int ink = 0, pink = 0, background = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Rgba c = frame.pixel(x, y);
        ink += c.r + c.g + c.b < 0.6f ? 1 : 0;
        pink += c.r > 0.8f && c.g < 0.6f ? 1 : 0;
        background += distance(c, platform::Camera::main()->background) < 0.02f ? 1 : 0;
      }
    // The patch is cut out around its features: it sits on a head that shows the skin.
    EXPECT_GT(background, kWidth * kHeight * 4 / 5);
    return std::pair(ink, pink);
  };
  const auto [openInk, smilePink] = inkAndPink();
  EXPECT_GT(openInk, 100);
  EXPECT_GT(smilePink, 50);
  face.material().setTexture("_EyeTexture", "EyesClosed");
  face.material().setTexture("_MouthTexture", "MouthNeutral");
  const auto [closedInk, neutralPink] = inkAndPink();
  EXPECT_LT(closedInk, openInk);
  EXPECT_EQ(neutralPink, 0);
}

TEST_F(OffscreenTest, FlagFadesWithItsSwipeOpacity) {
  addCamera();
  auto flag = std::make_shared<platform::Material>("Flag", platform::ShaderKind::Flag);
  const Rgba red{0.9f, 0.1f, 0.1f};
  flag->setMainColor(red);
  auto& r = addBox(Vec3(0), flag);
  // With no outline, the pixel read below depends only on the flag's colour and the background
  // behind it.
  r.outline = false;
  const Rgba bg = platform::Camera::main()->background;
  const struct {
    float opacity;
    Rgba expected;
  } cases[] = {{1, red}, {0.5f, platform::lerp(bg, red, 0.5f)}, {0, bg}};
  for (const auto& c : cases) {
    // The same material is changed between frames, so each frame has to pick up the current
    // opacity: 1 gives pure red, 0.5 an even mix with the background, 0 the background alone.
    flag->setFloat("_SwipeOpacity", c.opacity);
    const auto frame = drawFrame();
    SCOPED_TRACE(c.opacity);
    EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), c.expected, 0.03f);
  }
}

// The screen outline's lit program packs its values into fewer outputs than the hull's: a lit,
// striped box (its normal, position and v all read) shows the same pixels inside its silhouette
// by either path.
TEST_F(OffscreenTest, LitStripedBoxShowsTheSameInsideItsEdgeWithEitherOutlinePath) {
  addCamera(Vec3(0, 0, -4));
  auto m = std::make_shared<platform::Material>("Striped", platform::ShaderKind::Toon);
  m->setMainColor(Rgba(0.9f, 0.6f, 0.2f));
  m->setColor("_StripeColor", Rgba(0.2f, 0.3f, 0.9f));
  m->setFloat("_StripeLength", 0.5f);
  m->setColor("_OutlineColor", Rgba(0.1f, 0.1f, 0.1f));
  auto& box = addBox(Vec3(0), m, Vec3(1.6f));
  box.node().setRotation(platform::fromEuler(Vec3(20, 35, 0)));
  renderer().setOutlineMode(platform::OutlineMode::Screen);
  const auto screen = drawFrame();
  renderer().setOutlineMode(platform::OutlineMode::Hull);
  const auto hull = drawFrame();
  // A square of 49 by 49 pixels around the centre. It stays away from the silhouette, where the
  // two outline paths may differ.
  const int cx = kWidth / 2, cy = kHeight / 2, r = 24;
  float spread = 0;  // the two colours of the stripes, and the faces' light, are in the square
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      // The limit lets one channel be off by a single 8-bit step, as rounding may cause. ASSERT
      // ends the test at the first mismatch instead of reporting up to 2401 of them.
      ASSERT_LT(distance(screen.pixel(x, y), hull.pixel(x, y)), 1.5f / 255) << x << ", " << y;
      spread = std::max(spread, distance(screen.pixel(x, y), screen.pixel(cx, cy)));
    }
  // Guards the comparison itself: a square of one flat colour would match in both modes without
  // stripes or light having been tested.
  EXPECT_GT(spread, 0.3f);
}

}  // namespace
}  // namespace render_test
