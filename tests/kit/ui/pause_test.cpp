// Slip Away tests. Around the run on the game scene's own screens: the pause menu (the app
// leaving the foreground, Escape, the resume button) stops the game's time only while a level is
// played and gives back the time scale it found; the HUD shows the run's standing; the completed
// screen says how coins are won when none were.
#include <gtest/gtest.h>

#include "kit/ui/pause_menu.h"
#include "platform/ui/images.h"
#include "tests/kit/ui/screens_fixture.h"

namespace screens_test {
namespace {

class PauseTest : public ScreensTest {
 protected:
  kit::UIPauseMenu& menu() { return *engine().findFirst<kit::UIPauseMenu>(); }
  bool panelShown() { return node("UI/PauseMenu/Panel").activeSelf(); }
  void startRun() {
    load();
    tap({270, 480});
    stepSeconds(1);
    ASSERT_TRUE(screens().screen_hud->IsShown());
  }
};

TEST_F(PauseTest, LeavingTheForegroundPausesTheRunUntilThePlayerResumes) {
  startRun();
  engine().appPause(true);
  step();
  ASSERT_TRUE(menu().IsPaused());
  EXPECT_TRUE(panelShown());
  const float before = platform::Time::time();
  stepSeconds(2);
  EXPECT_EQ(platform::Time::time(), before) << "the game's time stands still";
  engine().appPause(false);
  step();
  EXPECT_TRUE(menu().IsPaused()) << "back in the foreground the menu waits for the player";
  tap(menu().BTN_resume->node().position());
  EXPECT_FALSE(menu().IsPaused());
  EXPECT_FALSE(panelShown());
  stepSeconds(1);
  EXPECT_GT(platform::Time::time(), before);
}

// Only a level being played pauses: not the start screen, nor a level already won or lost.
TEST_F(PauseTest, NothingPausesAroundTheRun) {
  struct Case {
    const char* what;
    std::function<void()> reach;
  };
  const Case cases[] = {
      {"the start screen", [this] { load(); }},
      {"a lost level", [this] { startRun(); kit::LevelManagerBase::Instance()->NotifyLevelFailed(); }},
      {"a won level", [this] { startRun(); kit::LevelManagerBase::Instance()->NotifyLevelComplete(); }},
  };
  for (const Case& c : cases) {
    c.reach();
    engine().appPause(true);
    input().pressKey(platform::Key::Escape);
    step();
    EXPECT_FALSE(menu().IsPaused()) << c.what;
    EXPECT_NE(platform::Time::timeScale(), 0.0f) << c.what;
    engine().appPause(false);
    platform::Time::setTimeScale(1);
  }
}

// Over the pause menu the settings take Escape: it closes them, and the next one resumes.
TEST_F(PauseTest, EscapeClosesTheSettingsOverTheMenuBeforeItResumes) {
  startRun();
  input().pressKey(platform::Key::Escape);
  step();
  ASSERT_TRUE(menu().IsPaused());
  auto& settings = *engine().findFirst<kit::UISettingsPanel>();
  tap(node("UI/PauseMenu/Panel/Card/Settings").position());
  step();
  ASSERT_TRUE(settings.IsOpen());
  input().pressKey(platform::Key::Escape);
  step();
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_TRUE(menu().IsPaused());
  input().pressKey(platform::Key::Escape);
  step();
  EXPECT_FALSE(menu().IsPaused());
}

// Escape pauses and resumes, Space resumes; a slow motion running when the menu opened goes on.
TEST_F(PauseTest, ResumingGivesBackTheTimeScaleItFound) {
  startRun();
  for (platform::Key resumeKey : {platform::Key::Escape, platform::Key::Space}) {
    platform::Time::setTimeScale(0.25f);
    input().pressKey(platform::Key::Escape);
    step();
    ASSERT_TRUE(menu().IsPaused());
    EXPECT_EQ(platform::Time::timeScale(), 0.0f);
    input().pressKey(resumeKey);
    step();
    EXPECT_FALSE(menu().IsPaused());
    EXPECT_EQ(platform::Time::timeScale(), 0.25f);
  }
}

TEST_F(PauseTest, TheHudShowsTheLevelTheProgressAndWhatTheTreasuresWillBeWorth) {
  kit::RunStanding standing;
  const auto before = kit::Screen_HUD::RunReport;
  kit::Screen_HUD::RunReport = [&] { return standing; };
  load({4, 0, 0, 0, 0});
  tap({270, 480});
  stepSeconds(1);
  struct Case {
    float progress;
    int treasures;
    const char* count;
    const char* worth;
  };
  const Case cases[] = {{0, 0, "x0", "0"}, {0.4f, 1, "x1", "50"}, {0.75f, 3, "x3", "150"}, {1.5f, 2, "x2", "100"}};
  for (const Case& c : cases) {
    standing = {1, c.progress, c.treasures};
    step();
    EXPECT_EQ(textAt("UI/Screens/HUD/Level/Text"), "LEVEL 4") << "the save record's level";
    EXPECT_EQ(textAt("UI/Screens/HUD/Treasures/Count"), c.count);
    EXPECT_EQ(textAt("UI/Screens/HUD/Treasures/Worth"), c.worth);
    EXPECT_EQ(node("UI/Screens/HUD/Progress/Fill").getComponent<platform::UiImage>()->fillAmount,
              std::min(c.progress, 1.0f));
  }
  kit::Screen_HUD::RunReport = before;
}

TEST_F(PauseTest, TheCompletedScreenSaysHowCoinsAreWonWhenNoneWere) {
  for (int score : {0, 40}) {
    load();
    tap({270, 480});
    runner::GameManager::Instance()->AddScore(score);
    kit::LevelManagerBase::Instance()->NotifyLevelComplete();
    for (int frame = 0; frame < 60 * 6 && !screens().levelCompleted->IsShown(); ++frame) step();
    ASSERT_TRUE(screens().levelCompleted->IsShown());
    EXPECT_EQ(node("UI/Screens/LevelCompleted/NoCoinsHint").activeSelf(), score == 0) << score;
  }
}

}  // namespace
}  // namespace screens_test

namespace screens_test {
namespace {

// Space closes the settings without starting the run; the next Space starts it.
TEST_F(ScreensTest, SpaceClosesTheSettingsBeforeItStartsTheRun) {
  load();
  auto& settings = *engine().findFirst<kit::UISettingsPanel>();
  settings.Open();
  step();
  input().pressKey(platform::Key::Space);
  step();
  EXPECT_FALSE(settings.IsOpen());
  EXPECT_FALSE(gm().IsLevelStarted());
  input().pressKey(platform::Key::Space);
  step();
  EXPECT_TRUE(gm().IsLevelStarted());
}

}  // namespace
}  // namespace screens_test
