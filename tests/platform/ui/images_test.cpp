// Slip Away tests. The built-in pictures and picture lookup.
#include <gtest/gtest.h>

#include <utility>

#include "platform/ui/images.h"
#include "tests/support/log_capture.h"

namespace {

using platform::Images;

// Pixels of a picture that pass a test of their colour.
template <class F>
int count(const platform::Image& img, F pass) {
  // Counts rather than exact pixels are compared, so small changes to a drawing do not break the
  // tests.
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += pass(img.pixel(x, y)) ? 1 : 0;
  return n;
}
// Nearly opaque and dark: the three channels together stay under 0.6, an average of 0.2 each.
bool ink(platform::Rgba c) { return c.a > 0.5f && c.r + c.g + c.b < 0.6f; }
// Strong red with limited green. White fails on its green, and blue is not looked at.
bool pink(platform::Rgba c) { return c.a > 0.5f && c.r > 0.8f && c.g < 0.6f; }

TEST(ImagesTest, EveryBuiltinIsASquarePictureWithSomethingOnIt) {
  // The names come from the picture list itself, so a newly added built-in is tested without a
  // change here.
  for (const std::string& name : Images::builtinNames()) {
    const platform::Image* img = Images::find(name);
    ASSERT_NE(img, nullptr) << name;
    EXPECT_EQ(img->width, img->height) << name;
    EXPECT_EQ(img->rgba.size(), static_cast<std::size_t>(img->width * img->height * 4)) << name;
    // At least half a percent of the picture must be solid: a 100 x 100 picture needs more than 50
    // such pixels.
    EXPECT_GT(count(*img, [](platform::Rgba c) { return c.a > 0.5f; }), img->width * img->height / 200) << name;
  }
}

// The round shapes are drawn inside their square: a picture stretched over a rounded tile (a
// glow behind a reward) must not show the square's corners.
TEST(ImagesTest, RoundShapesAreClearInTheirCorners) {
  for (const char* name : {"Circle", "SoftCircle", "Spark", "Ring", "Coin", "EmojiSurprised"}) {
    const platform::Image& img = *Images::find(name);
    const int far = img.width - 1, near = img.width / 10;
    const std::pair<int, int> corners[] = {{0, 0}, {far, 0}, {0, far}, {far, far}, {near, near}};
    for (auto [x, y] : corners)
      EXPECT_LT(img.pixel(x, y).a, 0.01f) << name << " at " << x << "," << y;
  }
}

TEST(ImagesTest, FacePartsDifferWhereTheyShould) {
  const auto& open = *Images::find("EyesOpen");
  const auto& closed = *Images::find("EyesClosed");
  const auto& wink = *Images::find("EyesWink");
  // A wink has one eye open and one closed, so its dark area must lie strictly between those of
  // the other two pictures.
  EXPECT_GT(count(open, ink), count(wink, ink));
  EXPECT_GT(count(wink, ink), count(closed, ink));
  // Eyes keep to the upper half, mouths to the lower half.
  for (const auto* img : {&open, &closed, &wink})
    for (int y = img->height / 2; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) ASSERT_LT(img->pixel(x, y).a, 0.01f) << img->name;
  const auto& smile = *Images::find("MouthSmile");
  const auto& neutral = *Images::find("MouthNeutral");
  // Pink tells the two mouths apart: the smile must show some, the neutral mouth not a single
  // pixel.
  EXPECT_GT(count(smile, pink), 20);
  EXPECT_EQ(count(neutral, pink), 0);
  for (const auto* img : {&smile, &neutral})
    for (int y = 0; y < img->height / 2; ++y)
      for (int x = 0; x < img->width; ++x) ASSERT_LT(img->pixel(x, y).a, 0.01f) << img->name;
}

TEST(ImagesTest, UnknownNameWarnsOnceAndGivesNothing) {
  // The capture must exist before the first lookup, since the warning is given once and the later
  // lookups stay silent.
  testing_support::LogCapture log;
  EXPECT_FALSE(Images::exists("NoSuchPicture"));
  EXPECT_EQ(Images::find("NoSuchPicture"), nullptr);
  EXPECT_EQ(Images::find("NoSuchPicture"), nullptr);
  EXPECT_EQ(log.warnings().size(), 1u);
  EXPECT_TRUE(log.contains("no picture named 'NoSuchPicture'"));
}

}  // namespace
