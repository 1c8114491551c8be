// Slip Away tests. Recorded runs through the program: a run replays to the same summary lines,
// drawn or not; a damaged, foreign or half-written file is refused before anything plays; a
// replay never writes over a save.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/options.h"
#include "platform/input/replay.h"
#include "platform/io/files.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

using Played = testing_support::ProgramRun;

class Replays : public ::testing::Test {
 protected:
  testing_support::TempFolder folder;
  std::filesystem::path at(const char* name) const { return folder.path() / name; }
  // A run that draws (offscreen, for screenshots) loads Mesa's driver: it runs with the drawn
  // tests' environment (the driver preloaded, its own leaks suppressed).
  Played play(const std::string& args) {
    const bool draws = args.find("--screenshot") != std::string::npos;
    return testing_support::runProgram(SLIPAWAY_BINARY, args, at("stderr.txt"),
                                       draws ? SLIPAWAY_DRAWN_ENV " " : "");
  }
};

TEST_F(Replays, ARecordedRunReplaysToTheSameSummaryDrawnOrNot) {
  const Played recorded = play("--headless --autopilot --level 2 --seed 3 --seconds 8 --data-dir " +
                            at("data").string() + " --record " + at("run.replay").string());
  ASSERT_EQ(recorded.code, 0) << recorded.err;
  ASSERT_FALSE(testing_support::summaryLines(recorded.out).empty());
  const Played replayed = play("--headless --replay " + at("run.replay").string());
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_EQ(testing_support::summaryLines(replayed.out), testing_support::summaryLines(recorded.out));
  const Played drawn = play("--headless --replay " + at("run.replay").string() + " --screenshot " +
                         at("shots").string());
  ASSERT_EQ(drawn.code, 0) << drawn.err;
  EXPECT_EQ(testing_support::summaryLines(drawn.out), testing_support::summaryLines(recorded.out)) << "drawing does not change the game";
  EXPECT_FALSE(std::filesystem::is_empty(at("shots")));
}

TEST_F(Replays, ARunFromASavedGameStartsFromThatSaveWhenReplayed) {
  // Win level 1 first, so that the recorded run starts from a save at level 2 with coins.
  const std::string data = at("data").string();
  ASSERT_EQ(play("--headless --autopilot --level 1 --seconds 70 --data-dir " + data).code, 0);
  const auto saveBefore = platform::readFile(at("data") / "GameSave.s").bytes;
  const Played recorded = play("--headless --autopilot --seconds 15 --data-dir " + data + " --record " +
                            at("run.replay").string());
  ASSERT_EQ(recorded.code, 0);
  EXPECT_NE(testing_support::summaryLines(recorded.out).find("level=2"), std::string::npos) << recorded.out;
  std::filesystem::remove_all(at("data"));  // the player's folder is gone; the replay needs none
  const Played replayed = play("--headless --replay " + at("run.replay").string());
  EXPECT_EQ(testing_support::summaryLines(replayed.out), testing_support::summaryLines(recorded.out));
  // Into a named folder that holds a save: refused, the save untouched.
  std::filesystem::create_directories(at("other"));
  ASSERT_TRUE(platform::writeFileAtomic(at("other") / "GameSave.s", saveBefore).ok());
  const Played refused = play("--headless --replay " + at("run.replay").string() + " --data-dir " +
                           at("other").string());
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("would write over"), std::string::npos) << refused.err;
  EXPECT_EQ(platform::readFile(at("other") / "GameSave.s").bytes, saveBefore);
}

TEST_F(Replays, DamagedForeignAndConflictingReplaysExitTwoBeforeAnythingPlays) {
  ASSERT_EQ(play("--headless --autopilot --level 1 --seconds 3 --data-dir " + at("data").string() +
                 " --record " + at("good.replay").string())
                .code,
            0);
  std::string good;
  {
    std::ifstream in(at("good.replay"));
    std::stringstream s;
    s << in.rdbuf();
    good = s.str();
  }
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(at(name), std::ios::binary) << text;
    return at(name).string();
  };
  platform::Replay beyondTheLastLevel;
  beyondTheLastLevel.level = app::kMaxLevel + 1;  // a whole file, sealed right
  std::string flipped = good;
  flipped[flipped.find("\nf ") + 3] = '7';
  struct Case {
    std::string args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"--replay " + write("flip.replay", flipped), "check sum"},
      {"--replay " + write("cut.replay", good.substr(0, good.size() / 2)), "cut short"},
      {"--replay " + write("png.replay", "\x89PNG\r\n\x1a\n"), "not a Slip Away replay"},
      {"--replay " + at("missing.replay").string(), "missing.replay"},
      {"--replay " + write("far.replay", platform::writeReplay(beyondTheLastLevel)), "levels go from 1 to 1000000"},
      {"--replay " + at("good.replay").string() + " --autopilot", "cannot be used with"},
      {"--replay " + at("good.replay").string() + " --level 3", "cannot be used with"},
      {"--record " + at("nowhere/run.replay").string(), "does not exist"},
  };
  for (const Case& c : cases) {
    const Played r = play("--headless " + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_TRUE(testing_support::summaryLines(r.out).empty()) << "nothing played: " << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
