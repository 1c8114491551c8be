// Slip Away tests. Quick taps through the real input path: a mouse press and release that reach
// the window between two frames (a quick click on a slow phone, here 10 frames a second) start
// the run every time and press every button they land on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/components.h"
#include "app/taps.h"
#include "kit/core/game_manager_base.h"
#include "kit/core/level_loading.h"
#include "kit/core/level_manager_base.h"
#include "kit/core/save_manager.h"
#include "kit/core/settings.h"
#include "kit/ui/pause_menu.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/io/data_folder.h"
#include "platform/window/window.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr float kSlowFrame = 0.1f;  // 10 frames a second

class QuickTap : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DataFolder::setOverride(data_.path());
    kit::SaveManager::ResetSave();
    kit::Loader::levelOverride = 1;
    engine_.emplace();
    app::registerGameComponents(engine_->registry());
    ASSERT_FALSE(engine_->scenes().loadBuildList(engine_->assetsRoot() / "build.json"));
    platform::WindowOptions options;
    options.offscreen = true;
    if (auto error = window_.open(options)) GTEST_SKIP() << "no offscreen window here: " << *error;
    window_.pumpEvents();
    platform::Input::setSource(window_.input());
    platform::Random::initState(1);
    ASSERT_FALSE(engine_->scenes().loadNow("Game", platform::LoadMode::Single));
  }
  void TearDown() override {
    platform::Input::setSource(nullptr);
    engine_.reset();
    window_.close();
    platform::Time::setTimeScale(1);
    platform::DataFolder::clearOverride();
    kit::Loader::levelOverride.reset();
  }

  void frame() {
    window_.pumpEvents();
    engine_->frame(kSlowFrame);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Press and release at a screen point (pixels from the bottom-left), both before the next frame.
  void quickClick(platform::Vec2 at) {
    const int x = static_cast<int>(at.x), y = window_.height() - static_cast<int>(at.y);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
      SDL_PushEvent(&e);
    }
  }
  // A quick click on the node at `path`, which must be shown and not covered.
  void quickClickOn(const std::string& path) {
    platform::Scene* game = engine_->scenes().find("Game");
    ASSERT_NE(game, nullptr);
    platform::SceneNode* node = game->find(path);
    ASSERT_NE(node, nullptr) << path;
    platform::Vec2 at;
    ASSERT_TRUE(app::tapPoint(*node, at)) << path << " is hidden or covered";
    quickClick(at);
  }
  kit::GameManagerBase& gm() { return *kit::GameManagerBase::Instance(); }
  kit::UIManagerBase& ui() { return *kit::UIManagerBase::Instance(); }
  kit::UIPauseMenu& pause() { return *engine_->findFirst<kit::UIPauseMenu>(); }

  testing_support::TempFolder data_;
  std::optional<platform::Engine> engine_;
  platform::Window window_;
};

// Anywhere on the start screen, whatever the frame the click falls behind.
TEST_F(QuickTap, AQuickClickStartsTheRunEveryTime) {
  const platform::Vec2 size = window_.size();
  const platform::Vec2 points[] = {{0.5f, 0.5f}, {0.2f, 0.3f}, {0.8f, 0.7f}, {0.5f, 0.1f}};
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0) {
      ASSERT_FALSE(engine_->scenes().loadNow("Game", platform::LoadMode::Single));
    }
    frames(1 + attempt % 4);
    ASSERT_FALSE(gm().IsLevelStarted()) << "attempt " << attempt << " waits for the tap";
    quickClick(points[attempt % 4] * size);
    frames(2);
    EXPECT_TRUE(gm().IsLevelStarted()) << "attempt " << attempt;
  }
}

// The buttons around the run, each pressed by one quick click.
TEST_F(QuickTap, AQuickClickPressesTheButtonsAroundTheRun) {
  // The settings: open, a switch, done; the run has not started meanwhile.
  frames(3);
  quickClickOn("UI/Screens/Start/SettingsButton");
  frames(4);
  auto& settings = *engine_->findFirst<kit::UISettingsPanel>();
  ASSERT_TRUE(settings.IsOpen());
  quickClickOn("UI/Settings/Panel/Card/Music/Switch");
  frames(2);
  EXPECT_FALSE(kit::Settings::current.music);
  quickClickOn("UI/Settings/Panel/Card/Done");
  frames(2);
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_FALSE(gm().IsLevelStarted()) << "the settings' presses are not the start tap";

  // Pause and resume.
  quickClick(window_.size() * 0.5f);
  frames(10);
  ASSERT_TRUE(gm().IsLevelStarted());
  quickClickOn("UI/Screens/HUD/Pause");
  frames(4);
  ASSERT_TRUE(pause().IsPaused());
  EXPECT_EQ(platform::Time::timeScale(), 0.0f);
  // The settings open over the menu too, and closing them leaves the run paused.
  quickClickOn("UI/PauseMenu/Panel/Card/Settings");
  frames(4);
  ASSERT_TRUE(settings.IsOpen());
  quickClickOn("UI/Settings/Panel/Card/Done");
  frames(2);
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_TRUE(pause().IsPaused());
  quickClickOn("UI/PauseMenu/Panel/Card/Resume");
  frames(2);
  EXPECT_FALSE(pause().IsPaused());
  EXPECT_EQ(platform::Time::timeScale(), 1.0f);

  // Try again.
  kit::LevelManagerBase::Instance()->NotifyLevelFailed();
  for (int i = 0; i < 40 && !ui().Screens().levelFailed->IsShown(); ++i) frame();
  frames(10);  // its buttons pop in
  quickClickOn("UI/Screens/LevelFailed/TryAgain");
  frames(2);
  EXPECT_TRUE(ui().Screens().levelFailed->HasAlreadyClickedTryAgain());
}

// The completed screen's continue.
TEST_F(QuickTap, AQuickClickPressesContinue) {
  quickClick(window_.size() * 0.5f);
  frames(10);
  ASSERT_TRUE(gm().IsLevelStarted());
  kit::LevelManagerBase::Instance()->NotifyLevelComplete();
  for (int i = 0; i < 200 && !ui().Screens().levelCompleted->IsShown(); ++i) frame();
  ASSERT_TRUE(ui().Screens().levelCompleted->IsShown());
  frames(20);  // its buttons pop in
  quickClickOn("UI/Screens/LevelCompleted/Continue");
  frames(2);
  EXPECT_TRUE(ui().Screens().levelCompleted->HasClickedContinue());
}

}  // namespace
