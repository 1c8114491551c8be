// Slip Away tests. Recorded runs through the program: a run replays to the same summary lines,
// drawn or not; a damaged, foreign or half-written file is refused before anything plays; a
// replay never writes over a save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
      {"--replay " + at("good.replay").string() + " --pilot human", "cannot be used with"},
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

Played playIn(const std::filesystem::path& tmp, const std::string& args, const std::filesystem::path& errFile) {
  return testing_support::runProgram(SLIPAWAY_BINARY, args, errFile, "TMPDIR=" + tmp.string() + " ");
}

platform::Replay readBack(const std::filesystem::path& file) {
  const auto bytes = platform::readFile(file).bytes;
  auto read = platform::readReplay(std::string(bytes.begin(), bytes.end()), file.string());
  EXPECT_TRUE(std::holds_alternative<platform::Replay>(read)) << std::get<std::string>(read);
  return std::holds_alternative<platform::Replay>(read) ? std::get<platform::Replay>(read) : platform::Replay{};
}

void writeBack(const std::filesystem::path& file, const platform::Replay& replay) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << platform::writeReplay(replay);
}

// A recording notes the content and the program that made it; played on others it still plays,
// but says so (naming which differs), and on the same ones it says nothing.
TEST_F(Replays, AReplayOnOtherContentOrAnotherProgramSaysSo) {
  ASSERT_EQ(play("--headless --autopilot --level 1 --seconds 2 --data-dir " + at("data").string() +
                 " --record " + at("run.replay").string())
                .code,
            0);
  const platform::Replay recorded = readBack(at("run.replay"));
  ASSERT_EQ(recorded.made.rfind("content ", 0), 0u) << recorded.made;
  const std::string program = recorded.made.substr(recorded.made.find(" program "));
  struct Case {
    std::string made;
    std::string says;  // empty: nothing said
  } cases[] = {
      {recorded.made, ""},
      {"content 0000000000000000" + program, "was recorded with other content than these"},
      {recorded.made.substr(0, recorded.made.find(" program ")) + " program 0000000000000000",
       "was recorded with another program than these"},
      {"content 0000000000000000 program 0000000000000000", "other content and another program"},
  };
  for (const Case& c : cases) {
    platform::Replay edited = recorded;
    edited.made = c.made;
    writeBack(at("edited.replay"), edited);
    const Played r = play("--headless --replay " + at("edited.replay").string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(testing_support::summaryLines(r.out).empty()) << "it plays all the same";
    if (c.says.empty()) EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    else EXPECT_NE(r.err.find(c.says), std::string::npos) << c.made << ": " << r.err;
  }
}

// --seconds with a replay counts the replay's own time steps: frames of 1/30 s (a window run at
// 30 a second) run 2 s of game in 60 frames, as a run of 1/60 s frames does in 120.
TEST_F(Replays, SecondsOfAReplayAreSecondsOfItsTimeStepsNotFramesOfASixtieth) {
  platform::Replay slow;
  slow.level = 1;
  for (int i = 0; i < 240; ++i) slow.frames.push_back({1.0f / 30, {}, false, false});
  writeBack(at("slow.replay"), slow);
  const Played plain = play("--headless --level 1 --seconds 2 --data-dir " + at("data").string());
  const Played replayed = play("--headless --seconds 2 --replay " + at("slow.replay").string());
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  const double expected = std::stod(testing_support::summaryValue(plain.out, "game_time"));
  const double got = std::stod(testing_support::summaryValue(replayed.out, "game_time"));
  EXPECT_NEAR(got, expected, 1.0 / 30 + 1e-6) << replayed.out;
  const Played whole = play("--headless --replay " + at("slow.replay").string());
  EXPECT_NEAR(std::stod(testing_support::summaryValue(whole.out, "game_time")), expected + 6, 1.0 / 30 + 1e-6)
      << "without --seconds, every frame: 8 s";
}

// A replay plays in a scratch folder of its own, removed when it ends. One that was killed
// leaves its folder behind; the next replay removes it, and leaves alone the folders of runs
// still going.
TEST_F(Replays, AKilledReplaysScratchFolderIsRemovedByTheNextReplay) {
  ASSERT_EQ(play("--headless --autopilot --level 1 --seconds 2 --data-dir " + at("data").string() +
                 " --record " + at("run.replay").string())
                .code,
            0);
  const auto tmp = at("tmp");
  std::filesystem::create_directories(tmp);
  auto scratchFolders = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string command = "(TMPDIR=" + tmp.string() + " " + SLIPAWAY_BINARY + " --headless --replay " +
                              at("run.replay").string() + " --seconds 1000 > /dev/null 2>&1 & pid=$!; " +
                              "for i in $(seq 300); do [ -n \"$(ls " + tmp.string() +
                              ")\" ] && break; sleep 0.05; done; kill -KILL $pid; wait $pid; exit 0)";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string> left = scratchFolders();
  ASSERT_EQ(left.size(), 1u) << "the killed run's folder";
  const std::string live = "slipaway-replay-" + std::to_string(::getpid()) + "-1";  // this test's: alive
  std::filesystem::create_directories(tmp / live);
  const Played next = playIn(tmp, "--headless --replay " + at("run.replay").string(), at("stderr.txt"));
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_EQ(scratchFolders(), std::vector<std::string>{live});
}

}  // namespace
