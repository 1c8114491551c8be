// Slip Away benchmarks. Starting and changing levels.
// BM_ColdStart: a window run of level 1 on SDL's offscreen surface, from the session's start
// (engine, content checks, window and GL context, shaders, the game scene and the level) to the
// level's first drawn frame; the splash's first present is reported beside it. What comes before
// the session (the process loading its libraries) is not in it: `slipaway --help` measures that.
// Arg 0 starts each time with a fresh data folder (the first start after installing); arg 1
// with the folder an earlier start left (the shader program cache in it); arg 2 with that folder
// but without the program cache, to tell what the cache saves from what the rest of the
// folder does. Mesa keeps a shader
// cache of its own besides: MESA_SHADER_CACHE_DISABLE=true or a fresh MESA_SHADER_CACHE_DIR
// measures without it.
// BM_LevelLoad: a level change as the game makes one, the game scene loaded again for the other
// of levels 1 and 2, timed until the level plays its first frame; their navigation meshes come
// from the cache, as they do after the first time in a process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/components.h"
#include "bench/game_engine.h"
#include "app/options.h"
#include "app/session.h"
#include "kit/core/level_loading.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"
#include "platform/nav/navigation.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/window/window.h"
#include "tests/platform/render/showcase.h"
#include "tests/support/engine_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ColdStart(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  const bool keptFolder = state.range(0) >= 1;
  const bool withoutPrograms = state.range(0) == 2;
  double splashSeconds = 0;
  std::optional<testing_support::TempFolder> kept;
  if (keptFolder) {
    // A start before the timed ones leaves the folder as a player's second start finds it.
    kept.emplace();
    std::ostringstream out, err;
    auto parsed = app::parseOptions({"--level", "1", "--seconds", "0.05", "--mute", "--data-dir",
                                     kept->path().string()},
                                    out, err);
    app::SessionProbe probe;
    probe.offscreenWindow = true;
    if (!parsed.options || app::runSession(*parsed.options, out, err, {}, probe) != 0) {
      state.SkipWithError(("the first window run failed: " + err.str()).c_str());
      return;
    }
  }
  for (auto _ : state) {
    std::optional<testing_support::TempFolder> fresh;
    if (!keptFolder) fresh.emplace();
    const testing_support::TempFolder& data = keptFolder ? *kept : *fresh;
    if (withoutPrograms) std::filesystem::remove(data.path() / "cache" / "gl_programs.bin");
    std::ostringstream out, err;
    auto parsed = app::parseOptions({"--level", "1", "--seconds", "0.05", "--mute", "--data-dir",
                                     data.path().string()},
                                    out, err);
    if (!parsed.options) {
      state.SkipWithError("bad options");
      break;
    }
    app::SessionProbe probe;
    probe.offscreenWindow = true;
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> splash, level;
    probe.startFrame = [&](const platform::FrameCapture&, bool isSplash) {
      if (!splash) splash = Clock::now();
      if (!isSplash && !level) level = Clock::now();
    };
    const int code = app::runSession(*parsed.options, out, err, {}, probe);
    if (code != 0 || !level) {
      state.SkipWithError(("the window run failed: " + err.str()).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*level - start).count());
    splashSeconds += std::chrono::duration<double>(*splash - start).count();
  }
  state.counters["splash_ms"] =
      benchmark::Counter(1000 * splashSeconds / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ColdStart)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LevelLoad(benchmark::State& state) {
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  auto engine = bench::gameEngine();
  platform::Input::setSource(nullptr);
  platform::Random::initState(1);
  constexpr float kFrame = 1.0f / 60.0f;
  int level = 1;
  // Loads the game scene for `level` and steps until that level has played a frame.
  auto change = [&]() -> std::string {
    kit::Loader::levelOverride = level;
    if (auto e = engine->scenes().loadNow("Game", platform::LoadMode::Single)) return *e;
    const std::string name = "SCN_Level_" + std::to_string(level);
    for (int i = 0; i < 10 && !engine->scenes().find(name); ++i) engine->frame(kFrame);
    if (!engine->scenes().find(name)) return name + " did not load";
    engine->frame(kFrame);
    return {};
  };
  for (int warm : {1, 2}) {  // each level once: its meshes baked and cached
    level = warm;
    if (auto e = change(); !e.empty()) {
      state.SkipWithError(e.c_str());
      return;
    }
  }
  const int bakes = platform::NavigationSystem::bakeCount();
  for (auto _ : state) {
    level = 3 - level;
    if (auto e = change(); !e.empty()) {
      state.SkipWithError(e.c_str());
      break;
    }
  }
  state.counters["bakes"] = platform::NavigationSystem::bakeCount() - bakes;  // 0: all cached
  engine.reset();
  kit::Loader::levelOverride.reset();
  platform::DataFolder::clearOverride();
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond);

// BM_ShaderPrograms: the shader side of a start alone: the renderer attached to a fresh GL
// context (its programs made) and its first frame drawn and finished (the driver compiles what it
// draws with). Arg 0 builds the programs from their sources, arg 1 loads them from the program
// cache file an earlier attach wrote. Mesa's own shader cache counts too (see BM_ColdStart).
void BM_ShaderPrograms(benchmark::State& state) {
  platform::Log::setConsoleLevel(platform::LogLevel::Warning);
  testing_support::TempFolder folder;
  const std::filesystem::path cacheFile = folder.path() / "gl_programs.bin";
  const bool cached = state.range(0) == 1;
  int loaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<platform::Engine>();
    engine->scenes().createScene("Bench");
    render_test::buildShowcase(*engine, 10);
    platform::Window window;
    platform::WindowOptions options;
    options.offscreen = true;
    if (auto error = window.open(options)) {
      state.SkipWithError(error->c_str());
      break;
    }
    platform::Input::setScreen(window.size(), window.dpi());
    auto& renderer = engine->system<platform::Renderer>();
    renderer.setProgramCache(cached ? cacheFile : std::filesystem::path());
    state.ResumeTiming();
    if (auto error = renderer.attach(&window)) {
      state.SkipWithError(error->c_str());
      break;
    }
    renderer.render();
    renderer.finish();
    state.PauseTiming();
    loaded = renderer.programs().loaded;
    renderer.attach(nullptr);
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["loaded"] = loaded;
}
BENCHMARK(BM_ShaderPrograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
