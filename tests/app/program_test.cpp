// Slip Away tests. The program as a player and CI run it: options, exit codes, the summary
// line, the save file across runs, and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/options.h"
#include "app/session.h"
#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "tests/support/engine_fixture.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out;
};

// Runs the real program and captures its standard output.
Outcome runProgram(const std::string& args) {
  Outcome r;
  std::string command = std::string(SLIPAWAY_BINARY) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) r.out += buffer.data();
  int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Runs the session in this process, as main() would after parsing.
Outcome runInProcess(const std::vector<std::string>& args, const std::filesystem::path& assets = {}) {
  std::ostringstream out, err;
  Outcome r;
  auto parsed = app::parseOptions(args, out, err);
  if (!parsed.options) {
    r.code = parsed.exitCode;
    r.out = out.str() + err.str();
    return r;
  }
  r.code = app::runSession(*parsed.options, out, err, assets);
  r.out = out.str() + err.str();
  return r;
}

// The value of `key=` in a summary line.
std::string valueOf(const std::string& line, const std::string& key) {
  auto at = line.find(" " + key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 2;
  return line.substr(at, line.find_first_of(" \n", at) - at);
}

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& p) { return platform::readFile(p).bytes; }

TEST(Program, AHeadlessSecondLeavesAFreshSaveAndOneSummaryLine) {
  testing_support::TempFolder data;
  Outcome r = runProgram("--headless --seconds 1 --data-dir " + data.path().string());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find(" distance=")),
            "attempt level=1 scene=SCN_Level_1 outcome=running score=0 coins=0 game_time=1.00");
  // Accelerating from standstill over 2 s: a second covers a few units.
  const float distance = std::stof(valueOf(r.out, "distance"));
  EXPECT_GT(distance, 1.0f);
  EXPECT_LT(distance, 5.0f);
  auto bytes = bytesOf(data.path() / "GameSave.s");
  ASSERT_EQ(bytes.size(), 239u);
  EXPECT_EQ(bytes[218], 1);
  EXPECT_EQ(bytes[238], 0x0B);
}

TEST(Program, OptionsAreCheckedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--bogus"}, 2, "--bogus"},
      {{"--level", "zero"}, 2, "--level"},
      {{"--level", "0"}, 2, "--level"},
      {{"--seconds", "-3"}, 2, "--seconds"},
      // Out-of-range numbers used to pass and run no frame at all.
      {{"--seconds", "nan"}, 2, "--seconds"},
      {{"--seconds", "inf"}, 2, "--seconds"},
      {{"--seconds", "-inf"}, 2, "--seconds"},
      {{"--seconds", "1e30"}, 2, "--seconds"},
      {{"--seconds", "0"}, 2, "--seconds"},
      {{"--seconds", "2s"}, 2, "--seconds"},
      {{"--level", "nan"}, 2, "--level"},
      {{"--level", "1e30"}, 2, "--level"},
      {{"--level", "99999999999"}, 2, "--level"},
      {{"--level", "2.5"}, 2, "--level"},
      {{"--seed", "inf"}, 2, "--seed"},
      {{"--seed", "1e30"}, 2, "--seed"},
      {{"--seed", "3000000000"}, 2, "--seed"},
      {{"--seed"}, 2, "--seed"},
      {{"--max-fps", "0"}, 2, "--max-fps"},
      {{"--max-fps", "nan"}, 2, "--max-fps"},
      {{"--autopilot-lapses", "0.5"}, 2, "--autopilot-lapses"},
      {{"--autopilot", "--autopilot-lapses", "1.5"}, 2, "--autopilot-lapses"},
      {{"--pilot", "robot"}, 2, "the pilots are auto and human"},
      {{"--pilot"}, 2, "--pilot"},
      {{"--autopilot", "--pilot", "human"}, 2, "choose one"},
      {{"--pilot", "human", "--autopilot-lapses", "0.5"}, 2, "--autopilot-lapses"},
      {{"--help"}, 0, "--data-dir"},
  };
  for (const Case& c : cases) {
    Outcome r = runInProcess(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  EXPECT_EQ(runProgram("--bogus").code, 2);
}

TEST(Program, AChosenSaveSurvivesARunUnchanged) {
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  kit::SaveManager::currentSave = {2, 3, 450, 0.25f, 12.5f};
  ASSERT_TRUE(kit::SaveManager::SaveGame());
  auto before = bytesOf(data.path() / "GameSave.s");
  Outcome r = runInProcess({"--headless", "--seconds", "2", "--data-dir", data.path().string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("attempt level=2 scene=SCN_Level_2 outcome=running score=0 coins=450"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(bytesOf(data.path() / "GameSave.s"), before);
  platform::DataFolder::clearOverride();
}

// A record below the first level used to load no scene at all, on every start.
TEST(Program, ASavedLevelBelowOnePlaysLevelOne) {
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  kit::SaveManager::currentSave = {0, 2, 450, 0.5f, 3.0f};
  ASSERT_TRUE(kit::SaveManager::SaveGame());
  Outcome r = runInProcess({"--headless", "--seconds", "1", "--data-dir", data.path().string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("attempt level=1 scene=SCN_Level_1 outcome=running score=0 coins=450"),
            std::string::npos)
      << r.out;
  platform::DataFolder::clearOverride();
}

TEST(Program, ADamagedSaveIsSetAsideAndTheGameGoesOn) {
  testing_support::TempFolder data;
  std::ofstream(data.path() / "GameSave.s") << "not a save file at all";
  Outcome r = runInProcess({"--headless", "--seconds", "1", "--data-dir", data.path().string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("attempt level=1 scene=SCN_Level_1"), std::string::npos) << r.out;
  EXPECT_EQ(bytesOf(data.path() / "GameSave.s").size(), 239u);
  auto bad = bytesOf(data.path() / "GameSave.s.bad");
  EXPECT_EQ(std::string(bad.begin(), bad.end()), "not a save file at all");
}

TEST(Program, LevelsPastTheLastPlayTheSameSceneEveryTime) {
  constexpr int kLevels = 20;  // the level scenes of the build list
  struct Case {
    int level;
  } cases[] = {{1}, {2}, {3}, {19}, {20}, {21}, {29}, {1000}};
  for (const Case& c : cases) {
    std::string scene;
    for (int run = 0; run < 2; ++run) {
      testing_support::TempFolder data;
      Outcome r = runInProcess({"--headless", "--seconds", "0.5", "--level", std::to_string(c.level),
                            "--data-dir", data.path().string()});
      ASSERT_NE(r.out.find("attempt level=" + std::to_string(c.level) + " scene="),
                std::string::npos) << r.out;
      std::string played = valueOf(r.out, "scene");
      ASSERT_EQ(played.rfind("SCN_Level_", 0), 0u) << r.out;
      const int number = std::stoi(played.substr(10));
      EXPECT_TRUE(number >= 1 && number <= kLevels) << r.out;
      if (c.level <= kLevels) {
        EXPECT_EQ(played, "SCN_Level_" + std::to_string(c.level));
      }
      if (run == 1) {
        EXPECT_EQ(played, scene) << "level " << c.level;
      }
      scene = played;
    }
  }
}

// The known-good run: update tests/app/fixtures/known_run.txt with the printed line when a
// change is meant to alter how a level plays.
TEST(Program, AKnownRunPlaysTheSameAsItAlwaysHas) {
  testing_support::TempFolder data;
  Outcome r = runInProcess({"--headless", "--autopilot", "--level", "2", "--seconds", "20",
                            "--seed", "3", "--data-dir", data.path().string()});
  std::ifstream known(std::filesystem::path(TEST_DATA_DIR) / "fixtures/known_run.txt");
  std::string expected;
  std::getline(known, expected);
  EXPECT_EQ(r.out, expected + "\n") << "actual: " << r.out;
}

// The autopilot plays the stealth game on every level: it hides in crowds, takes treasures and
// is never hit; a runner that never steers is caught.
TEST(Program, TheAutopilotSlipsAwayAndARunnerThatNeverSteersIsCaught) {
  for (const char* level : {"1", "2", "3"}) {
    testing_support::TempFolder data;
    Outcome r = runInProcess({"--headless", "--autopilot", "--level", level, "--seconds", "40",
                              "--data-dir", data.path().string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(valueOf(r.out, "outcome"), "running") << r.out;
    EXPECT_LE(std::stoi(valueOf(r.out, "hits")), 1) << "a carried treasure takes one hit: " << r.out;
    EXPECT_GT(std::stof(valueOf(r.out, "hidden")), 2.0f) << r.out;
    EXPECT_GT(std::stoi(valueOf(r.out, "treasures")), 0) << r.out;
    EXPECT_GE(std::stof(valueOf(r.out, "distance")), 180.0f) << r.out;
  }
  testing_support::TempFolder data;
  // Levels 1 and 2 teach with a crowd on the centre line: the first that a straight runner
  // loses is level 3.
  Outcome r = runInProcess({"--headless", "--level", "3", "--seconds", "60", "--data-dir",
                            data.path().string()});
  EXPECT_EQ(valueOf(r.out, "outcome"), "failed") << r.out;
  EXPECT_GT(std::stoi(valueOf(r.out, "hits")), 0) << r.out;
}

// An autopilot that lets go of every attempt loses like a runner that never steers, and still
// taps try again.
TEST(Program, AnAutopilotThatLapsesLosesAndTriesAgain) {
  testing_support::TempFolder data;
  Outcome r = runInProcess({"--headless", "--autopilot", "--autopilot-lapses", "1", "--level", "4",
                            "--seconds", "30", "--data-dir", data.path().string()});
  EXPECT_EQ(r.code, 0);
  std::istringstream lines(r.out);
  std::vector<std::string> attempts;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("attempt ", 0) == 0) attempts.push_back(line);
  ASSERT_GE(attempts.size(), 2u) << r.out;
  EXPECT_EQ(valueOf(attempts[0], "outcome"), "failed") << r.out;
  EXPECT_EQ(valueOf(attempts[0], "hidden"), "0.00") << "it never steered into a crowd: " << r.out;
}

TEST(Program, BrokenContentExitsTwoNamingTheProblem) {
  testing_support::TempFolder data;
  Outcome r = runInProcess({"--headless", "--seconds", "1", "--data-dir", data.path().string()},
                       std::filesystem::path(TEST_DATA_DIR) / "broken");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("SCN_Level_2.json"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown field 'speed'"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(data.path() / "GameSave.s"));  // nothing ran
}

TEST(Program, RunsAreDeterministic) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    testing_support::TempFolder data;
    Outcome r = runInProcess({"--headless", "--autopilot", "--seconds", "12", "--seed", "7",
                              "--data-dir", data.path().string()});
    if (run == 0) {
      first = r.out;
    } else {
      EXPECT_EQ(r.out, first);
    }
  }
}

}  // namespace

namespace {

// A copy of the game's content with one file replaced.
std::filesystem::path contentWith(const testing_support::TempFolder& folder, const std::string& file,
                                  const std::string& text) {
  const auto root = folder.path() / "assets";
  std::filesystem::copy(std::filesystem::path(SLIPAWAY_ASSETS_DIR), root,
                        std::filesystem::copy_options::recursive);
  std::ofstream(root / file, std::ios::trunc) << text;
  return root;
}

// Content the game cannot use is refused with a message naming the file, never a crash.
TEST(Program, UnusableContentIsRefusedNamingTheFile) {
  struct Case {
    const char* file;
    const char* text;
    const char* says;
  } cases[] = {
      {"build.json", R"({"scenes": []})", "build.json"},
      {"scenes/Game.json", R"({"nodes": 1e400})", "Game.json"},
      {"project.json", R"({"layers": [1e400]})", "project.json"},
      {"build.json", R"({"scenes": ["Game", 1e999]})", "build.json"},
  };
  // 60,000 lists deep used to overflow the stack.
  const std::string deep = R"({"nodes": )" + std::string(60000, '[') + std::string(60000, ']') + "}";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"scenes/SCN_Level_1.json", deep.c_str(), "nested deeper than 200"});
  for (const Case& c : all) {
    testing_support::TempFolder content, data;
    const auto root = contentWith(content, c.file, c.text);
    Outcome r = runInProcess({"--headless", "--seconds", "0.5", "--data-dir", data.path().string()},
                             root);
    EXPECT_EQ(r.code, 2) << c.file << ": " << c.text << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace

namespace {

// A copy of the game's content with some files replaced (text) or removed (null).
std::filesystem::path contentWith(
    const testing_support::TempFolder& folder,
    std::initializer_list<std::pair<const char*, const char*>> changes) {
  const auto root = folder.path() / "assets";
  std::filesystem::copy(std::filesystem::path(SLIPAWAY_ASSETS_DIR), root,
                        std::filesystem::copy_options::recursive);
  for (const auto& [file, text] : changes) {
    if (text) std::ofstream(root / file, std::ios::trunc) << text;
    else std::filesystem::remove(root / file);
  }
  return root;
}

Outcome runWithErrors(const std::string& program, const std::string& args) {
  Outcome r;
  FILE* pipe = popen((program + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) r.out += buffer.data();
  int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Folders the game must write into are checked at start: a file, a folder that cannot be
// made or written, and a folder of assets without a build list exit 2 naming the path,
// before anything runs. Values too long to read are quoted cut.
TEST(Program, FoldersThatCannotServeAreRefusedNamingThem) {
  testing_support::TempFolder scratch, data;
  const auto file = scratch.path() / "a-file";
  std::ofstream(file) << "not a folder";
  const std::string longPath = "/tmp/" + std::string(100000, 'd');
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--data-dir", file.string()}, "--data-dir: " + file.string() + " is not a folder"},
      {{"--data-dir", (file / "under").string()}, "--data-dir: cannot make the folder " + (file / "under").string()},
      {{"--data-dir", "/proc/slipaway"}, "--data-dir: cannot make the folder /proc/slipaway"},
      {{"--screenshot", file.string()}, "--screenshot: " + file.string() + " is not a folder"},
      {{"--screenshot", "/proc"}, "--screenshot: cannot write into the folder /proc"},
      {{"--assets", (scratch.path() / "none").string()}, "--assets: " + (scratch.path() / "none").string() + " is not a folder"},
      {{"--assets", scratch.path().string()}, "--assets: " + scratch.path().string() + " holds no build list"},
      {{"--data-dir", longPath}, "--data-dir: cannot make the folder /tmp/ddd"},
      {{"--level", std::string(100000, '9')}, "--level: not a number: 999"},
      {{"--" + std::string(100000, 'x')}, "--xxx"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--seconds", "0.5"};
    if (c.args[0] != "--data-dir") args.insert(args.end(), {"--data-dir", data.path().string()});
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = runInProcess(args);
    EXPECT_EQ(r.code, 2) << r.out.substr(0, 300);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 300);
    EXPECT_LT(r.out.size(), 600u) << r.out.substr(0, 300);
    EXPECT_EQ(r.out.find("attempt"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(data.path() / "GameSave.s"));  // nothing ran
  // A data folder that is not there yet is made.
  Outcome made = runInProcess({"--headless", "--seconds", "0.5", "--data-dir",
                               (data.path() / "new/deeper").string()});
  EXPECT_EQ(made.code, 0) << made.out;
  EXPECT_TRUE(std::filesystem::exists(data.path() / "new/deeper/GameSave.s"));
}

// Content the game cannot load, read from a copy named with --assets: a message naming the
// file and the entry, exit 2, never a crash or a hang, and nothing runs.
TEST(Program, ContentTheGameCannotLoadExitsTwoNamingTheFileAndTheEntry) {
  const std::string deep = R"({"nodes": [)" + [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += R"({"name": "N", "children": [)";
    for (int i = 0; i < 5000; ++i) s += "]}";
    return s;
  }() + "]}";
  std::string bomb[10];
  for (int i = 0; i < 10; ++i) {
    std::string children;
    for (int k = 0; i < 9 && k < 10; ++k)
      children += std::string(k ? ", " : "") + R"({"prefab": "prefabs/b)" + std::to_string(i + 1) + R"(.json"})";
    bomb[i] = R"({"name": "B", "children": [)" + children + "]}";
  }
  // A level manager that names no track: the level would complete at distance 0.
  std::string trackless;
  {
    std::ifstream in(std::filesystem::path(SLIPAWAY_ASSETS_DIR) / "scenes/SCN_Level_4.json");
    std::stringstream text;
    text << in.rdbuf();
    trackless = text.str();
    const std::string field = R"("levelSpline": "Track/Spline",)";
    const std::size_t at = trackless.find(field);
    ASSERT_NE(at, std::string::npos) << "SCN_Level_4.json names its track as levelSpline";
    trackless.erase(at, field.size());
  }
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> changes;
    std::string says;
  } cases[] = {
      {{{"scenes/SCN_Level_4.json", trackless.c_str()}},
       "scenes/SCN_Level_4.json: node 'Level': LevelManager: levelSpline names no spline"},
      {{{"scenes/SCN_Level_2.json", R"({"nodes": [{"name": "Track"}, {"prefab": "../scenes/../../outside.json"}]})"}},
       "scenes/SCN_Level_2.json: nodes[1]: prefab '../scenes/../../outside.json': it leads outside the content folder"},
      {{{"scenes/SCN_Level_1.json", R"({"nodes": [{"name": "Track"}, {"prefab": "prefabs/ping.json"}]})"},
        {"prefabs/ping.json", R"({"name": "Ping", "children": [{"prefab": "prefabs/pong.json"}]})"},
        {"prefabs/pong.json", R"({"name": "Pong", "children": [{"prefab": "prefabs/ping.json"}]})"}},
       "scenes/SCN_Level_1.json: nodes[1]: prefab 'prefabs/ping.json' includes itself "
       "(prefabs/ping.json -> prefabs/pong.json -> prefabs/ping.json)"},
      {{{"scenes/SCN_Level_2.json", deep.c_str()}}, "scenes/SCN_Level_2.json: nested deeper than 200 levels"},
      {{{"scenes/SCN_Level_3.json", R"({"nodes": [{"prefab": "prefabs/b0.json"}]})"},
        {"prefabs/b0.json", bomb[0].c_str()}, {"prefabs/b1.json", bomb[1].c_str()},
        {"prefabs/b2.json", bomb[2].c_str()}, {"prefabs/b3.json", bomb[3].c_str()},
        {"prefabs/b4.json", bomb[4].c_str()}, {"prefabs/b5.json", bomb[5].c_str()},
        {"prefabs/b6.json", bomb[6].c_str()}, {"prefabs/b7.json", bomb[7].c_str()},
        {"prefabs/b8.json", bomb[8].c_str()}, {"prefabs/b9.json", bomb[9].c_str()}},
       "scenes/SCN_Level_3.json: nodes[0]: the scene expands to 1111111111 nodes"},
      {{{"prefabs/runner.json", nullptr}},
       "prefab 'prefabs/runner.json': " },
      {{{"prefabs/police.json", nullptr}}, "prefabs/police.json: cannot be read (no such file)"},
  };
  for (const Case& c : cases) {
    testing_support::TempFolder content, data;
    const auto root = contentWith(content, c.changes);
    Outcome r = runWithErrors(SLIPAWAY_BINARY, "--headless --seconds 0.5 --data-dir " +
                                                   data.path().string() + " --assets " + root.string());
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(root.string()), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(data.path() / "GameSave.s"));  // nothing ran
  }
  // A scene file too large to be content is refused before it is read.
  testing_support::TempFolder content, data;
  const auto root = contentWith(content, {});
  std::filesystem::resize_file(root / "scenes/SCN_Level_2.json", std::uintmax_t{70} << 20);
  Outcome r = runWithErrors(SLIPAWAY_BINARY, "--headless --seconds 0.5 --data-dir " +
                                                 data.path().string() + " --assets " + root.string());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("SCN_Level_2.json: cannot be read (73400320 bytes, more than the 64 MB"),
            std::string::npos) << r.out;
}

// Asked to stop by the system (SIGTERM) or a Ctrl-C (SIGINT), a headless run ends as the app
// quits: the attempt's line is printed, the save is written, and it exits 0.
TEST(Program, AHeadlessRunAskedToStopEndsAsTheAppQuits) {
  for (const char* sig : {"TERM", "INT"}) {
    testing_support::TempFolder data;
    const auto out = data.path() / "out.txt";
    const std::string command = "(" + std::string(SLIPAWAY_BINARY) + " --headless --autopilot " +
                                "--seconds 100000 --data-dir " + data.path().string() + " > " +
                                out.string() + " 2>/dev/null & pid=$!; " +
                                // once the game scene has loaded (the save is made), and playing
                                "for i in $(seq 600); do [ -e " + (data.path() / "GameSave.s").string() +
                                " ] && break; sleep 0.1; done; sleep 0.5; kill -" + sig +
                                " $pid; wait $pid; exit $?)";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << ": " << status;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("attempt level=1"), std::string::npos) << sig << ": " << text.str();
    EXPECT_TRUE(std::filesystem::exists(data.path() / "GameSave.s")) << sig;
  }
}

// A start whose content check passed keeps it in the data folder, and the next start with the
// same content skips it; any change to the content (one file broken, even with the same size)
// is checked again and refused.
TEST(Program, AContentCheckThatPassedIsKeptUntilTheContentChanges) {
  testing_support::TempFolder content, data;
  const auto root = contentWith(content, {});
  const std::string args = "--headless --seconds 0.5 --data-dir " + data.path().string() +
                           " --assets " + root.string();
  ASSERT_EQ(runWithErrors(SLIPAWAY_BINARY, args).code, 0);
  const auto stamp = data.path() / "ContentChecked.txt";
  ASSERT_TRUE(std::filesystem::exists(stamp));
  const auto kept = bytesOf(stamp);
  EXPECT_EQ(runWithErrors(SLIPAWAY_BINARY, args).code, 0);
  EXPECT_EQ(bytesOf(stamp), kept);
  // One byte of a prefab changed, its size the same: a name no component type has.
  const auto police = root / "prefabs/police.json";
  std::string text;
  {
    std::ifstream in(police);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const auto at = text.find("\"type\": \"");
  ASSERT_NE(at, std::string::npos);
  text[at + 9] = 'Z';
  std::ofstream(police, std::ios::trunc) << text;
  Outcome r = runWithErrors(SLIPAWAY_BINARY, args);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("prefabs/police.json"), std::string::npos) << r.out;
  EXPECT_EQ(bytesOf(stamp), kept);  // a failed check is not kept
}

// `cmake --install` lays out the program and its assets; the installed program finds them
// beside itself wherever the tree is moved, and a copy of the program finds an assets folder
// next to it. Broken copies prove which assets each one read.
TEST(Program, InstalledLikeARealProgram) {
  testing_support::TempFolder prefix, data;
  const std::filesystem::path build = std::filesystem::path(SLIPAWAY_BINARY).parent_path().parent_path();
  Outcome installed = runWithErrors("cmake", "--install " + build.string() + " --prefix " +
                                                 prefix.path().string());
  ASSERT_EQ(installed.code, 0) << installed.out;
  const auto program = prefix.path() / "bin/slipaway";
  const auto assets = prefix.path() / "share/slipaway/assets";
  ASSERT_TRUE(std::filesystem::exists(assets / "scenes/SCN_Level_1.json"));
  // Moved elsewhere, the tree still runs: it does not rely on the install prefix.
  const auto moved = prefix.path() / "moved";
  std::filesystem::create_directories(moved);
  std::filesystem::rename(prefix.path() / "bin", moved / "bin");
  std::filesystem::rename(prefix.path() / "share", moved / "share");
  Outcome r = runWithErrors((moved / "bin/slipaway").string(),
                            "--headless --seconds 0.5 --data-dir " + data.path().string());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("attempt level=1 scene=SCN_Level_1"), std::string::npos) << r.out;
  std::ofstream(moved / "share/slipaway/assets/scenes/Base.json", std::ios::trunc) << "{";
  r = runWithErrors((moved / "bin/slipaway").string(),
                    "--headless --seconds 0.5 --data-dir " + data.path().string());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find((moved / "share/slipaway/assets/scenes/Base.json").string()), std::string::npos)
      << r.out;
  // Assets beside the program come first; --assets comes before everything.
  std::filesystem::create_directories(moved / "side");
  std::filesystem::copy_file(moved / "bin/slipaway", moved / "side/slipaway");
  std::filesystem::copy(SLIPAWAY_ASSETS_DIR, moved / "side/assets", std::filesystem::copy_options::recursive);
  std::ofstream(moved / "side/assets/scenes/Game.json", std::ios::trunc) << "[";
  r = runWithErrors((moved / "side/slipaway").string(),
                    "--headless --seconds 0.5 --data-dir " + data.path().string());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find((moved / "side/assets/scenes/Game.json").string()), std::string::npos) << r.out;
  r = runWithErrors((moved / "side/slipaway").string(), "--headless --seconds 0.5 --data-dir " +
                                                            data.path().string() + " --assets " +
                                                            SLIPAWAY_ASSETS_DIR);
  EXPECT_EQ(r.code, 0) << r.out;
}

// A program in its build tree plays the source tree's content before an installed copy's (a
// developer's edits are never shadowed by an install); anywhere else the source tree comes last.
TEST(Program, ABuildTreeProgramReadsItsSourceTreeBeforeAnInstall) {
  const std::filesystem::path source(SLIPAWAY_ASSETS_DIR);
  const std::vector<std::filesystem::path> built = app::assetCandidates(SLIPAWAY_BINARY);
  ASSERT_GE(built.size(), 2u);
  EXPECT_EQ(built[0], std::filesystem::path(SLIPAWAY_BINARY).parent_path() / "assets");
  EXPECT_EQ(built[1], source) << "beside the program, then the source tree";
  const std::vector<std::filesystem::path> installed = app::assetCandidates("/opt/games/bin/slipaway");
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(installed.back(), source);
  EXPECT_EQ(std::count(installed.begin(), installed.end(), source), 1);
  EXPECT_EQ(installed[1], std::filesystem::path("/opt/games/share/slipaway/assets"));
}

// --version names the one version, and a run's log starts with it.
TEST(Program, TheVersionIsNamedByTheOptionAndOnTheLog) {
  Outcome r = runWithErrors(SLIPAWAY_BINARY, "--version");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("slipaway ") + SLIPAWAY_VERSION + "\n");
  testing_support::TempFolder data;
  r = runWithErrors(SLIPAWAY_BINARY, "--headless --seconds 0.1 --data-dir " + data.path().string());
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("[info] Slip Away ") + SLIPAWAY_VERSION) << r.out;
}

}  // namespace
