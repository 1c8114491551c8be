// Slip Away. A whole run of the program: the engine, the game's content, the frame loop and the
// attempt summaries. main() parses the options and hands them here; tests call it directly.
#pragma once

#include <filesystem>
#include <ostream>

#include "app/options.h"

namespace app {

// Returns the exit code: 0 after a normal run, 2 when the content is broken.
int runSession(const Options& options, std::ostream& out, std::ostream& err,
               const std::filesystem::path& assetsRoot = {});

}  // namespace app
