// Slip Away tests. Text layout: alignment, wrapping, lines that do not fit, shrinking to fit.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/font.h"
#include "platform/ui/ui.h"

namespace {

using platform::TextAlign;
using platform::Vec2;

// The edges start inside out, so the first glyph sets all four and later ones only widen them.
// With no glyphs the extent keeps these starting values.
struct Extent {
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
};
Extent extentOf(const platform::TextLayout& l) {
  Extent e;
  for (const auto& g : l.glyphs) {
    e.left = std::min(e.left, g.min.x);
    e.right = std::max(e.right, g.max.x);
    e.bottom = std::min(e.bottom, g.min.y);
    e.top = std::max(e.top, g.max.y);
  }
  return e;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = platform::Font::get();
    // A fatal failure here keeps the test body from running, so the tests use font without a null
    // check of their own.
    ASSERT_NE(font, nullptr) << "the default bold sans (fonts-dejavu-core) is missing";
  }
  // The size is fixed at 40 here, and the tolerances and limits in the tests below are chosen for
  // that size.
  platform::TextLayout layout(const char* text, Vec2 box, TextAlign align, bool wrap = true) {
    platform::TextStyle s;
    s.size = 40;
    s.align = align;
    s.wrap = wrap;
    return font->layout(text, box, s);
  }
  const platform::Font* font = nullptr;
};

TEST_F(FontTest, AlignmentPlacesTheLineInTheBox) {
  const Vec2 box(400, 200);
  struct Case {
    TextAlign align;
    float left, right, middleY;  // expected edges; < 0: not checked
  };
  const Case cases[] = {
      {TextAlign::UpperLeft, 0, -1, -1},   {TextAlign::MiddleCenter, -1, -1, 100},
      {TextAlign::LowerRight, -1, 400, -1}, {TextAlign::UpperRight, -1, 400, -1}};
  for (const Case& c : cases) {
    const Extent e = extentOf(layout("SLIP", box, c.align));
    SCOPED_TRACE(static_cast<int>(c.align));
    if (c.left >= 0) {
      EXPECT_NEAR(e.left, c.left, 4);
    }
    if (c.right >= 0) {
      EXPECT_NEAR(e.right, c.right, 4);
    }
    // The middle is (200, 100) in the 400 x 200 box. Only MiddleCenter sets middleY, so its
    // horizontal centre is checked here too.
    if (c.middleY >= 0) {
      EXPECT_NEAR((e.bottom + e.top) / 2, c.middleY, 6);
      EXPECT_NEAR((e.left + e.right) / 2, 200, 3);
    }
    // This relies on TextAlign listing its values three to a row, upper row first: 0 to 2 give row
    // 0 and 6 to 8 give row 2. Reordering the enum would break it.
    const int row = static_cast<int>(c.align) / 3;
    if (row == 0) {
      // Y grows upwards, so a line of size 40 at the top of a box 200 high must reach above 160.
      EXPECT_GT(e.top, 200 - 40);
    } else if (row == 2) {
      EXPECT_LT(e.bottom, 12);
    }
  }
}

TEST_F(FontTest, WrapsAtSpacesAndDropsLinesThatDoNotFit) {
  // The box is as wide as two words plus 2 units of slack, so a third word cannot join the line
  // and four words make two lines.
  const float width = font->measure("SLIP AWAY", 40);
  auto l = layout("SLIP AWAY SLIP AWAY", Vec2(width + 2, 400), TextAlign::UpperLeft);
  EXPECT_EQ(l.lines, 2);
  EXPECT_LE(l.extent.x, width + 2);
  EXPECT_EQ(layout("SLIP AWAY SLIP AWAY", Vec2(width + 2, 400), TextAlign::UpperLeft, false).lines, 1);
  EXPECT_EQ(layout("A\nB\nC", Vec2(400, 400), TextAlign::UpperLeft).lines, 3);
  // Room for two lines only: the third is left out, nothing spills below the box.
  const float two = font->lineHeight(40) * 2.5f;
  // Two and a half line heights leave half a line over, which must not be used for a cut-off third
  // line.
  l = layout("A\nB\nC", Vec2(400, two), TextAlign::UpperLeft);
  EXPECT_EQ(l.lines, 2);
  EXPECT_GE(extentOf(l).bottom, -1);
}

TEST_F(FontTest, ShrinkToFitLowersTheSizeUntilTheTextFits) {
  platform::TextStyle s;
  s.size = 80;
  // With wrapping off, a smaller size is the only way to get this text into a width of 200.
  s.wrap = false;
  s.shrinkToFit = true;
  s.minSize = 10;
  const Vec2 box(200, 100);
  const auto l = font->layout("COINS 12345", box, s);
  EXPECT_LT(l.fontSize, 80);
  EXPECT_GE(l.fontSize, 10);
  EXPECT_LE(l.extent.x, 200.5f);
  s.minSize = 70;  // not allowed to shrink enough: stops at the floor
  EXPECT_FLOAT_EQ(font->layout("COINS 12345", box, s).fontSize, 70);
}

TEST(Utf8Test, DecodesAndReplacesBadBytes) {
  // The literal is split because a hex escape takes every hex digit that follows, so the 2 would
  // join the 97. The bytes C3 97 carry the bits 0x03 and 0x17, which make 0xD7.
  EXPECT_EQ(platform::decodeUtf8("x\xC3\x97" "2"), (std::vector<std::uint32_t>{'x', 0xD7, '2'}));
  EXPECT_EQ(platform::decodeUtf8("\xE2\x98\x85"), (std::vector<std::uint32_t>{0x2605}));
  // The lead byte promises a second byte but the text ends, so one U+FFFD takes its place.
  EXPECT_EQ(platform::decodeUtf8("a\xC3"), (std::vector<std::uint32_t>{'a', 0xFFFD}));
  EXPECT_EQ(platform::decodeUtf8("\xFF" "b"), (std::vector<std::uint32_t>{0xFFFD, 'b'}));
}

}  // namespace
