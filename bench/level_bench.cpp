// Slip Away benchmarks. A whole autopilot run of level 1, headless (nothing drawn), reported as
// simulated seconds per wall second. The set-up (content, scene load) is outside the timing.
#include <benchmark/benchmark.h>

#include "app/autopilot.h"
#include "app/components.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"

namespace {

void BM_LevelRun(benchmark::State& state) {
  const float seconds = 30.0f;
  const float frame = 1.0f / 60.0f;
  double simulated = 0;
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::TempFolder data;
    platform::DataFolder::setOverride(data.path());
    kit::Loader::levelOverride = 1;
    auto engine = std::make_unique<platform::Engine>();
    app::registerGameComponents(engine->registry());
    (void)engine->scenes().loadBuildList(engine->assetsRoot() / "build.json");
    platform::Input::setSource(std::make_shared<app::Autopilot>());
    platform::Random::initState(1);
    if (auto error = engine->scenes().loadNow("Game", platform::LoadMode::Single)) {
      state.SkipWithError(error->c_str());
      return;
    }
    state.ResumeTiming();
    const int frames = static_cast<int>(seconds / frame);
    for (int i = 0; i < frames; ++i) engine->frame(frame);
    simulated += platform::Time::time();
    state.PauseTiming();
    engine.reset();
    platform::Input::setSource(nullptr);
    platform::DataFolder::clearOverride();
    state.ResumeTiming();
  }
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// One whole headless frame (nothing drawn) of the standard stealth load: 60 crowd people
// walking, 10 officers (the first ones chasing and leaping), 20 treasures, the runner running
// without steering. The scene is loaded again, outside the timing, before the runner nears the
// end of its track, so every timed frame is one of a running level.
void BM_StealthFrame(benchmark::State& state) {
  const float frame = 1.0f / 60.0f;
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  std::unique_ptr<platform::Engine> engine;
  int framesLeft = 0;
  auto reload = [&] {
    engine.reset();
    engine = std::make_unique<platform::Engine>();
    app::registerGameComponents(engine->registry());
    (void)engine->scenes().loadBuildList(engine->assetsRoot() / "build.json");
    platform::Input::setSource(nullptr);
    platform::Random::initState(1);
    if (auto error = engine->scenes().loadNow("Base", platform::LoadMode::Single)) return *error;
    if (auto error = engine->scenes().loadNow("Bench_Stealth", platform::LoadMode::Additive))
      return *error;
    for (int i = 0; i < 120; ++i) engine->frame(frame);  // the start: crowds off, first chases
    framesLeft = 60 * 30;
    return std::string();
  };
  if (auto error = reload(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    if (framesLeft-- == 0) {
      state.PauseTiming();
      if (auto error = reload(); !error.empty()) {
        state.SkipWithError(error.c_str());
        break;
      }
      state.ResumeTiming();
    }
    engine->frame(frame);
  }
  engine.reset();
  platform::DataFolder::clearOverride();
}
BENCHMARK(BM_StealthFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
