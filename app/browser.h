// Slip Away. The browser's runner: the page calls main() with its query string as the command
// line, and main() hands the options here. The browser then runs the session's steps, one per
// animation frame; main() returns at once and the page lives on.
#pragma once

#include <filesystem>
#include <ostream>

#include "app/options.h"

namespace app {

// Where the page's packed files are in the browser's file system.
inline const std::filesystem::path kBrowserAssets = "/assets";

// Starts the run (the options that make no sense in a browser refused with exit code 2).
// Returns the exit code of the start; 0 when the frames run.
int runInBrowser(const Options& options, std::ostream& out, std::ostream& err);
// Tells the page that the program ended with `code`: it shows what was said on standard
// error when that is not 0. Returns `code`.
int endInBrowser(int code);

}  // namespace app
