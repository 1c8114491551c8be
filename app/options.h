// Slip Away. The program's command line, and where the program finds its assets.
// main() parses the options and hands them to runSession(); tests call both directly.
// A new option is one member of Options and one add_option() in parseOptions(); a value that
// names a folder is checked there too, so a bad one exits 2 before anything runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/input/replay.h"

namespace app {

// The largest values the numeric options take: beyond them a frame count or a level number
// would overflow.
constexpr int kMaxLevel = 1000000;
constexpr double kMaxSeconds = 1e7;  // [Units: s] about four months of game time
// [Limit: characters] the most of a bad value an error message quotes.
constexpr std::size_t kMaxQuoted = 200;

struct Options {
  bool headless = false;
  bool fixedFrames = false;       // a window run steps 1/60 s frames, as a headless run does
  bool autopilot = false;         // the autopilot steers (--autopilot, --pilot auto)
  bool humanPilot = false;        // the human pilot steers (--pilot human)
  double autopilotLapses = 0;     // the share of attempts it lets go for (to lose some)
  bool mute = false;              // no sound
  bool debugKeys = false;         // the kit's debug keys (R T E Y G) do their work
  std::optional<int> level;        // play this level instead of the saved one
  std::optional<double> seconds;   // game time, then quit as the app quits
  std::string dataDir;             // empty: the per-user data folder
  std::optional<int> seed;         // the shared generator's seed
  std::string screenshotDir;       // empty: no screenshots
  std::optional<double> maxFps;    // a window run draws at most this many frames a second
  std::string assetsDir;           // empty: found beside the program (findAssets)
  std::string recordFile;          // write the run's input here when it ends
  std::string replayFile;          // play this recorded run back (read and checked by the parser)
  std::shared_ptr<const platform::Replay> replay;  // its content
  std::string screen;  // the UI manager's forced test screen, by screen type; empty: none
  std::string scene;   // a scene of the build list to open instead of the game scene; empty: none
};

// The most a replay file may hold: 10 million frames of a few touches.
constexpr std::size_t kMaxReplayBytes = 512u << 20;

struct ParseResult {
  std::optional<Options> options;  // empty: exit with `exitCode` (0 after --help, 2 on bad options)
  int exitCode = 0;
};

// Messages (help, errors) go to `out` and `err`. Folders named by --data-dir and --screenshot
// are made if missing and must take a file; --assets must hold the game's build list.
ParseResult parseOptions(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Text quoted in a message, cut to kMaxQuoted characters ("..." marks the cut).
std::string clipped(const std::string& text);

// Where an installed or built program's assets are, given the program's own path: the first
// of <program folder>/assets, the install layout's share folder beside the program's bin folder,
// the install prefix's, and the source tree's assets this program was built from that holds a
// build list. Empty when none does.
std::filesystem::path findAssets(const std::filesystem::path& program);
// The folders findAssets() tries, in order.
std::vector<std::filesystem::path> assetCandidates(const std::filesystem::path& program);

}  // namespace app
