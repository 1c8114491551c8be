// Slip Away tests. Every level of the build list, played by the program as CI runs it: it loads
// without a warning, the autopilot wins it, and from level 3 on a runner that never steers loses
// it; the human pilot's wins over a few seeds are reported. One test case a level, so that ctest
// runs them side by side.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

using testing_support::levelsOfBuildList;

testing_support::ProgramRun run(const std::string& args, const std::filesystem::path& errFile) {
  return testing_support::runProgram(SLIPAWAY_BINARY, args, errFile);
}

// A data folder with a save already in it, so that the run's log is the level's alone (a fresh
// folder's first run says, as a warning, that it creates the save).
struct SavedFolder {
  testing_support::TempFolder folder;
  SavedFolder() {
    platform::DataFolder::setOverride(folder.path());
    kit::SaveManager::ResetSave();
    kit::SaveManager::SaveGame();
    platform::DataFolder::clearOverride();
  }
};

// Longer than any level takes a good player, with room to spare.
constexpr const char* kSeconds = "90";

class Level : public ::testing::TestWithParam<int> {};

TEST_P(Level, LoadsCleanlyAndTheAutopilotWinsIt) {
  const int level = GetParam();
  SavedFolder data;
  const testing_support::ProgramRun r = run("--headless --autopilot --level " + std::to_string(level) + " --seconds " +
                        kSeconds + " --data-dir " + data.folder.path().string(),
                    data.folder.path() / "log.txt");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string first = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(testing_support::summaryValue(first, "scene"), "SCN_Level_" + std::to_string(level))
      << "the game scene's level generator must know every level: " << first;
  EXPECT_EQ(testing_support::summaryValue(first, "outcome"), "completed") << first;
  EXPECT_EQ(r.err.find("[warning]"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
}

TEST_P(Level, FromLevelThreeOnARunnerThatNeverSteersLosesIt) {
  const int level = GetParam();
  if (level < 3) GTEST_SKIP() << "levels 1 and 2 teach: they may be won without steering";
  SavedFolder data;
  const testing_support::ProgramRun r = run("--headless --level " + std::to_string(level) + " --seconds " + kSeconds +
                        " --data-dir " + data.folder.path().string(),
                    data.folder.path() / "log.txt");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string first = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(testing_support::summaryValue(first, "scene"), "SCN_Level_" + std::to_string(level)) << first;
  EXPECT_EQ(testing_support::summaryValue(first, "outcome"), "failed") << first;
  EXPECT_GT(std::stoi(testing_support::summaryValue(first, "hits")), 0) << first;
}

// How the level goes for a new-to-average player: the human pilot over a few seeds, written to
// the test's output as a report line. How hard a level should be is the difficulty tool's
// business (tools/difficulty.py over many seeds); here every run must end cleanly, as a win or a
// loss, on the level asked for.
TEST_P(Level, TheHumanPilotsWinRateIsReported) {
  const int level = GetParam();
  constexpr int kSeeds = 4;
  int won = 0;
  std::ostringstream ends;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SavedFolder data;
    const testing_support::ProgramRun r =
        run("--headless --pilot human --level " + std::to_string(level) + " --seed " + std::to_string(seed) +
                " --seconds " + kSeconds + " --data-dir " + data.folder.path().string(),
            data.folder.path() / "log.txt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(testing_support::summaryValue(first, "scene"), "SCN_Level_" + std::to_string(level)) << first;
    const std::string outcome = testing_support::summaryValue(first, "outcome");
    EXPECT_TRUE(outcome == "completed" || outcome == "failed") << "seed " << seed << ": " << first;
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    if (outcome == "completed") ++won;
    else ends << " " << testing_support::summaryValue(first, "distance");
  }
  std::cout << "[ report   ] level " << level << ": the human pilot won " << won << " of " << kSeeds
            << " seeds" << (won < kSeeds ? "; lost at distance" + ends.str() : std::string()) << "\n";
  RecordProperty("human_pilot_won", won);
}

INSTANTIATE_TEST_SUITE_P(BuildList, Level, ::testing::ValuesIn(levelsOfBuildList(std::filesystem::path(SLIPAWAY_ASSETS_DIR) / "build.json")),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

// The list itself: levels numbered 1, 2, ... with none missing, so none is skipped unproven.
TEST(BuildList, HoldsTheLevelsInOrderWithNoneMissing) {
  const std::vector<int> levels = levelsOfBuildList(std::filesystem::path(SLIPAWAY_ASSETS_DIR) / "build.json");
  ASSERT_FALSE(levels.empty());
  for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(levels[i], static_cast<int>(i) + 1);
}

}  // namespace
