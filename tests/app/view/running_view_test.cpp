// Slip Away tests. The running view, drawn offscreen: after a few seconds of an autopilot run
// the camera follows the runner down the track under the sky. Also writes the frame as a PNG
// (the --screenshot path) and checks it.
#include <gtest/gtest.h>

#include "app/autopilot.h"
#include "app/components.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/core/random.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace {

struct Counts {
  int sky = 0, road = 0, other = 0;
};

// Sorts pixels by colour family: sky (blue above the rest), road (sand), other (runner, grass,
// scenery, outlines).
Counts classify(const platform::FrameCapture& f, int x0, int y0, int x1, int y1) {
  Counts c;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const platform::Rgba p = f.pixel(x, y);
      if (p.b > p.r + 0.15f && p.b > p.g) ++c.sky;
      else if (p.r > 0.62f && p.g > 0.55f && p.b > 0.4f && p.r > p.b + 0.1f && p.g < p.r) ++c.road;
      else ++c.other;
    }
  return c;
}

TEST(RunningView, TheCameraFollowsTheRunnerDownTheTrack) {
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  kit::SaveManager::ResetSave();
  kit::Loader::levelOverride = 1;
  {
    platform::Engine engine;
    app::registerGameComponents(engine.registry());
    ASSERT_FALSE(engine.scenes().loadBuildList(engine.assetsRoot() / "build.json"));
    platform::Window window;
    platform::WindowOptions options;
    options.offscreen = true;
    if (auto error = window.open(options)) GTEST_SKIP() << "no offscreen GL here: " << *error;
    auto& renderer = engine.system<platform::Renderer>();
    ASSERT_FALSE(renderer.attach(&window));
    platform::Input::setSource(std::make_shared<app::Autopilot>());
    platform::Random::initState(1);
    ASSERT_FALSE(engine.scenes().loadNow("Game", platform::LoadMode::Single));
    for (int i = 0; i < 60 * 6; ++i) engine.frame(1.0f / 60.0f);

    const platform::FrameCapture frame = renderer.capture();
    ASSERT_GT(frame.width, 0);
    const int w = frame.width, h = frame.height;
    const Counts top = classify(frame, 0, 0, w, h / 8);
    const Counts lowerMiddle = classify(frame, w / 4, h / 2, 3 * w / 4, 7 * h / 8);
    const Counts runner = classify(frame, w * 3 / 8, h * 9 / 20, w * 5 / 8, h * 3 / 4);
    // Above: sky over the hills (the score's pill and the scenery take the rest of the band).
    EXPECT_GT(top.sky, w * (h / 8) / 4) << "sky above";
    EXPECT_GT(top.sky, 4 * top.road) << "sky above, not the road";
    EXPECT_GT(lowerMiddle.road, lowerMiddle.sky) << "the track below the camera";
    EXPECT_GT(runner.other, (w / 4) * (h * 3 / 10) / 20) << "the runner in the middle of the view";

    const auto png = data.path() / "view.png";
    ASSERT_TRUE(renderer.screenshot(png));
    auto bytes = platform::readFile(png).bytes;
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes[1], 'P');
    renderer.attach(nullptr);
    platform::Input::setSource(nullptr);
  }
  platform::DataFolder::clearOverride();
  kit::Loader::levelOverride.reset();
}

}  // namespace
