// Slip Away tests. The between-levels screens on the game scene's own screens: the reward bar's
// gains and buttons, its fraction in the save file, the chest room's keys and chests, and the
// key-step completed screen's path at one to four keys.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/ui/economy.h"
#include "kit/ui/key_steps.h"
#include "kit/ui/register.h"
#include "tests/kit/ui/screens_fixture.h"

namespace screens_test {
namespace {

class EconomyTest : public ScreensTest {
 protected:
  void TearDown() override {
    kit::UIManagerBase::forcedScreenType.clear();
    ScreensTest::TearDown();
  }
  kit::Screen_RewardLoading& bar() { return *screens().rewardLoading.get(); }
  kit::Screen_ChestRoom& room() { return *screens().chestRoom.get(); }
  bool up(const platform::Ref<kit::UIButton>& b) { return b.get() && b->node().activeInHierarchy(); }
  std::string label() { return bar().TXT_loadingBar->text; }
  void press(const platform::Ref<kit::UIButton>& b) {
    ASSERT_TRUE(up(b));
    tap(middleOf(*b));
  }
};

// The bar's table: where it starts, where it ends, what is stored and written, which buttons
// come. The video's showing adds its own quarter to what the first showing stored.
TEST_F(EconomyTest, TheRewardBarGainsAQuarterPerShowingAndAQuarterMoreAfterItsVideo) {
  struct Case {
    float saved;
    bool video;  // take the video of the first showing
    const char* firstLabel;
    const char* lastLabel;
    float inFile;  // the fraction in the save file at the end
    bool rewardWon;
  } cases[] = {
      {0.5f, false, "50%", "75%", 0.75f, false},
      {0.75f, false, "75%", "100%", 0.0f, true},
      {0.5f, true, "75%", "100%", 0.0f, true},
      {0.0f, true, "25%", "50%", 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.saved << (c.video ? " with the video" : ""));
    load({2, 1, 40, c.saved, 0});
    ui().ScreenLevelCompleted_NotifyOutroEnd();  // 1 key: the bar
    step();
    EXPECT_EQ(label(), kit::Screen_RewardLoading::PercentText(c.saved)) << "while the intro plays";
    stepSeconds(1.5f);
    if (c.video) {
      EXPECT_FALSE(screens().rewardWon->IsShown());
      press(bar().BTN_pub);
      ASSERT_TRUE(screens().debugRewarded->IsShown());
      press(screens().debugRewarded->BTN_finish);
      ASSERT_TRUE(bar().IsShown());
      EXPECT_EQ(label(), c.firstLabel);
      stepSeconds(1.5f);
    }
    if (!c.rewardWon) {
      EXPECT_EQ(label(), c.lastLabel);
      EXPECT_TRUE(up(c.video ? bar().BTN_next : bar().BTN_pub));
    }
    EXPECT_EQ(screens().rewardWon->IsShown(), c.rewardWon);
    EXPECT_FLOAT_EQ(kit::SaveManager::LoadGame().currentRewardLoadingPercent, c.inFile);
    EXPECT_FLOAT_EQ(kit::SaveManager::currentSave.currentRewardLoadingPercent, c.inFile);
  }
}

TEST_F(EconomyTest, TheLabelShowsTheFloorOfThePercentage) {
  EXPECT_EQ(kit::Screen_RewardLoading::PercentText(0.25f), "25%");
  EXPECT_EQ(kit::Screen_RewardLoading::PercentText(0.999f), "99%");
  EXPECT_EQ(kit::Screen_RewardLoading::PercentText(0.004f), "0%");
  EXPECT_EQ(kit::Screen_RewardLoading::PercentText(1.25f), "125%");
}

// The pub button comes in after the count; the skip link 2 s of real time after the pub
// button's fade-in, also while the game is paused.
TEST_F(EconomyTest, TheSkipLinkFollowsTheVideoButtonTwoSecondsOfRealTimeLater) {
  load({2, 1, 0, 0.25f, 0});
  ui().ScreenLevelCompleted_NotifyOutroEnd();
  const float intro = bar().Animation()->introDuration();
  stepSeconds(intro + 0.3f + 0.1f);
  EXPECT_TRUE(up(bar().BTN_pub));
  EXPECT_FALSE(up(bar().BTN_skip));
  stepSeconds(0.25f);  // the pub button's fade-in, game time
  platform::Time::setTimeScale(0);
  stepSeconds(1.7f);
  EXPECT_FALSE(up(bar().BTN_skip)) << "not before 2 s";
  stepSeconds(0.5f);
  EXPECT_TRUE(up(bar().BTN_skip)) << "2 s of real time, the game paused";
}

// The fraction survives the reload of the game scene that the next level is: the next showing
// starts from what the file holds.
TEST_F(EconomyTest, TheBarsFractionSurvivesAReloadOfTheGameScene) {
  load({2, 1, 0, 0.25f, 0});
  ASSERT_TRUE(kit::SaveManager::SaveGame());  // the file the level started from
  ui().ScreenLevelCompleted_NotifyOutroEnd();
  stepSeconds(1.5f);
  press(bar().BTN_pub);
  press(screens().debugRewarded->BTN_finish);
  stepSeconds(1.5f);
  press(bar().BTN_next);  // the next level: the game scene reloads
  step(3);
  ASSERT_EQ(reloads, 1);
  const kit::GameData read = kit::SaveManager::LoadGame();  // what the boot component reads
  EXPECT_FLOAT_EQ(read.currentRewardLoadingPercent, 0.75f);
  load(read);
  ui().ScreenLevelCompleted_NotifyOutroEnd();
  step();
  EXPECT_EQ(label(), "75%");
  stepSeconds(1.5f);
  EXPECT_TRUE(screens().rewardWon->IsShown());
  EXPECT_FLOAT_EQ(kit::SaveManager::LoadGame().currentRewardLoadingPercent, 0.0f);
}

// Three keys open three chests; the last key shows the offer and taps without a key do nothing;
// the video brings three fresh keys and the opened chests stay open; the ninth chest shows Next.
TEST_F(EconomyTest, TheChestRoomSpendsThreeKeysAtATimeAndEndsAtTheNinthChest) {
  load({5, 4, 0, 0, 0});
  ui().ScreenLevelCompletedChestRoom_NotifyOutroEnd();
  stepSeconds(1);
  ASSERT_EQ(room().Cells().size(), 9u);
  auto tapChest = [&](int i) { tap(middleOf(*room().Cells()[static_cast<std::size_t>(i)]->BTN_cell)); };
  int opened = 0;
  for (int batch = 0; batch < 3; ++batch) {
    SCOPED_TRACE(testing::Message() << "batch " << batch);
    EXPECT_EQ(room().CurrentKeyCount(), 3);
    EXPECT_FLOAT_EQ(room().keyGroup->localScale().x, 1.0f);
    if (opened > 0) {
      tapChest(0);
      EXPECT_EQ(room().CurrentKeyCount(), 3) << "an open chest spends no key";
    }
    for (int k = 0; k < 3; ++k) {
      tapChest(opened++);
      EXPECT_TRUE(room().keys[static_cast<std::size_t>(2 - k)]->disabledImg->node().activeSelf());
      EXPECT_EQ(room().CurrentKeyCount(), 2 - k);
    }
    EXPECT_EQ(room().CellsLeft(), 9 - opened);
    if (batch < 2) {
      EXPECT_TRUE(up(room().BTN_moreKeys));
      EXPECT_FALSE(up(room().BTN_next));
      tapChest(opened);  // no key left
      EXPECT_EQ(room().CellsLeft(), 9 - opened);
      EXPECT_FALSE(room().Cells()[static_cast<std::size_t>(opened)]->IsRevealed());
      stepSeconds(2.5f);
      EXPECT_TRUE(up(room().BTN_noThanks));
      press(room().BTN_moreKeys);
      press(screens().debugRewarded->BTN_finish);
      ASSERT_TRUE(room().IsShown());
      for (int i = 0; i < opened; ++i) EXPECT_TRUE(room().Cells()[static_cast<std::size_t>(i)]->IsRevealed());
      stepSeconds(0.5f);
    } else {
      stepSeconds(0.5f);
      EXPECT_TRUE(up(room().BTN_next));
      EXPECT_FALSE(up(room().BTN_moreKeys));
      press(room().BTN_next);
      EXPECT_TRUE(bar().IsShown());
      EXPECT_FALSE(room().IsDisplayingAfterPub);
    }
  }
}

// The key-step screen forced at start adds the key of the level it celebrates: 1 to 4 keys. Each
// key lands in its step, the steps before it are validated, and the screen leads to the bar, or
// with the fourth key (title kept) to the chest-room completed screen.
TEST_F(EconomyTest, TheKeyStepScreenLandsEachKeyAndLeadsOnByTheCount) {
  for (int saved = 0; saved < 4; ++saved) {
    const int k = saved + 1;
    SCOPED_TRACE(testing::Message() << k << " keys");
    kit::UIManagerBase::forcedScreenType = "Screen_LevelCompleted_old";
    load({3, saved, 0, 0, 0});
    auto* keys = dynamic_cast<kit::Screen_LevelCompleted_old*>(shown().at(0));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(kit::SaveManager::currentSave.keyCount, k);
    EXPECT_EQ(keys->CurrentKeyCount(), k);
    EXPECT_EQ(keys->bigKey->node().activeSelf(), k < 4) << "a full set lands without a flight";
    EXPECT_EQ(keys->NextKeyStep() != nullptr, k < 3);
    stepSeconds(keys->Animation()->introDuration() + 0.7f);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(keys->keySteps[static_cast<std::size_t>(i)]->IMG_keyValidate->activeSelf(), i < k) << "step " << i;
    stepSeconds(keys->Animation()->exitDuration() + 0.2f);
    if (k < 4) {
      EXPECT_TRUE(bar().IsShown());
      EXPECT_LT(keys->TXT_win->alpha(), 0.01f) << "the title went";
    } else {
      EXPECT_TRUE(screens().levelCompletedChestRoom->IsShown());
      EXPECT_FLOAT_EQ(keys->TXT_win->alpha(), 1.0f) << "the title stays";
    }
  }
}

TEST_F(EconomyTest, EveryNamedScreenTypeIsARegisteredScreen) {
  for (const std::string& name : kit::screenTypeNames()) {
    const platform::ComponentType* type = engine().registry().find(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_NE(dynamic_cast<kit::Screen*>(type->create().get()), nullptr) << name;
  }
}

// The placeholder video counts down its 30 s in real time, also while the game is paused, its
// text showing the whole seconds left; at 0 it ends by itself, once, and the screen that asked
// for it comes back with the video's gain.
TEST_F(EconomyTest, ThePlaceholderVideoCountsDownThirtySecondsOfRealTimeAndEndsItself) {
  load({2, 1, 40, 0.0f, 0});
  ui().ScreenLevelCompleted_NotifyOutroEnd();  // 1 key: the bar
  stepSeconds(1.5f);
  press(bar().BTN_pub);
  auto& video = *screens().debugRewarded;
  ASSERT_TRUE(video.IsShown());
  auto timeLeft = [&] { return video.TXT_timeLeft->text; };
  platform::Time::setTimeScale(0);
  const int frames = static_cast<int>(std::lround(1 / testing_support::kFrame));
  step();
  EXPECT_EQ(timeLeft(), "Time left: 30s");
  step(10 * frames);
  EXPECT_EQ(timeLeft(), "Time left: 20s");
  step(19 * frames + frames / 2);  // 29.5 s in
  EXPECT_EQ(timeLeft(), "Time left: 1s");
  EXPECT_TRUE(video.IsShown());
  EXPECT_FALSE(bar().IsShown());
  step(frames / 2 + 2);
  EXPECT_EQ(timeLeft(), "Time left: 0s");
  EXPECT_TRUE(bar().IsShown()) << "the video ended itself";
  EXPECT_EQ(label(), "25%") << "the showing's quarter, as the bar comes back";
  platform::Time::setTimeScale(1);
  stepSeconds(1.5f);
  EXPECT_EQ(label(), "50%") << "and the video's quarter";
}

// The reward-won screen: its get-it button comes up after the intro, and the button to leave it
// 2 s of real time later; leaving goes on to the next level. Get-it plays the video, after
// which the screen shows only the claim button, which goes on to the next level too.
TEST_F(EconomyTest, TheRewardWonScreensButtonsLeadOnOrToTheVideoThenToTheClaim) {
  for (bool takeTheVideo : {false, true}) {
    SCOPED_TRACE(takeTheVideo ? "get it" : "lose it");
    load({2, 1, 40, 0.0f, 0});
    ui().ScreenRewardLoading_NotifyLoadindEnd();
    auto& won = *screens().rewardWon;
    ASSERT_TRUE(won.IsShown());
    stepSeconds(1.5f);  // the intro, then the get-it button's pop-in
    EXPECT_TRUE(up(won.BTN_getIt));
    EXPECT_FALSE(up(won.BTN_loseIt)) << "not yet";
    EXPECT_FALSE(up(won.BTN_claim));
    platform::Time::setTimeScale(0);  // the wait is real time
    stepSeconds(2.5f);
    platform::Time::setTimeScale(1);
    EXPECT_TRUE(up(won.BTN_loseIt));
    if (!takeTheVideo) {
      press(won.BTN_loseIt);
      step();
      EXPECT_EQ(reloads, 1) << "on to the next level";
      continue;
    }
    press(won.BTN_getIt);
    ASSERT_TRUE(screens().debugRewarded->IsShown());
    EXPECT_EQ(reloads, 0);
    press(screens().debugRewarded->BTN_finish);
    ASSERT_TRUE(won.IsShown()) << "back after the video";
    stepSeconds(1.5f);
    EXPECT_TRUE(up(won.BTN_claim));
    EXPECT_FALSE(up(won.BTN_getIt));
    EXPECT_FALSE(up(won.BTN_loseIt));
    press(won.BTN_claim);
    step();
    EXPECT_EQ(reloads, 1) << "claimed: on to the next level";
  }
}

}  // namespace
}  // namespace screens_test
