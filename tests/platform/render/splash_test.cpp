// Slip Away tests. The splash drawn offscreen: the library's sky with the title over it, never a
// black pixel, and a renderer that draws its scenes as before once the splash has been shown.
// Also what reaches the window (the frame as drawn, pixel for pixel) and pictures on materials,
// near and far, which read every level of their mip chain.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/render/material.h"
#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::FrameCapture;
using platform::Rgba;
using platform::Vec3;

const Rgba kTop{0.2f, 0.5f, 0.9f}, kBottom{0.9f, 0.8f, 0.6f};

struct PixelCounts {
  int black = 0;  // every channel below 0.05
  int white = 0;  // every channel above 0.9: the title's glyphs
  int ink = 0;    // the title's dark blue outline
};

PixelCounts count(const FrameCapture& f, int y0, int y1) {
  PixelCounts c;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Rgba p = f.pixel(x, y);
      if (std::max({p.r, p.g, p.b}) < 0.05f) ++c.black;
      if (std::min({p.r, p.g, p.b}) > 0.9f) ++c.white;
      if (distance(p, Rgba(0.10f, 0.16f, 0.36f)) < 0.08f) ++c.ink;
    }
  return c;
}

class SplashTest : public OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    sky_ = engine().system<platform::Materials>().find("Sky");
    ASSERT_TRUE(sky_);
    sky_->setColor("_Color1", kTop);
    sky_->setColor("_Color3", kBottom);
  }
  platform::MaterialPtr sky_;
};

TEST_F(SplashTest, TheSkyOfTheLibraryWithTheTitleAcrossTheUpperMiddle) {
  struct Case {
    const char* title;
    bool lettered;
  };
  for (const Case& c : {Case{"Slip Away", true}, Case{"", false}}) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(renderer().drawSplash(c.title));
    const FrameCapture f = renderer().capture();
    ASSERT_EQ(f.width, kWidth);
    ASSERT_EQ(f.height, kHeight);
    EXPECT_COLOR_NEAR(f.pixel(kWidth / 2, 0), kTop, 0.02f);
    EXPECT_COLOR_NEAR(f.pixel(kWidth / 2, kHeight - 1), kBottom, 0.02f);
    EXPECT_COLOR_NEAR(f.pixel(1, kHeight / 2), platform::lerp(kBottom, kTop, 0.5f), 0.02f);

    // The title sits in a band around 38 % from the top; nothing else is lettered.
    const int bandTop = kHeight * 30 / 100, bandBottom = kHeight * 46 / 100;
    const PixelCounts above = count(f, 0, bandTop), band = count(f, bandTop, bandBottom),
                      below = count(f, bandBottom, kHeight);
    EXPECT_EQ(above.black + band.black + below.black, 0)
        << "a splash is never black, not even in part";
    EXPECT_EQ(above.white + below.white, 0);
    if (c.lettered) {
      EXPECT_GT(band.white, kWidth) << "white glyphs";
      EXPECT_GT(band.ink, kWidth / 2) << "their outline";
    } else {
      EXPECT_EQ(band.white, 0);
    }
  }
}

TEST_F(SplashTest, TheSceneDrawsAsUsualAfterTheSplash) {
  ASSERT_TRUE(renderer().drawSplash("Slip Away"));
  const Rgba background{0.3f, 0.3f, 0.35f};
  addCamera().background = background;
  const Rgba green{0.1f, 0.8f, 0.2f};
  addBox(Vec3(0, 0, 0), unlit(green));
  addBox(Vec3(0, 0, 2), unlit(Rgba(0.9f, 0.1f, 0.1f)), Vec3(3));  // behind the green one
  const FrameCapture f = drawFrame();
  EXPECT_COLOR_NEAR(f.pixel(kWidth / 2, kHeight / 2), green, 0.01f);  // the depth test is back on
  EXPECT_COLOR_NEAR(f.pixel(kWidth / 2, 2), background, 0.01f);       // no sky left over
  EXPECT_EQ(count(f, 0, kHeight).white, 0);
}

// The window's own back buffer, read as a capture is (the top row first).
FrameCapture readWindow(int w, int h) {
  FrameCapture out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h) * 4)};
  std::vector<std::uint8_t> raw(out.rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row],
                &raw[static_cast<std::size_t>(h - 1 - y) * row], row);
  return out;
}

TEST_F(SplashTest, TheWindowGetsTheFrameAsDrawn) {
  auto same = [](const FrameCapture& drawn, const FrameCapture& shown) {
    for (int y = 0; y < drawn.height; ++y)
      for (int x = 0; x < drawn.width; ++x)
        if (distance(drawn.pixel(x, y), shown.pixel(x, y)) > 0.5f / 255)
          return testing::AssertionFailure() << "differs at " << x << ", " << y;
    return testing::AssertionSuccess();
  };
  ASSERT_TRUE(renderer().drawSplash("Slip Away"));
  EXPECT_TRUE(same(renderer().capture(), readWindow(kWidth, kHeight))) << "the splash";
  addCamera();
  addBox(Vec3(0.5f, 0.8f, 0), unlit(Rgba(0.1f, 0.8f, 0.2f)));
  const FrameCapture frame = drawFrame();
  EXPECT_TRUE(same(frame, readWindow(kWidth, kHeight))) << "a frame of the scene";
}

TEST_F(SplashTest, NothingToDrawIntoWithoutAWindow) {
  renderer().attach(nullptr);
  EXPECT_FALSE(renderer().drawSplash("Slip Away"));
  EXPECT_TRUE(renderer().capture().rgba.empty());
}

// A picture tints a material alike whether the texture is read at full size or from the
// smallest levels of its mip chain; a chain that is incomplete or wrongly sized reads black.
TEST_F(OffscreenTest, APictureOnAMaterialKeepsItsColourNearAndFar) {
  addCamera(Vec3(0, 0, -5));
  const Rgba green{0.1f, 0.8f, 0.2f};
  auto textured = unlit(green);
  textured->setTexture("_MainTex", "White");
  auto& near = addBox(Vec3(-1.5f, 0, 0), textured, Vec3(2));
  auto& far = addBox(Vec3(0, 0, 150), textured, Vec3(3));                     // a few pixels across
  addBox(Vec3(0, 0, 400), unlit(Rgba(0.9f, 0.1f, 0.1f)), Vec3(400, 400, 1));  // a red wall behind
  const FrameCapture f = drawFrame();
  auto pixelAt = [&](Vec3 world) {
    const Vec3 s = platform::Camera::main()->worldToScreenPoint(world);
    return f.pixel(static_cast<int>(s.x), kHeight - 1 - static_cast<int>(s.y));
  };
  EXPECT_COLOR_NEAR(pixelAt(near.node().position()), green, 0.02f);
  EXPECT_COLOR_NEAR(pixelAt(far.node().position()), green, 0.02f);
}

}  // namespace
}  // namespace render_test
