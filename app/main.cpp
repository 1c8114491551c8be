// Slip Away: a stealth-runner arcade game. Parses the command line, finds the assets (the
// folder given with --assets, else the ones installed with the program) and runs the game; in
// a browser, hands the options to the browser's runner.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/browser.h"
#include "app/options.h"
#include "app/session.h"
#include "platform/io/files.h"

namespace {

// The running program's own file: /proc/self/exe where there is one, else argv[0] as found.
std::filesystem::path programPath(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return std::filesystem::absolute(argv0 ? argv0 : "slipaway", ec);
}

}  // namespace

int main(int argc, char** argv) {
  // Screenshots, recordings, the program cache: a write over the file-size limit is a warning.
  platform::keepRunningPastFileSizeLimit();
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::parseOptions(args, std::cout, std::cerr);
#if defined(__EMSCRIPTEN__)
  // In a browser: the page's query string is the command line, and its files are packed.
  if (!parsed.options) return app::endInBrowser(parsed.exitCode);
  return app::runInBrowser(*parsed.options, std::cout, std::cerr);
#endif
  if (!parsed.options) return parsed.exitCode;
  std::filesystem::path assets = parsed.options->assetsDir;
  if (assets.empty()) {
    const auto program = programPath(argc > 0 ? argv[0] : nullptr);
    assets = app::findAssets(program);
    if (assets.empty()) {
      std::cerr << "slipaway: no assets found; looked in";
      for (const auto& candidate : app::assetCandidates(program)) std::cerr << " " << candidate.string();
      std::cerr << "\nRun with --assets DIR to name them.\n";
      return 2;
    }
  }
  return app::runSession(*parsed.options, std::cout, std::cerr, assets);
}
