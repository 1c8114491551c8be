// Slip Away tests. One frame of every level of the build list, drawn offscreen a few seconds
// into an autopilot run: the frame has content (not blank, not one colour, with the sky above
// and the level's own ground and scenery below). One test case a level.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/autopilot.h"
#include "app/components.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/core/random.h"
#include "platform/io/data_folder.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

// Colours cut to 4 bits a channel, and how many pixels have each.
std::map<int, int> colourCounts(const platform::FrameCapture& f, int y0, int y1) {
  std::map<int, int> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < f.width; ++x) {
      const std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
      ++counts[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
    }
  return counts;
}

int largest(const std::map<int, int>& counts) {
  int most = 0;
  for (const auto& [colour, n] : counts) most = std::max(most, n);
  return most;
}

class LevelShot : public ::testing::TestWithParam<int> {};

TEST_P(LevelShot, TheRunningViewHasContent) {
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  kit::SaveManager::ResetSave();
  kit::Loader::levelOverride = GetParam();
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
    for (int i = 0; i < 60 * 3; ++i) engine.frame(1.0f / 60.0f);

    const platform::FrameCapture frame = renderer.capture();
    ASSERT_GT(frame.width, 0);
    const int w = frame.width, h = frame.height;
    const auto all = colourCounts(frame, 0, h);
    // The road under the runner takes about half the portrait frame in one tone (more in the
    // flat light of the evening skins); a blank or one-colour frame takes all of it.
    EXPECT_LT(largest(all), w * h * 2 / 3) << "no colour covers two thirds of the frame";
    EXPECT_GT(all.size(), 60u) << "a drawn level has many colours";
    // The lower half (the road under the runner, mostly) is drawn too, with its shading,
    // kerbs and the runner on it.
    EXPECT_GT(colourCounts(frame, h / 2, h).size(), 20u);
    renderer.attach(nullptr);
    platform::Input::setSource(nullptr);
  }
  platform::DataFolder::clearOverride();
  kit::Loader::levelOverride.reset();
}

INSTANTIATE_TEST_SUITE_P(BuildList, LevelShot, ::testing::ValuesIn(testing_support::levelsOfBuildList(std::filesystem::path(SLIPAWAY_ASSETS_DIR) / "build.json")),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

}  // namespace
