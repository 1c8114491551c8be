// Slip Away tests. The start of a window run, on the offscreen surface: the splash is presented
// before the first scene loads, every frame up to the level's first is drawn (none black), and
// the level's first frame follows.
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

// The share of pixels with every channel below 0.06.
float blackShare(const platform::FrameCapture& f) {
  long black = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const platform::Rgba p = f.pixel(x, y);
      if (std::max({p.r, p.g, p.b}) < 0.06f) ++black;
    }
  return static_cast<float>(black) / static_cast<float>(std::max(1, f.width * f.height));
}

struct Presented {
  bool splash;
  platform::FrameCapture frame;
};

TEST(WindowStart, TheSplashIsPresentedBeforeTheFirstSceneLoadsAndUntilTheLevelIsDrawn) {
  testing_support::TempFolder data;
  app::Options options;
  options.level = 1;
  options.seconds = 0.2;
  options.mute = true;
  options.dataDir = data.path().string();

  std::vector<std::string> events;  // "splash", "loading", "level" in the order they happened
  std::vector<Presented> frames;
  app::SessionProbe probe;
  probe.offscreenWindow = true;
  probe.startFrame = [&](const platform::FrameCapture& f, bool splash) {
    events.push_back(splash ? "splash" : "level");
    frames.push_back({splash, f});
  };
  probe.firstSceneLoading = [&] { events.push_back("loading"); };

  std::ostringstream out, err;
  const int code = app::runSession(options, out, err, {}, probe);
  if (code == 1) GTEST_SKIP() << "no offscreen GL here: " << err.str();
  ASSERT_EQ(code, 0) << err.str();
  platform::DataFolder::clearOverride();
  kit::Loader::levelOverride.reset();

  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "splash") << "the first present of the window is the splash";
  const auto loading = std::find(events.begin(), events.end(), "loading");
  ASSERT_NE(loading, events.end());
  EXPECT_GE(loading - events.begin(), 1);
  EXPECT_TRUE(std::all_of(events.begin(), loading, [](auto& e) { return e == "splash"; }));
  ASSERT_EQ(std::count(events.begin(), events.end(), "level"), 1)
      << "the level's first frame, once";
  EXPECT_EQ(events.back(), "level");

  // Every frame the start presents is drawn: the sky of the splash, then the level.
  platform::Engine engine;
  const platform::Rgba skyTop = engine.system<platform::Materials>().find("Sky")->color("_Color1");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(std::string(frames[i].splash ? "splash" : "level") + ", frame " +
                 std::to_string(i));
    const platform::FrameCapture& f = frames[i].frame;
    ASSERT_GT(f.width, 0);
    EXPECT_LT(blackShare(f), 0.05f);
    if (frames[i].splash) {
      const platform::Rgba top = f.pixel(f.width / 2, 0);
      EXPECT_NEAR(top.b, skyTop.b, 0.02f);
      EXPECT_NEAR(top.r, skyTop.r, 0.02f);
    }
  }
  EXPECT_NE(frames.back().frame.rgba, frames.front().frame.rgba) << "the level replaces the splash";
}

}  // namespace
