// Slip Away tests. Levels won from start to end by the autopilot, as the program plays them: the
// summary says completed with 50 points a carried treasure, and the save file, read back with the
// save's own reader, holds the next level and the coins the attempt raised.
#include <gtest/gtest.h>

#include <string>

#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

using testing_support::summaryValue;

// The real program's standard output, and its exit code.
std::string run(const std::string& args, int& code) {
  const testing_support::ProgramRun r = testing_support::runProgram(SLIPAWAY_BINARY, args);
  code = r.code;
  return r.out;
}

kit::GameData savedIn(const std::filesystem::path& folder) {
  platform::DataFolder::setOverride(folder);
  kit::GameData saved = kit::SaveManager::LoadGame();
  platform::DataFolder::clearOverride();
  return saved;
}

class LevelWon : public ::testing::TestWithParam<int> {};

TEST_P(LevelWon, ByTheAutopilotWithTheTreasuresCashedAndTheNextLevelSaved) {
  const int level = GetParam();
  testing_support::TempFolder data;
  int code = -1;
  const std::string out = run("--headless --autopilot --level " + std::to_string(level) +
                                  " --seconds 90 --data-dir " + data.path().string(),
                              code);
  ASSERT_EQ(code, 0) << out;
  const auto line = out.substr(0, out.find('\n'));
  EXPECT_EQ(summaryValue(line, "outcome"), "completed") << out;
  const int treasures = std::stoi(summaryValue(line, "treasures"));
  const int coins = std::stoi(summaryValue(line, "coins"));
  EXPECT_GE(treasures, 1) << "the autopilot carries at least one treasure to the finish";
  EXPECT_EQ(std::stoi(summaryValue(line, "score")), 50 * treasures);
  EXPECT_EQ(coins, 50 * treasures) << "a multiplier of 1 turns the score into as many coins";

  const kit::GameData saved = savedIn(data.path());
  EXPECT_EQ(saved.level, level + 1);
  EXPECT_EQ(saved.currencyCount, coins);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelWon, ::testing::Values(1, 2, 3));

TEST(LevelLost, AnUnsteeredRunIsCaughtAndSavesNoProgress) {
  testing_support::TempFolder data;
  int code = -1;
  const std::string out =
      run("--headless --level 3 --seconds 90 --data-dir " + data.path().string(), code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(summaryValue(out, "outcome"), "failed") << out;
  const kit::GameData saved = savedIn(data.path());
  EXPECT_EQ(saved.level, 3) << "a failure keeps the level played";
  EXPECT_EQ(saved.currencyCount, 0);
}

}  // namespace
