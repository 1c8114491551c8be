// Slip Away. Command line parsing with CLI11; bad options exit 2, --help exits 0. Where the
// assets are.
#include "app/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "kit/core/save_manager.h"
#include "kit/ui/register.h"
#include "platform/io/files.h"

namespace app {

namespace {

// `text` cut to `most` characters, "..." marking the cut, never inside a UTF-8 sequence.
std::string cut(const std::string& text, std::size_t most) {
  // Sizes count bytes, and the result is never longer than `most`, dots included. `most` must be
  // at least 3, or the subtraction below wraps around; the callers here pass 200 and 400.
  if (text.size() <= most) return text;
  // With `most` 200, `keep` starts at 197. If byte 197 continues a UTF-8 sequence (its top bits
  // are 10), `keep` steps back to the byte that starts the sequence, and the whole character is
  // dropped.
  std::size_t keep = most - 3;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return text.substr(0, keep) + "...";
}

// A folder the game writes into: made if missing, then proved by writing a file in it (the
// permission bits do not tell, for one, whether root may write there). The problem, or empty.
std::string writableFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(folder);
  // fs::status follows links, so a link to a folder passes as a folder.
  const auto status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_directory(status)) return clipped(folder) + " is not a folder";
  // A false return alone is no failure: create_directories also gives false when the folder is
  // already there, for one because another process has just made it. Only `ec` tells the two
  // apart.
  if (!fs::exists(status) && !fs::create_directories(path, ec) && ec)
    return "cannot make the folder " + clipped(folder) + ": " + ec.message();
  // The process id in the name keeps two runs that start on the same folder at once from removing
  // each other's test file.
  const fs::path probe = path / (".slipaway-write-test-" + std::to_string(::getpid()));
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    // The four bytes may wait in the stream's buffer, so a full disk can show only at the close.
    // The comma closes first, then asks whether the stream failed.
    written = out && (out << "test") && (out.close(), !out.fail());
  }
  // Runs after a failed write too, so that no partial test file stays behind.
  fs::remove(probe, ec);
  if (!written) return "cannot write into the folder " + clipped(folder);
  return {};
}

}  // namespace

// Outside the unnamed namespace because options.h declares it: session.cpp quotes file and scene
// names through it.
std::string clipped(const std::string& text) { return cut(text, kMaxQuoted); }

namespace {

// A finite number between `lo` and `hi`: refuses nan, inf and values that would overflow the
// frame count or the generator's seed further down.
CLI::Validator finiteIn(double lo, double hi) {
  // CLI11 takes the returned string as the complaint, and an empty one as a pass. The bounds are
  // captured by value because the check runs long after finiteIn() has returned.
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        double value = 0;
        try {
          std::size_t used = 0;
          // stod stops at the first character it cannot use: "12abc" gives 12 with `used` 2 of 5,
          // which the next line refuses. Text with no number at all, or one too large for a
          // double, throws instead.
          value = std::stod(text, &used);
          if (used != text.size()) return "not a number: " + clipped(text);
        } catch (const std::exception&) {
          return "not a number: " + clipped(text);
        }
        // Both bounds are allowed values. nan needs the isfinite test, since it compares false
        // with either bound and would slip through.
        if (!std::isfinite(value) || value < lo || value > hi) {
          std::ostringstream range;
          range << "must be a number from " << lo << " to " << hi << ", not " << clipped(text);
          return range.str();
        }
        return {};
      },
      "", "finite number");
}

}  // namespace

// Works in three steps: CLI11 fills `o` and a few locals, then come the checks that need several
// options or the disk, then the optional values are copied over. Folders for --data-dir and
// --screenshot are made on the way, so they stay even when a later check refuses the command line.
ParseResult parseOptions(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  Options o;
  CLI::App cli{"Slip Away: run, hide in the crowd, slip away from the police."};
  cli.name("slipaway");
  cli.set_version_flag("--version", std::string("slipaway ") + SLIPAWAY_VERSION, "Print the version and exit");
  cli.add_flag("--headless", o.headless, "Run without a window (fixed 1/60 s frames)");
  cli.add_flag("--fixed", o.fixedFrames,
               "In a window (or a browser), step fixed 1/60 s frames as a headless run does");
  cli.add_flag("--autopilot", o.autopilot, "Let the autopilot steer (through the same touches)");
  // Judged after parsing, not by a validator, because whether it is allowed depends on --autopilot
  // as well.
  std::string pilot;
  auto* pilotOpt = cli.add_option("--pilot", pilot,
                                  "Who steers: auto (the autopilot, as --autopilot) or human (plays like a "
                                  "player: sees only the screen, reacts late, aims with noise)");
  cli.add_option("--autopilot-lapses", o.autopilotLapses,
                 "The autopilot lets go for this share of the attempts (0 to 1), to lose some")
      ->check(finiteIn(0, 1));
  cli.add_flag("--mute", o.mute, "Play without sound");
  cli.add_flag("--debug-keys", o.debugKeys,
               "Let the debug keys work: R restart, T pause, E complete, Y fail, G kill");
  // Numbers that may be absent land in plain locals; the option pointer tells later whether the
  // user gave one, so no value has to stand for "not given".
  int level = 0;
  auto* levelOpt = cli.add_option("--level", level, "Play level N instead of the saved one")
                       ->check(finiteIn(1, kMaxLevel));
  double seconds = 0;
  auto* secondsOpt = cli.add_option("--seconds", seconds, "Play S seconds of game time, then quit")
                         ->check(finiteIn(1.0 / 60, kMaxSeconds));
  cli.add_option("--data-dir", o.dataDir, "Keep the save file and analytics in DIR");
  cli.add_option("--screenshot", o.screenshotDir,
                 "Write PNG frames of the running game to DIR (works without a display)");
  double maxFps = 0;
  auto* maxFpsOpt =
      cli.add_option("--max-fps", maxFps, "In a window, draw at most N frames a second")
          ->check(finiteIn(1, 1000));
  cli.add_option("--assets", o.assetsDir,
                 "Read the game's content from DIR (default: the assets installed with the program)");
  int seed = 0;
  auto* seedOpt = cli.add_option("--seed", seed, "Seed the game's random generator with N")
                      ->check(finiteIn(-2147483648.0, 2147483647.0));
  cli.add_option("--record", o.recordFile,
                 "Write what the run's input was (every frame's time step and touches) to FILE");
  cli.add_option("--replay", o.replayFile,
                 "Play back a run written with --record, in the window or headless, to the same result");
  cli.add_option("--screen", o.screen,
                 "Open the game on the screen of type NAME (Screen_LevelCompleted_old, Screen_RewardLoading, ...)");
  cli.add_option("--scene", o.scene,
                 "Open the scene NAME of the build list instead of the game scene (a showcase)");

  // CLI11's parse of a vector takes the arguments last first. The program's name is not among
  // them: main() leaves it out.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // The help and version exceptions derive from ParseError, so their handlers must come before
    // its own, or --help would exit 2.
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << "\n";
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    // CLI11 quotes what it did not expect in full: a line of millions of characters helps no one.
    std::string message = e.what();
    // Twice the quoting limit, 400 bytes, leaves room for CLI11's own words around a value that
    // finiteIn() has already clipped to 200.
    message = cut(message, 2 * kMaxQuoted);
    err << "slipaway: " << message << "\nRun with --help to see the options.\n";
    return {std::nullopt, 2};
  }
  auto refuse = [&](const char* option, const std::string& problem) {
    err << "slipaway: " << option << ": " << problem << "\nRun with --help to see the options.\n";
    return ParseResult{std::nullopt, 2};
  };
  if (*pilotOpt) {
    if (pilot == "auto") {
      o.autopilot = true;
    } else if (pilot == "human") {
      // --autopilot with --pilot auto says the same thing twice and passes; only human contradicts
      // it.
      if (o.autopilot) return refuse("--pilot", "--autopilot and --pilot human name two pilots: choose one");
      o.humanPilot = true;
    } else {
      return refuse("--pilot", "no pilot is called " + clipped(pilot) + "; the pilots are auto and human");
    }
  }
  // Must follow the --pilot block, which sets `o.autopilot` for --pilot auto.
  if (o.autopilotLapses > 0 && !o.autopilot)
    return refuse("--autopilot-lapses", "only the autopilot lapses: add --autopilot");
  if (!o.dataDir.empty()) {
    if (auto problem = writableFolder(o.dataDir); !problem.empty()) return refuse("--data-dir", problem);
  }
  if (!o.screenshotDir.empty()) {
    if (auto problem = writableFolder(o.screenshotDir); !problem.empty())
      return refuse("--screenshot", problem);
  }
  if (!o.assetsDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.assetsDir, ec))
      return refuse("--assets", clipped(o.assetsDir) + " is not a folder");
    // Only the file's presence is checked here; prepareContent() reads it when the session starts.
    if (!std::filesystem::is_regular_file(std::filesystem::path(o.assetsDir) / "build.json", ec))
      return refuse("--assets", clipped(o.assetsDir) + " holds no build list (build.json)");
  }
  if (!o.recordFile.empty()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(o.recordFile);
    // A bare name such as "run.txt" has no parent path, so the current folder is checked in its
    // place. The recording is written only in Session::finish(), so a wrong folder is caught here
    // before a whole run is played for nothing.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (fs::is_directory(file, ec)) return refuse("--record", clipped(o.recordFile) + " is a folder");
    if (!fs::is_directory(folder, ec))
      return refuse("--record", "the folder of " + clipped(o.recordFile) + " does not exist");
  }
  if (!o.replayFile.empty()) {
    // The whole file is read and checked now: a damaged one never plays half.
    if (o.autopilot || o.humanPilot || !o.recordFile.empty() || *levelOpt || *seedOpt)
      return refuse("--replay", "the replay brings its own input, level and seed: it cannot be used "
                                "with --autopilot, --pilot, --record, --level or --seed");
    const platform::ReadResult file = platform::readFile(o.replayFile, kMaxReplayBytes);
    if (!file.ok()) return refuse("--replay", file.error);
    if (file.bytes.size() > kMaxReplayBytes)
      return refuse("--replay", clipped(o.replayFile) + " is larger than a replay can be");
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    // Gives either the replay or a text saying what is wrong with it.
    auto read = platform::readReplay(text, clipped(o.replayFile));
    if (auto* problem = std::get_if<std::string>(&read)) return refuse("--replay", *problem);
    // Options is copied on its way into the session; the shared pointer lets the copies share one
    // set of frames, which can be very large.
    o.replay = std::make_shared<const platform::Replay>(std::move(std::get<platform::Replay>(read)));
    if (o.replay->level && *o.replay->level > kMaxLevel)  // the bound --level has
      return refuse("--replay", clipped(o.replayFile) + " plays level " + std::to_string(*o.replay->level) +
                                    "; the levels go from 1 to " + std::to_string(kMaxLevel));
    // Only the file name of SavePath() is used, because the session points the data folder at
    // --data-dir later, in prepare().
    if (!o.dataDir.empty() && platform::pathExists(std::filesystem::path(o.dataDir) / kit::SaveManager::SavePath().filename()))
      return refuse("--replay", "the replay starts from its own save and would write over the one in " +
                                    clipped(o.dataDir) + ": name an empty folder, or none");
  }
  if (!o.screen.empty()) {
    const auto& known = kit::screenTypeNames();
    // The name must match exactly, capitals included. --scene has no such check here, since its
    // names come from the build list, which loadContent() reads.
    if (std::find(known.begin(), known.end(), o.screen) == known.end()) {
      std::string list;
      for (const std::string& name : known) list += (list.empty() ? "" : ", ") + name;
      return refuse("--screen", "no screen is called " + clipped(o.screen) + "; the screens are " + list);
    }
  }
  // Options not given stay empty, and the session picks its own defaults: a headless run then
  // lasts 30 s and takes seed 1, while a window run is seeded from the clock.
  if (*levelOpt) o.level = level;
  if (*secondsOpt) o.seconds = seconds;
  if (*seedOpt) o.seed = seed;
  if (*maxFpsOpt) o.maxFps = maxFps;
  return {o, 0};
}

// The order is the priority, and a folder listed here need not exist. For /opt/bin/slipaway the
// first is /opt/bin/assets.
std::vector<std::filesystem::path> assetCandidates(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  std::vector<std::filesystem::path> candidates{folder / "assets"};
#ifdef SLIPAWAY_BUILD_DIR
  // A program in the build tree plays its own source tree's content, even when an installed
  // copy exists (a developer's edits are never shadowed by an install).
  const std::filesystem::path build = std::filesystem::path(SLIPAWAY_BUILD_DIR).lexically_normal();
  const std::filesystem::path where = folder.lexically_normal();
  // Compares whole path components, so a program in /src/build/app is inside /src/build but one in
  // /src/build2 is not. Reaching the end of `build` means every component matched.
  const auto [end, _] = std::mismatch(build.begin(), build.end(), where.begin(), where.end());
  if (end == build.end()) candidates.push_back(SLIPAWAY_ASSETS_DIR);
#endif
#ifdef SLIPAWAY_INSTALLED_ASSETS_FROM_BIN
  candidates.push_back((folder / SLIPAWAY_INSTALLED_ASSETS_FROM_BIN).lexically_normal());
#endif
#ifdef SLIPAWAY_INSTALLED_ASSETS_DIR
  candidates.push_back(SLIPAWAY_INSTALLED_ASSETS_DIR);
#endif
  // The last resort. In the build tree it is already listed above, and the repeat costs only a
  // second look.
  candidates.push_back(SLIPAWAY_ASSETS_DIR);
  return candidates;
}

std::filesystem::path findAssets(const std::filesystem::path& program) {
  for (const auto& candidate : assetCandidates(program)) {
    // With an error code, a folder that cannot be read counts as a miss and the search goes on
    // instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate / "build.json", ec)) return candidate;
  }
  // On an empty path main() prints the folders tried and exits 2.
  return {};
}

}  // namespace app
