// Slip Away tests. The display face for titles and numbers, found among the system's fonts, and
// the default face standing in for a face that is not installed; the round fader's circle.
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/font.h"
#include "platform/ui/ui.h"
#include "tests/support/log_capture.h"

namespace {

TEST(DisplayFace, ANamedFaceIsFoundAmongTheSystemFontsOrTheDefaultStandsIn) {
  const platform::Font* fallback = platform::Font::get();
  ASSERT_NE(fallback, nullptr) << "the default bold sans (fonts-dejavu-core) is missing";
  testing_support::LogCapture log;
  const platform::Font* missing = platform::Font::get("NoSuchFace-Heavy");
  EXPECT_EQ(missing, fallback);
  EXPECT_TRUE(log.contains("NoSuchFace-Heavy"));
  EXPECT_EQ(platform::Font::get("NoSuchFace-Heavy"), fallback);
  EXPECT_EQ(log.warnings().size(), 1u) << "said once";

  // The game's display face (fonts-league-spartan), an OpenType file, when it is installed.
  const platform::Font* display = platform::Font::get("LeagueSpartan-Black");
  ASSERT_NE(display, nullptr);
  if (display == fallback) GTEST_SKIP() << "fonts-league-spartan is not installed here";
  EXPECT_EQ(display->name(), "LeagueSpartan-Black");
  EXPECT_GT(display->measure("LEVEL 7", 48), 0);
}

TEST(RoundFader, CoverageRunsTheCircleFromTheWholeScreenToNothing) {
  platform::UiRoundFader fader;
  const platform::Vec2 screen{540, 960};
  fader.setCenter({270, 300});
  const float farCorner = glm::length(platform::Vec2(540, 960) - platform::Vec2(270, 300));
  struct Case {
    float coverage, radius;
  } cases[] = {{0, farCorner + 1}, {0.5f, (farCorner + 1) * 0.5f}, {1, 0}, {2, 0}, {-1, farCorner + 1}};
  for (const Case& c : cases) {
    fader.coverage = c.coverage;
    EXPECT_NEAR(fader.radius(screen), c.radius, 1e-3f) << c.coverage;
  }
}

}  // namespace
