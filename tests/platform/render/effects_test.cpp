// Slip Away tests. Particles, the screen fade and the camera brain as the renderer shows them.
#include <gtest/gtest.h>

#include "platform/fx/camera.h"
#include "platform/fx/feedback.h"
#include "platform/fx/particles.h"
#include "platform/ui/ui.h"
#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::Rgba;
using platform::Vec3;

// Builds one small scene for each effect, steps the engine, and checks pixels and frame counters
// for particles, the screen fade, the camera brain's field of view and blob shadows. The helper
// below serves the particle tests: with no emission rate, no start speed and a ten second life,
// the one particle it emits stays a known sprite at a known place. It hands back the system, so a
// caller can still change its description before the first frame is drawn.
platform::ParticleSystem& still(platform::SceneNode& node, platform::ParticleLook look, Rgba color, float size) {
  auto& ps = node.addComponent<platform::ParticleSystem>();
  ps.desc.rateOverTime = 0;
  ps.desc.startSpeed = {0, 0};
  ps.desc.startSize = {size, size};
  ps.desc.startLifetime = {10, 10};
  ps.desc.startColors = {color};
  ps.desc.shape = platform::EmitterShape::Point;
  ps.desc.look = look;
  ps.desc.space = platform::SimulationSpace::World;
  ps.emit(1);
  return ps;
}

TEST_F(OffscreenTest, ParticlesFaceTheCameraInTheirColour) {
  addCamera();
  const Rgba red{0.9f, 0.1f, 0.1f};
  still(engine().createNode("Burst"), platform::ParticleLook::SoftCircle, red, 2);
  const auto frame = drawFrame();
  EXPECT_EQ(renderer().lastFrame().particles, 1);
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), red, 0.05f);  // the soft circle's opaque middle
  // The camera is 5 units away, which makes about 55 px a unit, so a disc 2 units across ends
  // about 55 px from the centre, well short of this corner.
  EXPECT_COLOR_NEAR(frame.pixel(5, 5), platform::Camera::main()->background, 0.01f);
}

TEST_F(OffscreenTest, ParticlesOnACanvasDrawInTheUiPassAtTheirScreenPosition) {
  auto& canvas = engine().createNode("Canvas");
  // Half the window's size makes the canvas 90 by 160 units, so one canvas unit covers 2 px.
  canvas.addComponent<platform::Canvas>().referenceResolution = platform::Vec2(kWidth, kHeight) * 0.5f;
  auto& node = canvas.createChild("Coins");
  node.addComponent<platform::UiRect>();
  node.setPosition(Vec3(60, 80, 0));  // screen pixels from the bottom-left corner
  still(node, platform::ParticleLook::Emoji, Rgba::white(), 20).desc.spriteIndex = 6;  // a coin
  const auto frame = drawFrame();
  auto gold = [&](int dx) {
    // Capture rows count from the top and the node's position from the bottom, so y 80 is row 239.
    const Rgba c = frame.pixel(60 + dx, kHeight - 1 - 80);
    return c.r > 0.7f && c.g > 0.45f && c.r - c.b > 0.3f;
  };
  EXPECT_TRUE(gold(0));
  EXPECT_TRUE(gold(14));   // 20 canvas units at 2 px a unit: 40 px across
  EXPECT_FALSE(gold(22));
  EXPECT_EQ(renderer().lastFrame().particles, 0);  // none in the 3D pass
}

TEST_F(OffscreenTest, ScreenFadeCoversAllButACircleAroundItsCentre) {
  addCamera();
  auto& setNode = engine().createNode("FadeOut");
  auto& set = setNode.addComponent<platform::FeedbackSet>();
  platform::Feedback fade;
  fade.kind = platform::FeedbackKind::Fade;
  fade.direction = platform::FadeDirection::Out;
  fade.ease = platform::Ease::Linear;
  fade.duration = 1;
  set.feedbacks = {fade};
  set.play(Vec3(0), 1);
  stepSeconds(0.5f);
  // The frame is captured without another step; drawFrame would move the fade on by one more
  // frame.
  auto frame = renderer().capture();
  const Rgba black{0, 0, 0};
  // Half way through a linear fade the circle is still open in the middle while both corners are
  // already covered.
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), platform::Camera::main()->background, 0.01f);
  EXPECT_COLOR_NEAR(frame.pixel(1, 1), black, 0.01f);
  EXPECT_COLOR_NEAR(frame.pixel(kWidth - 2, kHeight - 2), black, 0.01f);
  // This brings the time to 1.1 s, past the fade's one second, and the black must hold after the
  // end.
  stepSeconds(0.6f);
  frame = renderer().capture();
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), black, 0.01f);
}

TEST_F(OffscreenTest, CameraTakesItsBrainsFieldOfView) {
  auto& camera = addCamera(Vec3(0), 60);
  // With no blend time the view goes straight to the virtual camera's 30 degrees and passes
  // through no values between.
  camera.node().addComponent<platform::CameraBrain>().blendTime = 0;
  EXPECT_FLOAT_EQ(camera.liveFieldOfView(), 60);  // no virtual camera yet: its own
  auto& vcam = engine().createNode("Close").addComponent<platform::VirtualCamera>();
  vcam.fieldOfView = 30;
  step(2);
  EXPECT_FLOAT_EQ(camera.liveFieldOfView(), 30);
}

}  // namespace
}  // namespace render_test

#include "platform/physics/collider.h"

namespace render_test {
namespace {

TEST_F(OffscreenTest, BlobShadowDropsOntoTheGroundBelowALeap) {
  auto& camera = addCamera(Vec3(0, 10, 0), 60);
  camera.node().setRotation(platform::fromEuler(Vec3(90, 0, 0)));  // looking straight down
  const Rgba grey{0.8f, 0.8f, 0.8f};
  // The box is one unit high and centred half a unit down, so its top face lies at height 0.
  auto& ground = addBox(Vec3(0, -0.5f, 0), unlit(grey), Vec3(20, 1, 20));
  ground.node().setLayer(8);
  ground.node().addComponent<platform::BoxCollider>();
  auto& leaper = engine().createNode("Leaper");
  leaper.setPosition(Vec3(0, 4, 2));
  auto& shadow = leaper.addComponent<platform::BlobShadow>();
  shadow.radius = 0.5f;
  shadow.opacity = 1;
  auto darkness = [&](Vec3 world) {
    // Each call steps and draws a new frame, so changes made to the shadow or the leaper since the
    // last call are in it.
    const auto frame = drawFrame();
    const Vec3 s = platform::Camera::main()->worldToScreenPoint(world);
    const Rgba c = frame.pixel(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
    return grey.r - c.r;
  };
  // Without ground layers the disc floats at the node, nearer the camera and further out.
  EXPECT_LT(darkness(Vec3(0, 0, 2)), 0.02f);
  // From height 10 the two points fall on different pixels: the ground point, 10 units away, about
  // 55 px from the centre, the leaper, 6 units away, about 92 px. The floating disc is some 23 px
  // in radius there, so it doesn't reach the ground point.
  EXPECT_GT(darkness(Vec3(0, 4, 2)), 0.3f);
  shadow.groundMask = platform::LayerSet::of(8);
  const float onGround = darkness(Vec3(0, 0, 2));
  EXPECT_GT(onGround, 0.15f);
  EXPECT_LT(darkness(Vec3(0, 4, 2)), 0.02f);
  leaper.setPosition(Vec3(0, 0.5f, 2));  // lower: a darker disc
  EXPECT_GT(darkness(Vec3(0, 0, 2)), onGround + 0.1f);
}

}  // namespace
}  // namespace render_test
