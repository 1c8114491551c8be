// Slip Away tests. --screen and --scene: unknown names exit 2 listing the known ones, and the
// autopilot plays the key-step path headless, the bar's fraction carried in the save file from
// one reload of the game scene to the next.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out;  // standard output and errors
};

Outcome run(const std::string& args) {
  Outcome r;
  FILE* pipe = popen((std::string(SLIPAWAY_BINARY) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) r.out += buffer.data();
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ScreenOption, UnknownScreensAndScenesExit2ListingTheKnownOnes) {
  testing_support::TempFolder data;
  const Outcome screen = run("--headless --seconds 1 --screen Screen_Nope --data-dir " + data.path().string());
  EXPECT_EQ(screen.code, 2);
  EXPECT_NE(screen.out.find("Screen_Nope"), std::string::npos) << screen.out;
  EXPECT_NE(screen.out.find("Screen_RewardLoading"), std::string::npos) << screen.out;
  EXPECT_NE(screen.out.find("Screen_LevelCompleted_old"), std::string::npos) << screen.out;
  const Outcome scene = run("--headless --seconds 1 --scene SCN_Nowhere --data-dir " + data.path().string());
  EXPECT_EQ(scene.code, 2);
  EXPECT_NE(scene.out.find("SCN_Nowhere"), std::string::npos) << scene.out;
  EXPECT_NE(scene.out.find("SCN_Level_1"), std::string::npos) << scene.out;
}

// Each pass through the key-step screen adds its key and shows the bar, whose fraction is read
// back from the file by the next load of the game scene: key 1 takes the bar from 0 to 0.5 (a
// showing and its video), key 2 from 0.5 to 1 and the reward (back to 0), key 3 from 0 to 0.5,
// key 4 opens the chest room. 60 s in, the fourth pass is in the chest room.
TEST(ScreenOption, TheAutopilotPlaysTheKeyStepPathAndTheBarCarriesAcrossReloads) {
  testing_support::TempFolder data;
  const Outcome r = run("--headless --autopilot --seconds 60 --screen Screen_LevelCompleted_old --data-dir " +
                        data.path().string());
  ASSERT_EQ(r.code, 0) << r.out;
  int attempts = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("attempt ", 0) == 0) ++attempts;
  EXPECT_EQ(attempts, 4) << r.out;  // three passes ended by a reload, the fourth running
  platform::DataFolder::setOverride(data.path());
  const kit::GameData save = kit::SaveManager::LoadGame();
  platform::DataFolder::clearOverride();
  EXPECT_EQ(save.keyCount, 4);
  EXPECT_FLOAT_EQ(save.currentRewardLoadingPercent, 0.5f);
  EXPECT_EQ(save.level, 1) << "no level was won";
}

}  // namespace
