// Slip Away tests. The start of a window run, on the offscreen surface: the splash is presented
// before the first scene loads, every frame up to the level's first is drawn (none black), and
// the level's first frame follows. Content whose frames draw nothing keeps the splash up.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "kit/core/level_loading.h"
#include "platform/io/data_folder.h"
#include "platform/render/material.h"
#include "tests/support/engine_fixture.h"

namespace {

// The share of pixels with every channel below 0.12 (the renderer clears to 0.08 without a camera).
float blackShare(const platform::FrameCapture& f) {
  long black = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const platform::Rgba p = f.pixel(x, y);
      if (std::max({p.r, p.g, p.b}) < 0.12f) ++black;
    }
  return static_cast<float>(black) / static_cast<float>(std::max(1, f.width * f.height));
}

struct Start {
  int code = -1;
  std::string err;
  std::vector<std::string> events;  // "splash", "loading", "level" in the order they happened
  std::vector<platform::FrameCapture> frames;  // what each "splash" and "level" presented
  std::vector<bool> splash;                    // for each of the frames
};

// A window run of `seconds` of game time with the content under `assets` (empty: the game's).
Start runWindowStart(double seconds, const std::filesystem::path& assets = {}) {
  testing_support::TempFolder data;
  app::Options options;
  options.level = 1;
  options.seconds = seconds;
  options.mute = true;
  options.dataDir = data.path().string();
  Start s;
  app::SessionProbe probe;
  probe.offscreenWindow = true;
  probe.startFrame = [&](const platform::FrameCapture& f, bool splash) {
    s.events.push_back(splash ? "splash" : "level");
    s.frames.push_back(f);
    s.splash.push_back(splash);
  };
  probe.firstSceneLoading = [&] { s.events.push_back("loading"); };
  std::ostringstream out, err;
  s.code = app::runSession(options, out, err, assets, probe);
  s.err = err.str();
  platform::DataFolder::clearOverride();
  kit::Loader::levelOverride.reset();
  return s;
}

// The library's sky colour at the top of the screen, as the splash shows it.
platform::Rgba skyTop() {
  platform::Engine engine;
  return engine.system<platform::Materials>().find("Sky")->color("_Color1");
}

void expectEveryFrameDrawn(const Start& s) {
  const platform::Rgba top = skyTop();
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    SCOPED_TRACE(std::string(s.splash[i] ? "splash" : "level") + ", frame " + std::to_string(i));
    const platform::FrameCapture& f = s.frames[i];
    ASSERT_GT(f.width, 0);
    EXPECT_LT(blackShare(f), 0.05f);
    if (s.splash[i]) {
      const platform::Rgba p = f.pixel(f.width / 2, 0);
      EXPECT_NEAR(p.r, top.r, 0.02f);
      EXPECT_NEAR(p.b, top.b, 0.02f);
    }
  }
}

TEST(WindowStart, TheSplashIsPresentedBeforeTheFirstSceneLoadsAndUntilTheLevelIsDrawn) {
  const Start s = runWindowStart(0.2);
  if (s.code == 1) GTEST_SKIP() << "no offscreen GL here: " << s.err;
  ASSERT_EQ(s.code, 0) << s.err;

  ASSERT_FALSE(s.events.empty());
  EXPECT_EQ(s.events.front(), "splash") << "the first present of the window is the splash";
  const auto loading = std::find(s.events.begin(), s.events.end(), "loading");
  ASSERT_NE(loading, s.events.end());
  EXPECT_TRUE(std::all_of(s.events.begin(), loading, [](auto& e) { return e == "splash"; }));
  ASSERT_EQ(std::count(s.events.begin(), s.events.end(), "level"), 1)
      << "the level's first frame, once";
  EXPECT_EQ(s.events.back(), "level");
  expectEveryFrameDrawn(s);
  EXPECT_NE(s.frames.back().rgba, s.frames.front().rgba) << "the level replaces the splash";
}

TEST(WindowStart, FramesThatDrawNothingLeaveTheSplashUp) {
  const Start s = runWindowStart(0.1, std::filesystem::path(TEST_DATA_DIR) / "nothing_drawn");
  if (s.code == 1) GTEST_SKIP() << "no offscreen GL here: " << s.err;
  ASSERT_EQ(s.code, 0) << s.err;
  const auto loading = std::find(s.events.begin(), s.events.end(), "loading");
  ASSERT_NE(loading, s.events.end());
  EXPECT_GT(s.events.end() - loading, 1) << "frames of the window loop were presented";
  EXPECT_EQ(std::count(s.events.begin(), s.events.end(), "level"), 0);
  expectEveryFrameDrawn(s);
}

}  // namespace
