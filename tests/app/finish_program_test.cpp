// Slip Away tests. Levels won from start to end by the autopilot, as the program plays them: the
// summary says completed with 50 points a carried treasure, and the save file, read back with the
// save's own reader, holds the next level and the coins the attempt raised.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"

namespace {

// The real program's standard output, and its exit code.
std::string run(const std::string& args, int& code) {
  std::string out;
  const std::string command = std::string(SLIPAWAY_BINARY) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  const int status = pclose(pipe);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string valueOf(const std::string& line, const std::string& key) {
  auto at = line.find(" " + key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 2;
  return line.substr(at, line.find_first_of(" \n", at) - at);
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
  EXPECT_EQ(valueOf(line, "outcome"), "completed") << out;
  const int treasures = std::stoi(valueOf(line, "treasures"));
  const int coins = std::stoi(valueOf(line, "coins"));
  EXPECT_GE(treasures, 1) << "the autopilot carries at least one treasure to the finish";
  EXPECT_EQ(std::stoi(valueOf(line, "score")), 50 * treasures);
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
      run("--headless --level 2 --seconds 90 --data-dir " + data.path().string(), code);
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(valueOf(out, "outcome"), "failed") << out;
  const kit::GameData saved = savedIn(data.path());
  EXPECT_EQ(saved.level, 2) << "a failure keeps the level played";
  EXPECT_EQ(saved.currencyCount, 0);
}

}  // namespace
