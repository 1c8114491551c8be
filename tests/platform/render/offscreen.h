// Slip Away tests. An offscreen window shared by a suite and an engine per test with the
// renderer attached: tests build a scene in code, draw one frame and read its pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace render_test {

// Keeps one window of 180 by 320 pixels open for a whole suite, and ties the renderer to it from
// SetUp to TearDown of each test. A test places a camera and boxes through the helpers, calls
// drawFrame to step and read back, then compares pixels with EXPECT_COLOR_NEAR. That macro
// evaluates its colours once and measures them with distance().
class OffscreenTest : public testing_support::EngineTest {
 protected:
  static constexpr int kWidth = 180;
  static constexpr int kHeight = 320;

  static void SetUpTestSuite() {
    window_ = std::make_unique<platform::Window>();
    platform::WindowOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.offscreen = true;
    auto error = window_->open(o);
    ASSERT_FALSE(error) << *error;
  }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    EngineTest::SetUp();
    // The window object exists even if opening it failed, so the pointer alone is not enough.
    ASSERT_TRUE(window_ && window_->isOpen());
    engine().scenes().createScene("Test");
    platform::Input::setScreen(window_->size(), window_->dpi());
    auto error = renderer().attach(window_.get());
    ASSERT_FALSE(error) << *error;
  }
  void TearDown() override {
    // Detaching comes before the base class tears down, and the window stays open for the next
    // test.
    renderer().attach(nullptr);
    EngineTest::TearDown();
  }

  platform::Renderer& renderer() { return engine().system<platform::Renderer>(); }

  // A camera at `position` looking along +z.
  platform::Camera& addCamera(platform::Vec3 position = {0, 0, -5}, float fov = 60) {
    auto& n = engine().createNode("Camera");
    n.setPosition(position);
    auto& c = n.addComponent<platform::Camera>();
    c.fieldOfView = fov;
    return c;
  }
  // Every call makes a new material; boxes share one when they are given the same pointer.
  platform::MaterialPtr unlit(platform::Rgba color) {
    auto m = std::make_shared<platform::Material>("Test", platform::ShaderKind::Unlit);
    m->setMainColor(color);
    return m;
  }
  platform::MeshRenderer& addBox(platform::Vec3 position, platform::MaterialPtr material,
                                 platform::Vec3 scale = platform::Vec3(1)) {
    auto& n = engine().createNode("Box");
    n.setPosition(position);
    n.setLocalScale(scale);
    auto& r = n.addComponent<platform::MeshRenderer>();
    r.setShape(platform::MeshShape::Box);
    r.setSharedMaterial(std::move(material));
    return r;
  }
  platform::FrameCapture drawFrame() {
    // Drawing also moves the simulation on by one frame.
    step(1);
    return renderer().capture();
  }

  static std::unique_ptr<platform::Window> window_;
};

inline std::unique_ptr<platform::Window> OffscreenTest::window_;

// The largest difference of any one channel counts, not the sum, and alpha is left out: (0.5, 0.5,
// 0.5) against (0.5, 0.4, 0.5) gives 0.1.
inline float distance(platform::Rgba a, platform::Rgba b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace render_test

// Colour comparisons with the colour printed on failure.
#define EXPECT_COLOR_NEAR(actual, expected, tolerance)                                      \
  do {                                                                                      \
    const platform::Rgba a_ = (actual), e_ = (expected);                                    \
    EXPECT_LE(render_test::distance(a_, e_), (tolerance))                                   \
        << "got (" << a_.r << ", " << a_.g << ", " << a_.b << ") expected (" << e_.r << ", " \
        << e_.g << ", " << e_.b << ")";                                                     \
  } while (0)
