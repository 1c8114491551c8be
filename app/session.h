// Slip Away. A whole run of the program: the engine, the game's content, the frame loop and the
// attempt summaries. main() parses the options and hands them here; tests call it directly.
// A window run shows the splash from its very first present until the level's first frame.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>

#include "app/options.h"
#include "platform/render/renderer.h"

namespace app {

// Seams for tests of the start of a window run.
struct SessionProbe {
  bool offscreenWindow = false;  // the window run on SDL's offscreen surface: no display needed
  // Each frame the window presents while the game starts: the splash (`splash` true), then once
  // the level's first frame (false), the first that draws anything.
  std::function<void(const platform::FrameCapture& frame, bool splash)> startFrame;
  std::function<void()> firstSceneLoading;  // just before the first scene loads
};

// Returns the exit code: 0 after a normal run (also when the window is closed during the
// start), 1 when no window can open, 2 when the content is broken.
int runSession(const Options& options, std::ostream& out, std::ostream& err,
               const std::filesystem::path& assetsRoot = {}, const SessionProbe& probe = {});

}  // namespace app
