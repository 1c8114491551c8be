// Slip Away. A whole run: the engine and the game's content, then the window loop (real time,
// drawn, steered by touch or mouse) or the headless loop (fixed 1/60 s frames), with attempt
// summaries and screenshots. A window run opens the window before any other slow work (the
// content checks, the sound device, the first scene, the level's first frame) and shows the
// splash in it meanwhile.
#include "app/session.h"

#include <chrono>
#include <thread>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "app/attempts.h"
#include "app/autopilot.h"
#include "app/components.h"
#include "kit/core/level_loading.h"
#include "kit/finish/finish_line.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"

namespace app {
namespace {

constexpr float kHeadlessFrame = 1.0f / 60.0f;
constexpr double kDefaultHeadlessSeconds = 30.0;
constexpr float kFirstShot = 0.5f;      // [Units: s] of game time
constexpr float kShotInterval = 5.0f;   // [Units: s] between screenshots
constexpr float kFinishShotInterval = 0.5f;  // [Units: s] while the finish show plays
constexpr float kFinishShotSpan = 6.0f;      // [Units: s] of the show, from the slide's start

// Loads the build list and checks every scene before anything runs.
bool prepareContent(platform::Engine& engine, std::ostream& err) {
  if (auto error = engine.scenes().loadBuildList(engine.assetsRoot() / "build.json")) {
    err << "slipaway: " << *error << "\n";
    return false;
  }
  if (engine.fatalError()) {
    err << "slipaway: " << *engine.fatalError() << "\n";
    return false;
  }
  auto problems = engine.scenes().validateAll();
  for (const auto& p : problems) err << "slipaway: " << p << "\n";
  return problems.empty();
}

// PNG frames at chosen moments: shortly after the start, then every few seconds of game time,
// and every half second of the finish show (the slide, the confetti, the night).
class Screenshots {
 public:
  Screenshots(platform::Renderer* renderer, std::filesystem::path folder)
      : renderer_(renderer), folder_(std::move(folder)) {}
  void afterFrame() {
    if (!renderer_) return;
    const float now = platform::Time::time();
    const kit::FinishLine* finish = kit::FinishLine::Instance();
    if (finish && finish->mainChara && !finishSeen_) {
      finishSeen_ = true;
      finishShot_ = now;
      finishEnd_ = now + kFinishShotSpan;
    }
    if (!finish) finishSeen_ = false;  // the next level's show
    const bool showShot = finishSeen_ && now >= finishShot_ && now <= finishEnd_;
    // A scheduled frame that falls on the show's takes one picture.
    const bool scheduled = now >= next_ && now - lastShot_ > kFinishShotInterval / 2;
    while (next_ <= now) next_ = next_ == kFirstShot ? kShotInterval : next_ + kShotInterval;
    if (!scheduled && !showShot) return;
    lastShot_ = now;
    char name[64];
    std::snprintf(name, sizeof name, "frame_%03d_%06.2fs.png", ++count_, static_cast<double>(now));
    renderer_->screenshot(folder_ / name);
    if (showShot) finishShot_ += kFinishShotInterval;
  }

 private:
  platform::Renderer* renderer_;
  std::filesystem::path folder_;
  float next_ = kFirstShot;
  int count_ = 0;
  bool finishSeen_ = false;
  float finishShot_ = 0, finishEnd_ = 0;
  float lastShot_ = -1;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The splash in the window while the game gets ready: drawn and presented again after each step
// of the start and in place of any frame that draws nothing, until the level's first frame, so
// the window never shows an empty one. Touches on it are dropped.
class StartScreen {
 public:
  StartScreen(platform::Window* window, platform::Renderer* renderer, std::string title,
              const SessionProbe& probe, Clock::time_point started)
      : window_(window),
        renderer_(renderer),
        title_(std::move(title)),
        probe_(probe),
        started_(started) {}

  // False when the window was closed meanwhile.
  bool show() {
    if (!window_ || !renderer_) return true;
    if (window_->pumpEvents(false).quit) return false;
    renderer_->drawSplash(title_);
    window_->present();
    presented(true);
    return true;
  }
  // The window loop's present: its frame, or the splash again while the frames draw nothing
  // (no sky, no camera, no UI: only the clear colour) and the level has not been shown yet.
  void present() {
    if (!window_) return;
    const bool splash = renderer_ && !levelShown_ && renderer_->lastFrame().drawCalls == 0;
    if (splash) renderer_->drawSplash(title_);
    window_->present();
    if (renderer_ && !levelShown_) presented(splash);
  }

 private:
  void presented(bool splash) {
    if (!firstShown_) firstShown_ = secondsSince(started_);
    if (!splash) {
      levelShown_ = true;
      char line[96];
      std::snprintf(line, sizeof line, "start: the splash after %.2f s, the level after %.2f s",
                    *firstShown_, secondsSince(started_));
      platform::Log::info(line);
    }
    if (probe_.startFrame) probe_.startFrame(renderer_->capture(), splash);
  }

  platform::Window* window_;
  platform::Renderer* renderer_;
  std::string title_;
  const SessionProbe& probe_;
  Clock::time_point started_;
  std::optional<double> firstShown_;
  bool levelShown_ = false;
};

}  // namespace

int runSession(const Options& options, std::ostream& out, std::ostream& err,
               const std::filesystem::path& assetsRoot, const SessionProbe& probe) {
  const Clock::time_point started = Clock::now();
  if (!options.dataDir.empty()) platform::DataFolder::setOverride(options.dataDir);
  else platform::DataFolder::clearOverride();
  kit::Loader::levelOverride = options.level;

  platform::Engine engine(assetsRoot);
  registerGameComponents(engine.registry());

  bool headless = options.headless;
  std::string screenshotDir = options.screenshotDir;
  bool autopilot = options.autopilot;
  if (!headless && !probe.offscreenWindow && !platform::Window::displayAvailable()) {
    headless = true;
    autopilot = true;
    if (screenshotDir.empty()) screenshotDir = (platform::DataFolder::path() / "screenshots").string();
    out << "slipaway: no display here; the autopilot plays headless, screenshots in "
        << screenshotDir << "\n";
  }
  const bool windowed = !headless;
  const bool drawing = windowed || !screenshotDir.empty();

  // A headless run draws only for screenshots, into an offscreen window; otherwise nothing.
  std::unique_ptr<platform::Window> window;
  platform::Renderer* renderer = nullptr;
  if (drawing) {
    window = std::make_unique<platform::Window>();
    platform::WindowOptions wo;
    wo.offscreen = !windowed || probe.offscreenWindow;
    // The instant between the window appearing and the splash landing in it shows the sky too.
    if (auto sky = engine.system<platform::Materials>().find("Sky"))
      wo.background = sky->color("_Color1");
    if (auto error = window->open(wo)) {
      err << "slipaway: cannot open " << (windowed ? "a window" : "an offscreen surface") << ": "
          << *error << "\n";
      if (windowed) return 1;
      window.reset();
    } else {
      renderer = &engine.system<platform::Renderer>();
      if (auto error = renderer->attach(window.get())) {
        err << "slipaway: cannot draw: " << *error << "\n";
        return 1;
      }
    }
  }
  StartScreen splash(windowed ? window.get() : nullptr, renderer, "Slip Away", probe, started);
  if (!splash.show()) return 0;

  if (!prepareContent(engine, err)) return 2;
  if (!splash.show()) return 0;
  // The autopilot's touches replace the window's (or nobody's) for the whole run.
  if (autopilot) platform::Input::setSource(std::make_shared<Autopilot>());
  platform::Random::initState(options.seed.value_or(windowed ? static_cast<int>(std::time(nullptr)) : 1));

  // Sound where there is a device and a player to hear it; a headless run stays silent. A
  // missing device never stops the game.
  struct Sound {
    bool on;
    ~Sound() {
      if (on) platform::Audio::close();
    }
  } sound{windowed && !options.mute};
  if (sound.on) {
    if (auto error = platform::Audio::open()) err << "slipaway: playing without sound: " << *error << "\n";
  }
  platform::Audio::setMuted(!sound.on);
  if (!splash.show()) return 0;

  AttemptLog attempts(engine, out);
  Screenshots shots(renderer && !screenshotDir.empty() ? renderer : nullptr, screenshotDir);
  // The level's first frame is the slowest of the start (its meshes, pictures and shaders meet
  // the GPU for the first time); the splash stays on screen until it is presented.
  if (probe.firstSceneLoading) probe.firstSceneLoading();
  if (auto error = engine.scenes().loadNow(engine.scenes().buildList().front(),
                                           platform::LoadMode::Single)) {
    err << "slipaway: " << *error << "\n";
    return 2;
  }

  auto failed = [&] {
    if (!engine.fatalError()) return false;
    err << "slipaway: " << *engine.fatalError() << "\n";
    return true;
  };

  if (windowed) {
    auto last = Clock::now();
    const auto begin = last;
    long frames = 0;
    struct Rate {  // said when the window run ends, for comparing frame rates
      const Clock::time_point& begin;
      const long& frames;
      ~Rate() {
        const double s = std::chrono::duration<double>(Clock::now() - begin).count();
        char line[96];
        std::snprintf(line, sizeof line, "window: %ld frames in %.1f s (%.1f a second)", frames, s,
                      s > 0 ? frames / s : 0.0);
        platform::Log::info(line);
      }
    } rate{begin, frames};
    while (true) {
      ++frames;
      platform::WindowEvents events = window->pumpEvents();
      if (events.quit) break;
      if (events.paused) engine.appPause(true);
      if (events.resumed) engine.appPause(false);
      const auto now = Clock::now();
      const float dt = std::chrono::duration<float>(now - last).count();
      last = now;
      engine.frame(dt);  // the engine clamps long frames
      if (failed()) return 2;
      attempts.poll();
      shots.afterFrame();
      splash.present();
      if (options.seconds && platform::Time::time() >= *options.seconds) break;
      // A frame-rate cap, to see the game play the same on a slower phone.
      if (options.maxFps)
        std::this_thread::sleep_until(now + std::chrono::duration<double>(1.0 / *options.maxFps));
    }
  } else {
    const double seconds = options.seconds.value_or(kDefaultHeadlessSeconds);
    const long frames = static_cast<long>(seconds / kHeadlessFrame + 0.5);
    for (long frame = 0; frame < frames; ++frame) {
      if (window) window->pumpEvents();
      engine.frame(kHeadlessFrame);
      if (failed()) return 2;
      attempts.poll();
      shots.afterFrame();
    }
  }
  engine.appQuit();
  attempts.finish();
  if (renderer) renderer->attach(nullptr);
  return 0;
}

}  // namespace app
