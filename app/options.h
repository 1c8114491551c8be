// Slip Away. The program's command line.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// The largest values the numeric options take: beyond them a frame count or a level number
// would overflow.
constexpr int kMaxLevel = 1000000;
constexpr double kMaxSeconds = 1e7;  // [Units: s] about four months of game time

struct Options {
  bool headless = false;
  bool autopilot = false;         // the autopilot steers
  bool mute = false;              // no sound
  std::optional<int> level;        // play this level instead of the saved one
  std::optional<double> seconds;   // game time, then quit as the app quits
  std::string dataDir;             // empty: the per-user data folder
  std::optional<int> seed;         // the shared generator's seed
  std::string screenshotDir;       // empty: no screenshots
  std::optional<double> maxFps;    // a window run draws at most this many frames a second
};

struct ParseResult {
  std::optional<Options> options;  // empty: exit with `exitCode` (0 after --help, 2 on bad options)
  int exitCode = 0;
};

// Messages (help, errors) go to `out` and `err`.
ParseResult parseOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
