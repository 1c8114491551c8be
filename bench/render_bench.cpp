// Slip Away benchmarks. Drawn frames, offscreen at 540 x 960 (the window's default), each timed
// until the GL has finished it. Every one reports the draw calls, the meshes drawn, the
// triangles (and of them the outlines'), and the meshes culled, beside the time.
// BM_RenderFrame: one frame of the renderer alone over a scene built in code (track, kerbs,
// props, 60 characters on screen, HUD).
// BM_StealthDrawn/outline:hull and /outline:screen: a whole frame of the standard stealth load
// (Bench_Stealth, as BM_StealthFrame plays it headless), drawn: the game's camera behind the
// running runner, with either outline path (see platform::OutlineMode); run both interleaved to
// compare them. Their first frames are saved as stealth_hull.png and stealth_screen.png. Beside
// the time they report allThreadsMs: the CPU time of the whole process a frame, the GL driver's
// threads included (a software driver draws on every core; on a shared machine this is the
// steadier measure of the work a frame takes).
// BM_StressDrawn: a whole frame of N walkers and N / 10 officers on level 1, placed as
// BM_StressFrame places them, drawn from the game's running view (behind the runner, the walkers
// ahead along the track).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "bench/game_engine.h"
#include "bench/walkers.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_node.h"
#include "platform/window/window.h"
#include "tests/platform/render/showcase.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec3;

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<platform::Window> openOffscreen(benchmark::State& state) {
  auto window = std::make_unique<platform::Window>();
  platform::WindowOptions options;
  options.offscreen = true;
  if (auto error = window->open(options)) {
    state.SkipWithError(error->c_str());
    return nullptr;
  }
  return window;
}

void reportFrame(benchmark::State& state, const platform::FrameStats& f) {
  state.counters["drawCalls"] = f.drawCalls;
  state.counters["meshes"] = f.instances;
  state.counters["triangles"] = f.triangles;
  state.counters["outlineTris"] = f.outlineTriangles;
  state.counters["culled"] = f.culled;
}

// With BENCH_SHOTS=DIR in the environment, the first frame a bench draws of its scene is saved
// there as <name>.png, to compare what changes to the renderer do to the picture.
void shotOfFirstFrame(const platform::Renderer& renderer, const char* name) {
  if (const char* dir = std::getenv("BENCH_SHOTS"))
    (void)renderer.screenshot(std::string(dir) + "/" + name + ".png");
}

// The CPU time the process has used, every thread's [ms].
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_RenderFrame(benchmark::State& state) {
  auto window = openOffscreen(state);
  if (!window) return;
  platform::Log::setConsoleLevel(platform::LogLevel::Warning);
  {
    platform::Engine engine;
    engine.scenes().createScene("Bench");
    platform::Input::setScreen(window->size(), window->dpi());
    auto& renderer = engine.system<platform::Renderer>();
    if (auto error = renderer.attach(window.get())) {
      state.SkipWithError(error->c_str());
      return;
    }
    const int characters = static_cast<int>(state.range(0));
    render_test::buildShowcase(engine, characters);
    engine.frame(kFrame);  // uploads meshes, pictures and the static batches once
    shotOfFirstFrame(renderer, "showcase");
    for (auto _ : state) {
      renderer.render();
      renderer.finish();
    }
    reportFrame(state, renderer.lastFrame());
    state.counters["characters"] = characters;
    renderer.attach(nullptr);
  }
}
BENCHMARK(BM_RenderFrame)->Arg(60)->Unit(benchmark::kMillisecond);

// An engine with the game's components and build list, drawing into `window`.
std::unique_ptr<platform::Engine> drawingEngine(platform::Window& window, std::string& error) {
  auto engine = bench::gameEngine();
  platform::Input::setSource(nullptr);
  platform::Input::setScreen(window.size(), window.dpi());
  platform::Random::initState(1);
  if (auto e = engine->system<platform::Renderer>().attach(&window)) error = *e;
  return engine;
}

void BM_StealthDrawn(benchmark::State& state, platform::OutlineMode outline) {
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  auto window = openOffscreen(state);
  if (!window) return;
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  std::unique_ptr<platform::Engine> engine;
  int framesLeft = 0;
  auto reload = [&] {
    if (engine) engine->system<platform::Renderer>().attach(nullptr);
    engine.reset();
    std::string error;
    engine = drawingEngine(*window, error);
    if (!error.empty()) return error;
    engine->system<platform::Renderer>().setOutlineMode(outline);
    if (auto e = bench::startStealthLoad(*engine); !e.empty()) return e;
    framesLeft = 60 * 30;
    return std::string();
  };
  if (auto error = reload(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  shotOfFirstFrame(engine->system<platform::Renderer>(),
                   outline == platform::OutlineMode::Hull ? "stealth_hull" : "stealth_screen");
  double cpuMs = 0;
  for (auto _ : state) {
    if (framesLeft-- == 0) {
      state.PauseTiming();
      if (auto error = reload(); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      state.ResumeTiming();
    }
    const double before = processCpuMs();
    engine->frame(kFrame);
    engine->system<platform::Renderer>().finish();
    cpuMs += processCpuMs() - before;
  }
  if (engine) {
    reportFrame(state, engine->system<platform::Renderer>().lastFrame());
    state.counters["allThreadsMs"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    engine->system<platform::Renderer>().attach(nullptr);
  }
  engine.reset();
  platform::DataFolder::clearOverride();
}
BENCHMARK_CAPTURE(BM_StealthDrawn, outline:hull, platform::OutlineMode::Hull)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StealthDrawn, outline:screen, platform::OutlineMode::Screen)->Unit(benchmark::kMillisecond);

// Level 1 with N walkers and N / 10 officers among them in rows ahead of the waiting runner,
// as in BM_StressFrame, walking for half a second.
std::string loadWithWalkers(platform::Engine& engine, int walkers) {
  auto console = platform::Log::setSink([](platform::LogLevel level, std::string_view m) {
    if (level == platform::LogLevel::Error && !m.starts_with("SequenceStart: no runner"))
      std::fprintf(stderr, "[error] %.*s\n", static_cast<int>(m.size()), m.data());
  });
  std::string error;
  if (auto e = engine.scenes().loadNow("Base", platform::LoadMode::Single)) error = *e;
  else if (auto e2 = engine.scenes().loadNow("SCN_Level_1", platform::LoadMode::Additive)) error = *e2;
  else for (int i = 0; i < 2; ++i) engine.frame(kFrame);
  platform::Log::setSink(console);
  if (!error.empty()) return error;
  if (auto placed = bench::placeWalkers(engine, walkers); !placed.empty()) return placed;
  // The running view (behind the runner, looking along the track at them) rather than the
  // start's, which faces the runner with the walkers behind it.
  if (platform::Scene* level = engine.scenes().find("SCN_Level_1"))
    if (platform::SceneNode* view = level->find("Cameras/Running")) view->setActive(true);
  for (int i = 0; i < 60; ++i) engine.frame(kFrame);  // paths found, everyone walking
  return {};
}

void BM_StressDrawn(benchmark::State& state) {
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  const int walkers = static_cast<int>(state.range(0));
  auto window = openOffscreen(state);
  if (!window) return;
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  {
    std::string error;
    auto engine = drawingEngine(*window, error);
    if (error.empty()) error = loadWithWalkers(*engine, walkers);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
    } else {
      shotOfFirstFrame(engine->system<platform::Renderer>(), "walkers");
      for (auto _ : state) {  // a second of frames: the front rows are far from the goal
        engine->frame(kFrame);
        engine->system<platform::Renderer>().finish();
      }
      reportFrame(state, engine->system<platform::Renderer>().lastFrame());
      state.counters["walkers"] = walkers;
    }
    engine->system<platform::Renderer>().attach(nullptr);
  }
  platform::DataFolder::clearOverride();
}
BENCHMARK(BM_StressDrawn)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
