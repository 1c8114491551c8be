// Slip Away. Command line parsing with CLI11; bad options exit 2, --help exits 0.
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <sstream>

namespace app {
namespace {

// A finite number between `lo` and `hi`: refuses nan, inf and values that would overflow the
// frame count or the generator's seed further down.
CLI::Validator finiteIn(double lo, double hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        double value = 0;
        try {
          std::size_t used = 0;
          value = std::stod(text, &used);
          if (used != text.size()) return "not a number: " + text;
        } catch (const std::exception&) {
          return "not a number: " + text;
        }
        if (!std::isfinite(value) || value < lo || value > hi) {
          std::ostringstream range;
          range << "must be a number from " << lo << " to " << hi << ", not " << text;
          return range.str();
        }
        return {};
      },
      "", "finite number");
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  Options o;
  CLI::App cli{"Slip Away: run, hide in the crowd, slip away from the police."};
  cli.name("slipaway");
  cli.add_flag("--headless", o.headless, "Run without a window (fixed 1/60 s frames)");
  cli.add_flag("--autopilot", o.autopilot, "Let the autopilot steer (through the same touches)");
  cli.add_flag("--mute", o.mute, "Play without sound");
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
  int seed = 0;
  auto* seedOpt = cli.add_option("--seed", seed, "Seed the game's random generator with N")
                      ->check(finiteIn(-2147483648.0, 2147483647.0));

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    err << "slipaway: " << e.what() << "\nRun with --help to see the options.\n";
    return {std::nullopt, 2};
  }
  if (*levelOpt) o.level = level;
  if (*secondsOpt) o.seconds = seconds;
  if (*seedOpt) o.seed = seed;
  if (*maxFpsOpt) o.maxFps = maxFps;
  return {o, 0};
}

}  // namespace app
