// Slip Away tests. The runner's game manager: score, coins rounded up, analytics, debug keys.
#include <gtest/gtest.h>

#include <limits>

#include "kit/core/level_loading.h"
#include "kit/core/register.h"
#include "kit/core/level_manager_base.h"
#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "runner/game_manager.h"
#include "runner/ui_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

// Plays the loaded Game scene and checks the runner's game manager by what comes out of it: the
// calls it makes on the UI, the coins and level in the save, and the lines in analytics.jsonl. The
// recording UI turns the calls it logs into strings, so a test can compare both their content and
// their order. The fixture starts from a reset save in a temporary folder; a test then acts
// through direct calls, which book at once, or through key presses, which need a step() to be
// seen.
struct RecordingUI : runner::UIManager {
  std::vector<std::string> calls;
  void InitUI() override {}
  void GameManager_NotifyLevelFailed() override { calls.push_back("failed"); }
  void UpdateScore(int s) override { calls.push_back("score " + std::to_string(s)); }
  void GameManager_DisplayEndLevelScore(int score, int endScore, float m) override {
    // std::to_string prints a float with six decimals, so a multiplier of 1 is logged as
    // "1.000000".
    calls.push_back("end " + std::to_string(score) + " " + std::to_string(endScore) + " " +
                    std::to_string(m));
  }
};

class RunnerManagers : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The folder is redirected before the reset, so the reset acts on the temporary save.
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
  }
  void TearDown() override {
    // The engine goes down while the override still holds, so a write during shutdown would still
    // land in the temporary folder.
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    kit::registerKitCoreComponents(r);
    r.add<runner::GameManager>("GameManager");
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  // The game scene with a recording UI added in code, started (the UI holds the start screen).
  // Without a UI the game starts at once; with one, the tap is made here. Null without a UI.
  RecordingUI* start(bool withUI = true) {
    EXPECT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
    // The UI has to be in the scene before the first step: without one the game starts in that
    // step, and the tap would come too late.
    RecordingUI* ui = withUI ? &engine().createNode("UI").addComponent<RecordingUI>() : nullptr;
    step();
    if (ui) runner::GameManager::Instance()->UIManager_NotifyClickStartGame();
    return ui;
  }
  std::string analytics() {
    auto r = platform::readFile(data.path() / "analytics.jsonl");
    return std::string(r.bytes.begin(), r.bytes.end());
  }
  testing_support::TempFolder data;
};

TEST_F(RunnerManagers, CompletionBooksTheScoreAsCoinsThenShowsTheEndScore) {
  RecordingUI& ui = *start();
  auto& gm = *runner::GameManager::Instance();
  gm.AddScore(50);
  gm.AddScore(50);
  // Starting from 7 shows that the 100 points are added to the coins already owned: 7 + 100 = 107.
  kit::SaveManager::currentSave.currencyCount = 7;
  kit::LevelManagerBase::Instance()->NotifyLevelComplete();
  EXPECT_EQ(kit::SaveManager::currentSave.currencyCount, 107);
  EXPECT_EQ(kit::SaveManager::LoadGame().currencyCount, 107);  // on disk with the success
  EXPECT_EQ(kit::SaveManager::currentSave.level, 2);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"score 50", "score 100"}));
  stepSeconds(0.5f);
  EXPECT_EQ(ui.calls.back(), "end 100 100 1.000000");
  // The event names level 1, the one just finished, although the save has already moved on to 2.
  EXPECT_NE(analytics().find(R"({"event":"game_finished","level":"1","score":100,"success":true})"),
            std::string::npos)
      << analytics();
}

TEST_F(RunnerManagers, EndScoresRoundUp) {
  start(false);
  auto& gm = *runner::GameManager::Instance();
  struct Case {
    int score;
    float multiplier;
    int coins;
  } cases[] = {{0, 1.0f, 0}, {5, 1.5f, 8}, {10, 1.5f, 15}, {3, 0.1f, 1}};
  for (const Case& c : cases) {
    // Coins add up across calls, so each case starts again from none.
    kit::SaveManager::currentSave.currencyCount = 0;
    gm.score = c.score;
    gm.DisplayEndLevelScore(c.multiplier);
    EXPECT_EQ(kit::SaveManager::currentSave.currencyCount, c.coins) << c.score << " x " << c.multiplier;
  }
}

// A player at the top of the level count, or with a coin total near the top of the save's
// range, completes a level: both stay at the top (saved so), never wrapping to a negative value.
TEST_F(RunnerManagers, ACompletionAtTheTopOfTheRangesStaysAtTheTop) {
  constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t level, coins;
    int score, multiplier;
    std::int32_t levelAfter, coinsAfter;
  } cases[] = {
      {kTop, 7, 10, 1, kTop, 17},
      {kTop - 1, 7, 10, 1, kTop, 17},
      {3, kTop - 5, 10, 1, 4, kTop},
      {3, kTop, 1, 1, 4, kTop},
      {3, 0, kTop, 5, 4, kTop},  // the end score itself beyond the range
  };
  for (const Case& c : cases) {
    start(false);
    auto& gm = *runner::GameManager::Instance();
    kit::SaveManager::currentSave.level = c.level;
    kit::SaveManager::currentSave.currencyCount = c.coins;
    gm.score = c.score;
    gm.currentScoreMultiplier = c.multiplier;
    kit::LevelManagerBase::Instance()->NotifyLevelComplete();
    const kit::GameData saved = kit::SaveManager::LoadGame();
    EXPECT_EQ(saved.level, c.levelAfter) << "from level " << c.level;
    EXPECT_EQ(saved.currencyCount, c.coinsAfter) << "from " << c.coins << " coins and a score of " << c.score;
  }
  start(false);
  auto& gm = *runner::GameManager::Instance();
  gm.AddScore(kTop - 1);
  gm.AddScore(5);
  EXPECT_EQ(gm.score, kTop);
}

TEST_F(RunnerManagers, DebugKeysCompleteOrFailOnlyWhileTheLevelRuns) {
  start(false);  // no UI: the game runs at once
  auto& gm = *runner::GameManager::Instance();
  input().pressKey(platform::Key::E);
  input().pressKey(platform::Key::Y);
  step();
  EXPECT_EQ(gm.Outcome(), kit::LevelOutcome::Completed);  // E wins; Y found the level ended
  EXPECT_EQ(analytics().find("\"success\":false"), std::string::npos);
  input().pressKey(platform::Key::Y);
  step();
  EXPECT_EQ(gm.Outcome(), kit::LevelOutcome::Completed);
}

TEST_F(RunnerManagers, AFailureIsReportedAndShown) {
  RecordingUI& ui = *start();
  input().pressKey(platform::Key::Y);
  step();
  EXPECT_EQ(runner::GameManager::Instance()->Outcome(), kit::LevelOutcome::Failed);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"failed"}));
  EXPECT_NE(analytics().find(R"({"event":"game_finished","level":"1","score":0,"success":false})"),
            std::string::npos);
}

TEST_F(RunnerManagers, KeysDoNothingBeforeTheStart) {
  // The scene is loaded by hand because start() would also make the tap.
  EXPECT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  engine().createNode("UI").addComponent<RecordingUI>();
  input().pressKey(platform::Key::E);
  step();
  // The outcome reads Running before the tap too, so the save's level staying at 1 is checked as
  // well: a completion would have made it 2.
  EXPECT_EQ(runner::GameManager::Instance()->Outcome(), kit::LevelOutcome::Running);
  EXPECT_EQ(kit::SaveManager::currentSave.level, 1);
}

}  // namespace
