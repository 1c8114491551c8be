// Slip Away benchmarks. BM_LevelRun/level:N: a whole autopilot run of every level of the build
// list, headless (nothing drawn), from the game scene's load to the level's end (or 90 s),
// reported as simulated seconds per wall second and the frame-time percentiles of the run (p50,
// p99, max, in ms). The set-up (content, scene load) is outside the timing; so is reading the
// attempt's state between frames.
// The level's navigation mesh is kept on disk, as the program keeps it after a level's first
// play: an untimed load runs the level's first frame, which bakes its mesh (first_frame_ms;
// baked_ms is whatever the bake had left after that frame), and the timed run takes the mesh
// from disk (bakes counts what the timed run baked: 0 when it was kept). That first frame also
// builds the level's land, which the timed run then finds ready, as a level played again does.
// first_play_sim_s_per_wall_s is the run's figure with the untimed first frame in place of its
// own: the level as played for the first time. Nothing is heard, as in a headless run of the
// program: each sound clip is made for its length alone where it is first played (a window run
// makes them whole from its start, on worker threads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "app/attempts.h"
#include "app/autopilot.h"
#include "app/components.h"
#include "bench/game_engine.h"
#include "kit/core/level_loading.h"
#include "platform/audio/audio.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/io/data_folder.h"
#include "platform/nav/navigation.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMostFrames = 90 * 60;

double percentile(std::vector<double> sorted, double share) {
  if (sorted.empty()) return 0;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

struct FirstPlay {
  double firstFrameMs = 0, bakedMs = 0;
};

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Loads the level, runs its first frame and bakes its navigation mesh into the kept folder,
// untimed by the benchmark.
FirstPlay keepLevelsMesh(int level) {
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  kit::Loader::levelOverride = level;
  FirstPlay took;
  {
    auto engine = bench::gameEngine();
    platform::Random::initState(1);
    if (!engine->scenes().loadNow("Game", platform::LoadMode::Single)) {
      auto start = std::chrono::steady_clock::now();
      engine->frame(kFrame);
      took.firstFrameMs = msSince(start);
      start = std::chrono::steady_clock::now();
      engine->system<platform::NavigationSystem>().ensureBaked();
      took.bakedMs = msSince(start);
    }
  }
  platform::NavigationSystem::clearCache();  // the timed run reads the disk, as a new process would
  platform::DataFolder::clearOverride();
  kit::Loader::levelOverride.reset();
  return took;
}

void levelRun(benchmark::State& state, int level) {
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  struct Unheard {
    Unheard() { platform::AudioClips::setHeard(false); }
    ~Unheard() { platform::AudioClips::setHeard(true); }
  } unheard;
  testing_support::TempFolder kept;
  platform::NavigationSystem::keepBakesIn(kept.path(), 1);
  const FirstPlay first = keepLevelsMesh(level);
  const int bakesBefore = platform::NavigationSystem::bakeCount();
  double simulated = 0, wall = 0;
  std::vector<double> frames;  // [Units: ms] every timed frame of every iteration
  bool won = true;
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::TempFolder data;
    platform::DataFolder::setOverride(data.path());
    kit::Loader::levelOverride = level;
    auto engine = bench::gameEngine();
    platform::Input::setSource(std::make_shared<app::Autopilot>());
    platform::Random::initState(1);
    std::ostringstream lines;
    auto attempts = std::make_unique<app::AttemptLog>(*engine, lines);
    if (auto error = engine->scenes().loadNow("Game", platform::LoadMode::Single)) {
      state.SkipWithError(error->c_str());
      return;
    }
    std::string outcome = "running";
    for (int i = 0; i < kMostFrames && outcome == "running"; ++i) {
      const auto start = std::chrono::steady_clock::now();
      engine->frame(kFrame);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      frames.push_back(took.count());
      wall += took.count() / 1000.0;
      attempts->poll();
      const std::string line = attempts->line();
      const auto at = line.find(" outcome=");
      if (at != std::string::npos) outcome = line.substr(at + 9, line.find(' ', at + 9) - at - 9);
    }
    simulated += platform::Time::time();
    won = won && outcome == "completed";
    attempts.reset();
    engine.reset();
    platform::Input::setSource(nullptr);
    platform::DataFolder::clearOverride();
    kit::Loader::levelOverride.reset();
    state.ResumeTiming();
  }
  const int bakes = platform::NavigationSystem::bakeCount() - bakesBefore;
  // The same run had it been the level's first play: its first frame as the untimed load's.
  const double firstPlayWall = frames.empty() ? 0 : wall + (first.firstFrameMs - frames.front()) / 1000.0;
  platform::NavigationSystem::clearCache();
  platform::NavigationSystem::keepBakesIn({}, 0);
  std::sort(frames.begin(), frames.end());
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(wall > 0 ? simulated / wall : 0);
  state.counters["frame_p50_ms"] = benchmark::Counter(percentile(frames, 0.50));
  state.counters["frame_p99_ms"] = benchmark::Counter(percentile(frames, 0.99));
  state.counters["frame_max_ms"] = benchmark::Counter(frames.empty() ? 0 : frames.back());
  state.counters["run_s"] = benchmark::Counter(simulated / std::max<double>(1, state.iterations()));
  state.counters["won"] = benchmark::Counter(won ? 1 : 0);
  state.counters["first_frame_ms"] = benchmark::Counter(first.firstFrameMs);
  state.counters["first_play_sim_s_per_wall_s"] =
      benchmark::Counter(firstPlayWall > 0 ? simulated / state.iterations() / firstPlayWall : 0);
  state.counters["baked_ms"] = benchmark::Counter(first.bakedMs);
  state.counters["bakes"] = benchmark::Counter(bakes);
}

// One benchmark a level of the build list, registered before main runs.
const bool registered = [] {
  for (int level : testing_support::levelsOfBuildList(std::filesystem::path(SLIPAWAY_ASSETS_DIR) / "build.json"))
    benchmark::RegisterBenchmark(("BM_LevelRun/level:" + std::to_string(level)).c_str(),
                                 [level](benchmark::State& state) { levelRun(state, level); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return true;
}();

}  // namespace
