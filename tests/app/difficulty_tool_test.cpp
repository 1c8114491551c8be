// Slip Away tests. tools/difficulty.py, as the levels' designers run it: it plays the levels it
// is given with the human pilot, one run a seed, and its table, its record of every run and its
// chart say what those runs did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cctype>
#include <sstream>
#include <string>

#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

std::string text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::filesystem::path kTool = std::filesystem::path(SLIPAWAY_ASSETS_DIR).parent_path() / "tools" / "difficulty.py";

TEST(DifficultyTool, ItsTableAndRecordSayWhatTheHumanPilotsRunsDid) {
  testing_support::TempFolder out;
  const testing_support::ProgramRun r = testing_support::runProgram(
      kTool.string(), std::string("--program ") + SLIPAWAY_BINARY + " --levels 1,3 --seeds 2 --jobs 2 --out " +
                          out.path().string(),
      out.path() / "err.txt");
  const bool charted = std::filesystem::exists(out.path() / "difficulty.png");
  // Without matplotlib it still writes the table, says so, and exits 1.
  EXPECT_EQ(r.code, charted ? 0 : 1) << r.out << r.err;
  if (!charted) {
    EXPECT_NE(r.err.find("python3-matplotlib"), std::string::npos) << r.err;
  }

  // Each level's row against the summary line of the same runs played here.
  const std::string table = text(out.path() / "difficulty.md");
  const std::string record = text(out.path() / "difficulty.json");
  std::string packed;  // the record without its layout's white space
  for (char c : record)
    if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
  for (int level : {1, 3}) {
    int won = 0;
    for (int seed = 1; seed <= 2; ++seed) {
      testing_support::TempFolder data;
      const testing_support::ProgramRun run = testing_support::runProgram(
          SLIPAWAY_BINARY, "--headless --pilot human --level " + std::to_string(level) + " --seed " +
                               std::to_string(seed) + " --seconds 90 --data-dir " + data.path().string(),
          data.path() / "err.txt");
      const std::string first = run.out.substr(0, run.out.find('\n'));
      const std::string outcome = testing_support::summaryValue(first, "outcome");
      won += outcome == "completed";
      const std::string entry = "\"level\":" + std::to_string(level) + ",\"seed\":" + std::to_string(seed) +
                                ",\"outcome\":\"" + outcome + "\"";
      EXPECT_NE(packed.find(entry), std::string::npos) << "level " << level << " seed " << seed << ": " << first
                                                        << "\n" << record;
    }
    const std::string row = "| " + std::to_string(level) + " | " + std::to_string(won) + "/2 | " +
                            std::to_string(won * 50) + "% |";
    EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
  }
  EXPECT_NE(table.find("level 1 won at least 90 %"), std::string::npos) << table;

  // The record draws the same table again without playing.
  testing_support::TempFolder again;
  const testing_support::ProgramRun redrawn = testing_support::runProgram(
      kTool.string(), "--results " + (out.path() / "difficulty.json").string() + " --out " + again.path().string(),
      again.path() / "err.txt");
  EXPECT_EQ(redrawn.code, r.code) << redrawn.err;
  EXPECT_EQ(text(again.path() / "difficulty.md"), table);
}

TEST(DifficultyTool, RefusesWhatItCannotPlay) {
  testing_support::TempFolder out;
  struct Case {
    std::string args;
    const char* says;
  } cases[] = {
      {"--levels 5-2", "--levels"},
      {"--levels 0", "--levels"},
      {"--seeds 0", "--seeds"},
      {"--program " + (out.path() / "missing").string(), "is not a program"},
      {"--results " + (out.path() / "missing.json").string(), "--results"},
  };
  for (const Case& c : cases) {
    const testing_support::ProgramRun r =
        testing_support::runProgram(kTool.string(), c.args + " --out " + out.path().string(), out.path() / "err.txt");
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
