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
  EXPECT_COLOR_NEAR(frame.pixel(5, 5), platform::Camera::main()->background, 0.01f);
}

TEST_F(OffscreenTest, ParticlesOnACanvasDrawInTheUiPassAtTheirScreenPosition) {
  auto& canvas = engine().createNode("Canvas");
  canvas.addComponent<platform::Canvas>().referenceResolution = platform::Vec2(kWidth, kHeight);
  auto& node = canvas.createChild("Coins");
  node.addComponent<platform::UiRect>();
  node.setPosition(Vec3(40, 60, 0));  // screen pixels from the bottom-left corner
  still(node, platform::ParticleLook::Emoji, Rgba::white(), 30).desc.spriteIndex = 6;  // a coin
  const auto frame = drawFrame();
  const Rgba c = frame.pixel(40, kHeight - 1 - 60);
  EXPECT_GT(c.r, 0.8f);  // gold, not the grey clear colour
  EXPECT_GT(c.g, 0.6f);
  EXPECT_GT(c.r - c.b, 0.3f);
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
  auto frame = renderer().capture();
  const Rgba black{0, 0, 0};
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), platform::Camera::main()->background, 0.01f);
  EXPECT_COLOR_NEAR(frame.pixel(1, 1), black, 0.01f);
  EXPECT_COLOR_NEAR(frame.pixel(kWidth - 2, kHeight - 2), black, 0.01f);
  stepSeconds(0.6f);
  frame = renderer().capture();
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), black, 0.01f);
}

TEST_F(OffscreenTest, CameraTakesItsBrainsFieldOfView) {
  auto& camera = addCamera(Vec3(0), 60);
  camera.node().addComponent<platform::CameraBrain>().blendTime = 0;
  EXPECT_FLOAT_EQ(camera.liveFieldOfView(), 60);  // no virtual camera yet: its own
  auto& vcam = engine().createNode("Close").addComponent<platform::VirtualCamera>();
  vcam.fieldOfView = 30;
  step(2);
  EXPECT_FLOAT_EQ(camera.liveFieldOfView(), 30);
}

}  // namespace
}  // namespace render_test
