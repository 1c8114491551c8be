// Slip Away tests. Texts and images drawn by the UI pass, read back as pixels.
#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "tests/platform/render/offscreen.h"

namespace render_test {
namespace {

using platform::Rgba;
using platform::Vec2;

class UiDrawTest : public OffscreenTest {
 protected:
  // A canvas whose reference resolution is the screen, so canvas units are pixels.
  platform::SceneNode& canvas() {
    auto& n = engine().createNode("Canvas");
    n.addComponent<platform::Canvas>().referenceResolution = Vec2(kWidth, kHeight);
    return n;
  }
  // A rect of `size` centred on the screen.
  platform::SceneNode& centred(platform::SceneNode& parent, Vec2 size) {
    auto& n = parent.createChild("Item");
    n.addComponent<platform::UiRect>().sizeDelta = size;
    return n;
  }
  static bool bright(Rgba c) { return c.r + c.g + c.b > 1.5f; }
};

TEST_F(UiDrawTest, TextDrawsGlyphPixelsInsideItsRectAndNoneOutside) {
  auto& node = centred(canvas(), Vec2(150, 90));
  auto& text = node.addComponent<platform::UiText>();
  text.text = "SLIP AWAY wraps onto lines";
  text.fontSize = 30;
  const auto frame = drawFrame();
  // The rect spans x 15..165 and y 115..205 (top-down) on a 180 x 320 screen.
  int inside = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool in = x >= 15 && x < 165 && y >= 115 && y < 205;
      if (bright(frame.pixel(x, y))) (in ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);
}

struct FillCase {
  const char* name;
  platform::ImageFill method;
  int origin;
  bool clockwise;
  Vec2 filled, empty;  // sample points as fractions of the rect (0, 0 bottom-left)
};

class ImageFillTest : public UiDrawTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ImageFillTest, HalfFillCoversHalfTheRect) {
  const FillCase& c = GetParam();
  auto& node = centred(canvas(), Vec2(120, 120));
  auto& image = node.addComponent<platform::UiImage>();
  image.color = Rgba(1, 1, 0.2f);
  image.fillMethod = c.method;
  image.fillOrigin = c.origin;
  image.fillClockwise = c.clockwise;
  image.fillAmount = 0.5f;
  const auto frame = drawFrame();
  auto at = [&](Vec2 f) {
    const int x = 30 + static_cast<int>(f.x * 120), yUp = 100 + static_cast<int>(f.y * 120);
    return frame.pixel(x, kHeight - 1 - yUp);
  };
  EXPECT_TRUE(bright(at(c.filled)));
  EXPECT_FALSE(bright(at(c.empty)));
  // About half the rect's pixels are lit.
  int lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lit += bright(frame.pixel(x, y)) ? 1 : 0;
  EXPECT_NEAR(lit, 120 * 120 / 2, 120 * 3);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, ImageFillTest,
    ::testing::Values(
        FillCase{"FromLeft", platform::ImageFill::Horizontal, 0, true, {0.2f, 0.5f}, {0.8f, 0.5f}},
        FillCase{"FromRight", platform::ImageFill::Horizontal, 1, true, {0.8f, 0.5f}, {0.2f, 0.5f}},
        FillCase{"FromBottom", platform::ImageFill::Vertical, 0, true, {0.5f, 0.2f}, {0.5f, 0.8f}},
        FillCase{"FromTop", platform::ImageFill::Vertical, 1, true, {0.5f, 0.8f}, {0.5f, 0.2f}},
        FillCase{"RadialTopClockwise", platform::ImageFill::Radial, 2, true, {0.8f, 0.5f}, {0.2f, 0.5f}},
        FillCase{"RadialTopCounter", platform::ImageFill::Radial, 2, false, {0.2f, 0.5f}, {0.8f, 0.5f}},
        FillCase{"RadialBottomClockwise", platform::ImageFill::Radial, 0, true, {0.2f, 0.5f}, {0.8f, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiDrawTest, CanvasGroupAlphaMultipliesDownTheTree) {
  auto& root = canvas();
  auto& outer = centred(root, Vec2(100, 100));
  outer.addComponent<platform::CanvasGroup>().alpha = 0.5f;
  auto& inner = centred(outer, Vec2(100, 100));
  inner.addComponent<platform::CanvasGroup>().alpha = 0.5f;
  inner.addComponent<platform::UiImage>().color = Rgba(1, 1, 1);
  EXPECT_FLOAT_EQ(platform::CanvasGroup::effectiveAlpha(inner), 0.25f);
  const auto frame = drawFrame();
  // White at a quarter over the dark clear colour.
  const Rgba bg(0.08f, 0.08f, 0.1f);
  EXPECT_COLOR_NEAR(frame.pixel(kWidth / 2, kHeight / 2), platform::lerp(bg, Rgba(1, 1, 1), 0.25f), 0.02f);
}

TEST_F(UiDrawTest, PictureAndRoundedCornersShape) {
  auto& root = canvas();
  auto& rounded = centred(root, Vec2(100, 100));
  auto& box = rounded.addComponent<platform::UiImage>();
  box.cornerRadius = 40;
  const auto frame = drawFrame();
  EXPECT_TRUE(bright(frame.pixel(kWidth / 2, kHeight / 2)));
  EXPECT_FALSE(bright(frame.pixel(41, 111)));  // the very corner of the rect is cut away
  EXPECT_TRUE(bright(frame.pixel(41, 160)));   // the middle of its left edge is not
}

}  // namespace
}  // namespace render_test
