// Slip Away. A whole run of the program: the engine, the game's content, the frame loop and the
// attempt summaries. main() parses the options and hands them here; tests call it directly.
// A window run shows the splash from its very first present until the level's first frame.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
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

// A run as a series of steps, for the loops that drive it: the window's and the headless loop
// (runSession below) call step() until it says the run is over; the browser calls it once per
// animation frame. The start is a few steps (the window and its splash, the content check, the
// sound, the first scene), so that a browser shows the splash meanwhile; then each step is
// one frame of the game.
class Session {
 public:
  enum class Stage { Prepare, Window, Content, Sound, FirstScene, Running };

  Session(const Options& options, std::ostream& out, std::ostream& err,
          const std::filesystem::path& assetsRoot = {}, const SessionProbe& probe = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the next step; false once the run is over (finish() then ends it).
  bool step();
  // Ends the run as the app quits: the last attempt said, the save and a recording written.
  // Returns the exit code (see runSession).
  int finish();
  Stage stage() const;
  // The system paused or resumed the app between frames (a browser tab hidden or shown: it
  // runs no frames while hidden, so the game must hear of it at once).
  void appPaused(bool paused);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Returns the exit code: 0 after a normal run (also when the window is closed during the
// start), 1 when no window can open, 2 when the content is broken.
int runSession(const Options& options, std::ostream& out, std::ostream& err,
               const std::filesystem::path& assetsRoot = {}, const SessionProbe& probe = {});

}  // namespace app
