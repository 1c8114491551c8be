// Slip Away. A whole run: the engine and the game's content, then the window loop (real time,
// drawn, steered by touch or mouse), the browser's frames (the same steps) or the headless loop
// (fixed 1/60 s frames), with attempt summaries and screenshots. A window run opens the window before any other slow work (the
// content checks, the sound device, the first scene, the level's first frame) and shows the
// splash in it meanwhile.
#include "app/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <chrono>
#include <thread>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "app/attempts.h"
#include "app/autopilot.h"
#include "app/components.h"
#include "app/human_pilot.h"
#include "app/showcase_pilot.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "kit/effects/cues/sound_cues.h"
#include "kit/finish/finish_line.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/input/replay.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "platform/io/fingerprint.h"
#include "platform/nav/navigation.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/window/window.h"

namespace app {
namespace {

#if defined(__EMSCRIPTEN__)
constexpr bool kInBrowser = true;
#else
constexpr bool kInBrowser = false;
#endif
constexpr float kHeadlessFrame = 1.0f / 60.0f;
// In the data folder: the fingerprint of the content that last passed the start's check.
constexpr const char* kContentStampFile = "ContentChecked.txt";
constexpr double kDefaultHeadlessSeconds = 30.0;
constexpr float kFirstShot = 0.5f;      // [Units: s] of game time
constexpr float kShotInterval = 5.0f;   // [Units: s] between screenshots
constexpr float kFinishShotInterval = 0.5f;  // [Units: s] while the finish show plays
constexpr float kFinishShotSpan = 6.0f;      // [Units: s] of the show, from the slide's start

// Loads the build list and checks every scene before anything runs.
// SIGTERM and SIGINT, while it lives, only ask the run to stop: it ends at the next frame as
// the app quits. The handlers before it come back when it goes.
volatile std::sig_atomic_t stopAsked = 0;
extern "C" void askToStop(int) { stopAsked = 1; }
class StopRequests {
 public:
  StopRequests() {
    stopAsked = 0;
    term_ = std::signal(SIGTERM, askToStop);
    interrupt_ = std::signal(SIGINT, askToStop);
  }
  ~StopRequests() {
    std::signal(SIGTERM, term_);
    std::signal(SIGINT, interrupt_);
  }
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
  bool requested() const { return stopAsked != 0; }

 private:
  void (*term_)(int) = SIG_DFL;
  void (*interrupt_)(int) = SIG_DFL;
};

// The running program's stamp (its path, size and time of change); empty where it has none.
std::optional<std::uint64_t> programStamp() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::nullopt : platform::fingerprintFileStamp(program);
}

// The fingerprint of what the content check looked at: every file of the assets folder, and the
// program that checked them. Empty when the folder cannot be read whole.
std::optional<std::string> contentStamp(const std::filesystem::path& assetsRoot) {
  const auto content = platform::fingerprintFolder(assetsRoot);
  const auto checker = programStamp();
  if (!content || !checker) return std::nullopt;
  char line[64];
  std::snprintf(line, sizeof line, "content %016llx program %016llx\n",
                static_cast<unsigned long long>(*content), static_cast<unsigned long long>(*checker));
  return line;
}

// The build list, and every scene in it checked before anything plays: broken content is named
// and refused at the start, never met in the middle of a game. Checking them all takes a
// quarter of a second, so a check that passed leaves a stamp in the data folder, and the next
// start with the same content and the same program skips it.
bool prepareContent(platform::Engine& engine, std::ostream& err, std::string& made) {
  if (auto error = engine.scenes().loadBuildList(engine.assetsRoot() / "build.json")) {
    err << "slipaway: " << *error << "\n";
    return false;
  }
  if (engine.fatalError()) {
    err << "slipaway: " << *engine.fatalError() << "\n";
    return false;
  }
  const std::filesystem::path stampFile = platform::DataFolder::path() / kContentStampFile;
  const std::optional<std::string> stamp = contentStamp(engine.assetsRoot());
  made = stamp ? stamp->substr(0, stamp->find('\n')) : std::string();
  if (stamp) {
    const platform::ReadResult kept = platform::readFile(stampFile, stamp->size());
    if (kept.ok() && std::string(kept.bytes.begin(), kept.bytes.end()) == *stamp) return true;
  }
  auto problems = engine.scenes().validateAll();
  for (const auto& p : problems) err << "slipaway: " << p << "\n";
  if (!problems.empty()) return false;
  if (stamp) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(stamp->data()), stamp->size());
    if (auto written = platform::writeFileAtomic(stampFile, bytes); !written.ok())
      platform::Log::info("content check not kept: " + written.error);
  }
  return true;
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

// A folder of its own under the system's temporary folder, removed with everything in it.
struct ScratchFolder {
  std::filesystem::path path;
  static constexpr std::string_view kPrefix = "slipaway-replay-";
  ScratchFolder() {
    static int made = 0;
    removeLeftovers();
    path = std::filesystem::temp_directory_path() /
           (std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path, ec);
  }
  // The folders of replay runs that ended without tidying (killed, or crashed): their process
  // is gone. A folder of a run still going is left alone.
  static void removeLeftovers() {
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::vector<std::filesystem::path> gone;
    for (std::filesystem::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      const std::string digits = name.substr(kPrefix.size(), name.find('-', kPrefix.size()) - kPrefix.size());
      long pid = 0;
      const auto [end_, bad] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      if (bad != std::errc() || end_ != digits.data() + digits.size() || pid <= 0) continue;
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) gone.push_back(it->path());
    }
    for (const auto& folder : gone) std::filesystem::remove_all(folder, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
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

// Passes a source's input on without the debug keys (R T E Y G).
class WithoutDebugKeys : public platform::InputSource {
 public:
  explicit WithoutDebugKeys(std::shared_ptr<platform::InputSource> inner) : inner_(std::move(inner)) {}
  void poll(platform::InputFrame& frame, float realTime) override {
    inner_->poll(frame, realTime);
    using platform::Key;
    std::erase_if(frame.keysDown, [](Key k) {
      return k == Key::R || k == Key::T || k == Key::E || k == Key::Y || k == Key::G;
    });
  }

 private:
  std::shared_ptr<platform::InputSource> inner_;
};

// ---- Session --------------------------------------------------------------------------------

struct Session::State {
  State(const Options& o, std::ostream& out, std::ostream& err, const std::filesystem::path& assets,
        const SessionProbe& p)
      : options(o), out(out), err(err), assetsRoot(assets), probe(p), replay(options.replay.get()) {}

  const Options options;
  std::ostream& out;
  std::ostream& err;
  std::filesystem::path assetsRoot;
  const SessionProbe probe;
  const Clock::time_point started = Clock::now();
  const platform::Replay* replay;

  // In the order they are made; they go in the reverse order.
  std::optional<ScratchFolder> replayFolder;
  platform::Replay recording;  // what a recording starts from, and its frames
  std::optional<platform::Engine> engine;
  bool headless = false;
  bool autopilot = false;
  std::string screenshotDir;
  std::optional<StopRequests> stops;
  std::unique_ptr<platform::Window> window;
  platform::Renderer* renderer = nullptr;
  std::optional<StartScreen> splash;
  std::shared_ptr<platform::ReplayInput> replayInput;
  std::size_t replayed = 0;
  double replayedTime = 0;  // [Units: s] the replayed frames' time steps, added up
  struct Sound {
    bool on = false;
    ~Sound() {
      if (on) platform::Audio::close();
      platform::AudioClips::setHeard(true);
    }
  } sound;
  std::optional<AttemptLog> attempts;
  std::optional<Screenshots> shots;
  // Said when the window run ends, for comparing frame rates.
  struct Rate {
    std::optional<Clock::time_point> begin;
    long frames = 0;
    ~Rate() {
      if (!begin) return;
      const double s = secondsSince(*begin);
      char line[96];
      std::snprintf(line, sizeof line, "window: %ld frames in %.1f s (%.1f a second)", frames, s,
                    s > 0 ? frames / s : 0.0);
      platform::Log::info(line);
    }
  } rate;

  Stage stage = Stage::Prepare;
  std::optional<int> exitCode;  // set once the run is over
  Clock::time_point last;       // the window loop's clock
  long headlessFrames = 0;      // a headless run's length
  long frames = 0;              // headless frames run

  bool windowed() const { return !headless; }
  bool end(int code) {
    exitCode = code;
    return false;
  }
  // False (the run is over) when the window was closed during the start.
  bool showSplash() { return !splash || splash->show() || end(0); }
  bool failed() {
    if (!engine->fatalError()) return false;
    err << "slipaway: " << *engine->fatalError() << "\n";
    exitCode = 2;
    return true;
  }
  bool replayOver() const { return replay && replayed >= replay->frames.size(); }

  bool prepare();
  bool openWindow();
  bool loadContent();
  bool setUpInput();
  bool startSound();
  bool loadFirstScene();
  bool windowFrame();
  bool headlessFrame();
  void runFrame(float dt, bool paused, bool resumed);
  void systemPause(bool paused);
};

// The data folder (a replay's own, or --data-dir's), the replay's save laid out in it, what a
// recording starts from, and the engine with the game's components.
bool Session::State::prepare() {
  platform::Log::info("Slip Away " SLIPAWAY_VERSION);
  // A replay starts from the save it recorded, in a folder of its own unless one is named, so
  // that playing it back never touches a player's progress.
  if (replay && options.dataDir.empty()) replayFolder.emplace();
  if (replayFolder) platform::DataFolder::setOverride(replayFolder->path);
  else if (!options.dataDir.empty()) platform::DataFolder::setOverride(options.dataDir);
  else platform::DataFolder::clearOverride();
  if (replay && replay->save) {
    if (auto status = platform::writeFileAtomic(kit::SaveManager::SavePath(), *replay->save); !status.ok()) {
      err << "slipaway: cannot lay out the replay's save: " << status.error << "\n";
      return end(2);
    }
  }
  kit::Loader::levelOverride = replay ? replay->level : options.level;
  kit::UIManagerBase::forcedScreenType = options.screen;
  // What a recording starts from: the save file as it is before the game reads it.
  if (!options.recordFile.empty()) {
    recording.level = options.level;
    const platform::ReadResult save = platform::readFile(kit::SaveManager::SavePath(), platform::Replay::kMaxSaveBytes);
    if (save.ok() && save.bytes.size() <= platform::Replay::kMaxSaveBytes) recording.save = save.bytes;
  }
  engine.emplace(assetsRoot);
  registerGameComponents(engine->registry());

  headless = options.headless;
  screenshotDir = options.screenshotDir;
  autopilot = options.autopilot;
  if (!headless && !probe.offscreenWindow && !platform::Window::displayAvailable()) {
    headless = true;
    autopilot = !options.humanPilot;
    if (screenshotDir.empty()) screenshotDir = (platform::DataFolder::path() / "screenshots").string();
    out << "slipaway: no display here; the " << (autopilot ? "autopilot" : "human pilot")
        << " plays headless, screenshots in "
        << screenshotDir << "\n";
  }
  // Asked to stop (SIGTERM, SIGINT), a headless run ends as the app quits, its save written. (A
  // window's stop requests come as its quit event.)
  if (!windowed()) stops.emplace();
  // Where the sound will be heard, its clips are made while the window opens and the content is
  // checked. (A silent run makes a clip where it is first played, and only those it plays.)
  if (windowed() && !options.mute) kit::SoundCues::PrepareClips();
  return true;
}

// A headless run draws only for screenshots, into an offscreen window; otherwise nothing. A
// window run shows the splash from here on.
bool Session::State::openWindow() {
  if (windowed() || !screenshotDir.empty()) {
    window = std::make_unique<platform::Window>();
    platform::WindowOptions wo;
    wo.offscreen = !windowed() || probe.offscreenWindow;
    // The instant between the window appearing and the splash landing in it shows the sky too.
    if (auto sky = engine->system<platform::Materials>().find("Sky"))
      wo.background = sky->color("_Color1");
    if (auto error = window->open(wo)) {
      err << "slipaway: cannot open " << (windowed() ? "a window" : "an offscreen surface") << ": "
          << *error << "\n";
      if (windowed()) return end(1);
      window.reset();
    } else {
      renderer = &engine->system<platform::Renderer>();
      // WebGL has no program binaries to keep.
      if (!kInBrowser) renderer->setProgramCache(platform::DataFolder::cachePath() / "gl_programs.bin");
      if (auto error = renderer->attach(window.get())) {
        err << "slipaway: cannot draw: " << *error << "\n";
        return end(1);
      }
    }
  }
  // A browser tab runs no frames while it is hidden: the game hears of it at once.
  if (kInBrowser && windowed() && window) window->setSystemPauseHandler([this](bool paused) { systemPause(paused); });
  splash.emplace(windowed() ? window.get() : nullptr, renderer, "Slip Away", probe, started);
  return showSplash();
}

// The build list and its scenes checked; --scene must name one of them.
bool Session::State::loadContent() {
  std::string made;
  if (!prepareContent(*engine, err, made)) return end(2);
  recording.made = made;
  // A run is a pure function of its content and program: on others a replay may go its own way.
  if (replay && !replay->made.empty() && replay->made != made) {
    auto part = [](const std::string& stamp, std::string_view word) {
      const std::size_t at = stamp.find(std::string(word) + " ");
      return at == std::string::npos ? std::string() : stamp.substr(at, stamp.find(' ', at + word.size() + 1) - at);
    };
    const bool content = part(replay->made, "content") != part(made, "content");
    const bool program = part(replay->made, "program") != part(made, "program");
    err << "slipaway: warning: " << clipped(options.replayFile) << " was recorded with "
        << (content && program ? "other content and another program"
            : content          ? "other content"
                               : "another program")
        << " than these; it may play out differently (recorded: " << replay->made
        << "; here: " << (made.empty() ? std::string("unknown") : made) << ")\n";
  }
  // A level's start takes the navigation mesh this program baked for it in an earlier run.
  if (const auto program = programStamp())
    platform::NavigationSystem::keepBakesIn(platform::DataFolder::cachePath() / "nav", *program);
  // --scene opens a scene of the build list (a showcase) in the game scene's place.
  const std::vector<std::string>& scenes = engine->scenes().buildList();
  if (!options.scene.empty() && std::find(scenes.begin(), scenes.end(), options.scene) == scenes.end()) {
    err << "slipaway: --scene: the build list has no scene " << clipped(options.scene) << "; it has";
    for (const std::string& name : scenes) err << " " << name;
    err << "\n";
    return end(2);
  }
  return showSplash();
}

// Who steers (the window's finger, the autopilot, a replay; a recording notes it), and the seed.
bool Session::State::setUpInput() {
  // The autopilot's touches (or the replay's) replace the window's (or nobody's) for the run.
  // A headless run's offscreen surface (for screenshots) has no finger: nobody taps it.
  std::shared_ptr<platform::InputSource> source = windowed() && window ? window->input() : nullptr;
  const std::int64_t seed =
      replay ? replay->seed : options.seed.value_or(windowed() ? static_cast<int>(std::time(nullptr)) : 1);
  // The showcase pilot taps the showcase scenes and hands every other frame to the level's pilot.
  if (autopilot) {
    auto pilot = std::make_shared<Autopilot>();
    pilot->lapseShare = static_cast<float>(options.autopilotLapses);
    source = std::make_shared<ShowcasePilot>(pilot);
  } else if (options.humanPilot) {
    // Its chances come from the run's seed: a recording of its run replays its touches.
    source = std::make_shared<ShowcasePilot>(std::make_shared<HumanPilot>(seed));
  }
  // The debug keys are a developer's: without --debug-keys they never reach the game.
  if (source && !options.debugKeys) source = std::make_shared<WithoutDebugKeys>(source);
  if (replay) source = replayInput = std::make_shared<platform::ReplayInput>(*replay);
  if (!options.recordFile.empty()) source = std::make_shared<platform::RecordingInput>(source, recording);
  platform::Input::setSource(source);
  if (replay) platform::Input::setScreen(replay->screen, replay->dpi);
  platform::Random::initState(static_cast<std::uint32_t>(seed));
  recording.seed = seed;
  recording.screen = platform::Input::screenSize();
  recording.dpi = platform::Input::dpi();
  return true;
}

// Sound where there is a device and a player to hear it; a headless run stays silent. A
// missing device never stops the game.
bool Session::State::startSound() {
  sound.on = windowed() && !options.mute;
  if (sound.on) {
    if (auto error = platform::Audio::open()) err << "slipaway: playing without sound: " << *error << "\n";
  }
  platform::Audio::setMuted(!sound.on);
  platform::AudioClips::setHeard(sound.on);  // a silent run's clips only keep time
  return showSplash();
}

// The game scene (or the showcase). The level's first frame is the slowest of the start (its
// meshes, pictures and shaders meet the GPU for the first time); the splash stays on screen
// until it is presented.
bool Session::State::loadFirstScene() {
  attempts.emplace(*engine, out);
  shots.emplace(renderer && !screenshotDir.empty() ? renderer : nullptr, screenshotDir);
  if (probe.firstSceneLoading) probe.firstSceneLoading();
  const std::vector<std::string>& scenes = engine->scenes().buildList();
  if (auto error = engine->scenes().loadNow(options.scene.empty() ? scenes.front() : options.scene,
                                            platform::LoadMode::Single)) {
    err << "slipaway: " << *error << "\n";
    return end(2);
  }
  last = Clock::now();
  const double seconds = options.seconds.value_or(kDefaultHeadlessSeconds);
  // A replay runs on its own time steps: --seconds counts them, not frames of 1/60 s.
  headlessFrames = replay ? static_cast<long>(replay->frames.size())
                          : static_cast<long>(seconds / kHeadlessFrame + 0.5);
  return true;
}

// Each frame as the loops run it: its time step from the replay or the clock, noted for a
// recording, with the app's pause and resume.
void Session::State::runFrame(float dt, bool paused, bool resumed) {
  if (replay) {
    const platform::ReplayFrame& f = replay->frames[replayed++];
    dt = f.deltaTime, paused = f.appPaused, resumed = f.appResumed;
    replayedTime += f.deltaTime;
    platform::Input::setScreen(replay->screen, replay->dpi);
  }
  if (!options.recordFile.empty()) recording.frames.push_back({dt, {}, paused, resumed});
  if (paused) engine->appPause(true);
  if (resumed) engine->appPause(false);
  engine->frame(dt);  // the engine clamps long frames
}

// One frame of a window run: real time (or fixed steps with --fixed), drawn and presented.
bool Session::State::windowFrame() {
  if (!rate.begin) rate.begin = Clock::now();
  ++rate.frames;
  const platform::WindowEvents events = window->pumpEvents();
  if (events.quit || replayOver()) return false;
  const auto now = Clock::now();
  const float dt = options.fixedFrames ? kHeadlessFrame : std::chrono::duration<float>(now - last).count();
  last = now;
  runFrame(dt, events.paused, events.resumed);
  if (failed()) return false;
  attempts->poll();
  shots->afterFrame();
  splash->present();
  if (options.seconds && platform::Time::time() >= *options.seconds) return false;
  // A frame-rate cap, to see the game play the same on a slower phone. (The browser paces its
  // own frames.)
  if (options.maxFps && !kInBrowser)
    std::this_thread::sleep_until(now + std::chrono::duration<double>(1.0 / *options.maxFps));
  return true;
}

// One frame of a headless run: fixed time, drawn only for screenshots.
bool Session::State::headlessFrame() {
  if (frames >= headlessFrames || replayOver() || stops->requested()) return false;
  // The frame that would take the replay past --seconds is not played (as a run of 1/60 s
  // frames stops at the one that reaches it, to half a frame).
  if (replay && options.seconds && replayed < replay->frames.size() &&
      replayedTime + 0.5 * replay->frames[replayed].deltaTime > *options.seconds)
    return false;
  ++frames;
  if (window) window->pumpEvents();
  runFrame(kHeadlessFrame, false, false);
  if (failed()) return false;
  attempts->poll();
  shots->afterFrame();
  return true;
}

Session::Session(const Options& options, std::ostream& out, std::ostream& err,
                 const std::filesystem::path& assetsRoot, const SessionProbe& probe)
    : state_(std::make_unique<State>(options, out, err, assetsRoot, probe)) {}

Session::~Session() { platform::NavigationSystem::keepBakesIn({}, 0); }

Session::Stage Session::stage() const { return state_->stage; }

bool Session::step() {
  State& s = *state_;
  if (s.exitCode) return false;
  auto next = [&](bool ok, Stage then) {
    if (ok) s.stage = then;
    return ok;
  };
  switch (s.stage) {
    case Stage::Prepare: return next(s.prepare(), Stage::Window);
    case Stage::Window: return next(s.openWindow(), Stage::Content);
    case Stage::Content: return next(s.loadContent() && s.setUpInput(), Stage::Sound);
    case Stage::Sound: return next(s.startSound(), Stage::FirstScene);
    case Stage::FirstScene: return next(s.loadFirstScene(), Stage::Running);
    case Stage::Running: return s.windowed() ? s.windowFrame() : s.headlessFrame();
  }
  return false;
}

int Session::finish() {
  State& s = *state_;
  if (s.exitCode) return *s.exitCode;
  if (s.stage != Stage::Running) return *(s.exitCode = 0);
  s.exitCode = 0;
  s.engine->appQuit();
  s.attempts->finish();
  if (s.renderer) s.renderer->attach(nullptr);
  if (!s.options.recordFile.empty()) {
    const std::string text = platform::writeReplay(s.recording);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto status = platform::writeFileAtomic(s.options.recordFile, {bytes, text.size()}); !status.ok()) {
      s.err << "slipaway: the run was not recorded: " << status.error << "\n";
      return *(s.exitCode = 1);
    }
  }
  return 0;
}

void Session::appPaused(bool paused) { state_->systemPause(paused); }

void Session::State::systemPause(bool paused) {
  if (stage != Stage::Running || exitCode) return;
  if (window) window->cancelTouches();
  engine->appPause(paused);
  // The time away is not a frame: the clock starts again where the game was left.
  if (!paused) last = Clock::now();
}

int runSession(const Options& options, std::ostream& out, std::ostream& err,
               const std::filesystem::path& assetsRoot, const SessionProbe& probe) {
  Session session(options, out, err, assetsRoot, probe);
  while (session.step()) {
  }
  return session.finish();
}

}  // namespace app
