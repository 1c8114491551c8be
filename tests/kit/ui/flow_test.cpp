// Slip Away tests. The screen flow of one attempt on the game scene's own screens: the start
// tap, the failed and completed screens with their once-only buttons, the restart after the
// fade-out, the keys, and the texts of a record.
#include <gtest/gtest.h>

#include "tests/kit/ui/screens_fixture.h"

namespace screens_test {
namespace {

TEST_F(ScreensTest, TheStartScreenIsTheOnlyOneShownAndATapStartsTheRunThenTheHUDComesIn) {
  load();
  EXPECT_EQ(shown(), (std::vector<kit::Screen*>{screens().startScreen.get()}));
  step(30);
  EXPECT_FALSE(gm().IsLevelStarted()) << "it waits for the tap";
  int starts = 0;
  gm().OnGameStart.subscribe([&] { ++starts; });
  tap({270, 200});
  EXPECT_TRUE(gm().IsLevelStarted());
  tap({100, 600});  // during the exit set: nothing more
  stepSeconds(1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(shown(), (std::vector<kit::Screen*>{screens().screen_hud.get()}));
}

// A run that nobody can tap (a headless run without the autopilot) starts at once.
TEST_F(ScreensTest, WithNoInputSourceTheRunStartsAtOnce) {
  platform::Input::setSource(nullptr);
  load();
  EXPECT_TRUE(gm().IsLevelStarted());
}

TEST_F(ScreensTest, TheScreenListHoldsEachScreenOnceHoweverOftenTheyAreShown) {
  load();
  for (int round = 0; round < 3; ++round) {
    ui().ScreenStart_NotifyOutroEnd();  // HUD
    ui().GameManager_NotifyLevelFailed();
    ui().ScreenHUD_DisplayLevelCompleteScreen();
    ui().InitUI();
    step();
    ASSERT_EQ(shown().size(), 1u);
  }
  for (const kit::Screen* s : {static_cast<kit::Screen*>(screens().startScreen.get()),
                               static_cast<kit::Screen*>(screens().screen_hud.get()),
                               static_cast<kit::Screen*>(screens().levelFailed.get()),
                               static_cast<kit::Screen*>(screens().levelCompleted.get())})
    EXPECT_EQ(std::count(kit::Screen::list().begin(), kit::Screen::list().end(), s), 1);
}

// Showing the start screen while it is shown reads the record again and re-arms its tap.
TEST_F(ScreensTest, DisplayingAShownScreenRunsItsDisplayStepAgain) {
  load({3, 0, 10, 0, 0});
  ASSERT_EQ(textAt("UI/Screens/Start/LevelPill/Text"), "LEVEL 3");
  tap({270, 480});
  ASSERT_TRUE(screens().startScreen->HasAlreadyClicked());
  kit::SaveManager::currentSave.level = 5;
  kit::SaveManager::currentSave.currencyCount = 77;
  ui().InitUI();
  EXPECT_TRUE(screens().startScreen->IsShown());
  EXPECT_EQ(textAt("UI/Screens/Start/LevelPill/Text"), "LEVEL 5");
  EXPECT_EQ(textAt("UI/Screens/Start/Coins/Text"), "77");
  EXPECT_FALSE(screens().startScreen->HasAlreadyClicked());
}

TEST_F(ScreensTest, KeysThatReachedFourGoBackToZeroAtTheNextAttempt) {
  struct Case {
    int keys, after;
  } cases[] = {{4, 0}, {6, 0}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    load({1, c.keys, 0, 0, 0});
    EXPECT_EQ(kit::SaveManager::currentSave.keyCount, c.after) << c.keys << " keys";
  }
}

// Two presses in one frame (a finger's release and the Space key), and presses after the first,
// on try again or continue: one restart, after the fade-out. (Two restarts asked for in the same
// frame both come due before either reload, so each would load the game again.) Continue leads
// to the next level (already saved), try again to the same one.
TEST_F(ScreensTest, TryAgainAndContinueActOnTheFirstPressOnlyAndScheduleOneRestart) {
  struct Case {
    const char* name;
    bool won;
  } cases[] = {{"try again", false}, {"continue", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load({2, 0, 0, 0, 0});
    tap({270, 480});
    if (c.won) {
      kit::LevelManagerBase::Instance()->NotifyLevelComplete();
      stepSeconds(5);  // the end score, the coin cloud, the completed screen
    } else {
      kit::LevelManagerBase::Instance()->NotifyLevelFailed();
    }
    stepSeconds(1.5f);  // the screen's intro brings the button up
    kit::UIButton* button = c.won ? screens().levelCompleted->ContinueButton()
                                  : screens().levelFailed->BTN_tryAgain.get();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->node().activeInHierarchy());
    const platform::Vec2 at = middleOf(*button);
    input().touchDown(100, at);
    step();
    input().touchUp(100, at);
    input().pressKey(platform::Key::Space);
    step();
    tap(at);
    EXPECT_TRUE(ui().IsRestartPending());
    stepSeconds(ui().RestartDelay() + 0.1f);
    EXPECT_EQ(reloads, 1);
    stepSeconds(1);
    EXPECT_EQ(reloads, 1) << "one restart";
    EXPECT_EQ(kit::SaveManager::currentSave.level, c.won ? 3 : 2);
  }
}

// The restart waits the fade-out's duration of scaled time: not at all while the debug pause
// holds the time scale at 0, and not a frame less than the fade once time runs again.
TEST_F(ScreensTest, TheRestartWaitsForTheFadeOutInScaledTimeAndNotWhilePaused) {
  load();
  tap({270, 480});
  kit::LevelManagerBase::Instance()->NotifyLevelFailed();
  stepSeconds(1.5f);
  const float fade = ui().RestartDelay();
  ASSERT_GT(fade, 0.3f);
  tap(middleOf(*screens().levelFailed->BTN_tryAgain));
  platform::Time::setTimeScale(0);
  stepSeconds(5);
  EXPECT_EQ(reloads, 0) << "paused";
  EXPECT_TRUE(ui().IsRestartPending());
  platform::Time::setTimeScale(1);
  stepSeconds(fade - 0.1f);
  EXPECT_EQ(reloads, 0) << "before the fade has closed";
  stepSeconds(0.15f);
  EXPECT_EQ(reloads, 1);
}

// A record at level 7 with 350 coins, completed with a score of 40: the start screen reads
// "LEVEL 7" and 350, the HUD "LEVEL 7", the completed screen "LEVEL 7", 40 and 390, and the HUD's counter has
// counted up to 390 exactly by the time the coin cloud stops.
TEST_F(ScreensTest, TheStartAndCompletedScreensShowTheRecordsNumbers) {
  load({7, 0, 350, 0, 0});
  EXPECT_EQ(textAt("UI/Screens/Start/LevelPill/Text"), "LEVEL 7");
  EXPECT_EQ(textAt("UI/Screens/Start/Coins/Text"), "350");
  tap({270, 480});
  runner::GameManager::Instance()->AddScore(40);
  stepSeconds(1);  // the start screen's exit set, then the HUD
  EXPECT_EQ(textAt("UI/Screens/HUD/Level/Text"), "LEVEL 7");
  auto& cloud = *node("UI/Screens/HUD/CoinCloud").getComponent<kit::EndScoreCoinCloudSequence>();
  std::string counterAtStop;
  cloud.OnSequenceStopped.subscribe([&] { counterAtStop = textAt("UI/Screens/HUD/Currency/Text"); });
  kit::LevelManagerBase::Instance()->NotifyLevelComplete();
  for (int frame = 0; frame < 60 * 6 && !screens().levelCompleted->IsShown(); ++frame) step();
  ASSERT_TRUE(screens().levelCompleted->IsShown());
  EXPECT_EQ(counterAtStop, "390");
  EXPECT_EQ(textAt("UI/Screens/LevelCompleted/Level"), "LEVEL 7");
  EXPECT_EQ(textAt("UI/Screens/LevelCompleted/Won/Value"), "40");
  EXPECT_EQ(textAt("UI/Screens/LevelCompleted/Total/Value"), "390");
  EXPECT_EQ(textAt("UI/Screens/HUD/EndScore/Value"), "40");
}

// A completed screen opened without a win (a test screen) reads the level the player is on, not
// the one below it: a fresh record shows LEVEL 1, never LEVEL 0. After a win it is the level won.
TEST_F(ScreensTest, ACompletedScreenShownWithoutAWinReadsThePlayersLevel) {
  struct Case {
    const char* type;
    const char* text;
    int level;
    const char* shows;
  } cases[] = {
      {"Screen_LevelCompleted", "UI/Screens/LevelCompleted/Level", 1, "LEVEL 1"},
      {"Screen_LevelCompleted", "UI/Screens/LevelCompleted/Level", 6, "LEVEL 6"},
      {"Screen_LevelCompleted_ChestRoom", "UI/Screens/LevelCompletedChestRoom/Level", 1, "LEVEL 1"},
      {"Screen_LevelCompleted_ChestRoom", "UI/Screens/LevelCompletedChestRoom/Level", 6, "LEVEL 6"},
      {"Screen_LevelCompleted_old", "UI/Screens/LevelCompletedKeys/Level", 1, "LEVEL 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " at level " << c.level);
    kit::UIManagerBase::forcedScreenType = c.type;
    load({c.level, 0, 0, 0, 0});
    EXPECT_EQ(textAt(c.text), c.shows);
  }
  kit::UIManagerBase::forcedScreenType.clear();

  load({1, 0, 0, 0, 0});
  tap({270, 480});
  kit::LevelManagerBase::Instance()->NotifyLevelComplete();
  for (int frame = 0; frame < 60 * 6 && !screens().levelCompleted->IsShown(); ++frame) step();
  ASSERT_TRUE(screens().levelCompleted->IsShown());
  EXPECT_EQ(textAt("UI/Screens/LevelCompleted/Level"), "LEVEL 1");
  EXPECT_EQ(kit::SaveManager::currentSave.level, 2);
}

// A death after the level was won leaves the completed level as it is.
TEST_F(ScreensTest, ADeathAfterTheWinDoesNotFailTheLevel) {
  load({4, 0, 0, 0, 0});
  tap({270, 480});
  kit::LevelManagerBase::Instance()->NotifyLevelComplete();
  kit::LevelManagerBase::Instance()->NotifyLevelFailed();
  EXPECT_EQ(gm().Outcome(), kit::LevelOutcome::Completed);
  EXPECT_FALSE(screens().levelFailed->IsShown());
  EXPECT_EQ(kit::SaveManager::currentSave.level, 5);
}

}  // namespace
}  // namespace screens_test
