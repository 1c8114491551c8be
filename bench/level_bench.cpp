// Slip Away benchmarks. A whole autopilot run of level 1, headless (nothing drawn), reported as
// simulated seconds per wall second. The set-up (content, scene load) is outside the timing.
#include <benchmark/benchmark.h>

#include "app/autopilot.h"
#include "app/components.h"
#include "bench/game_engine.h"
#include "bench/raw_crowd.h"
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
    auto engine = bench::gameEngine();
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
    engine = bench::gameEngine();
    platform::Input::setSource(nullptr);
    platform::Random::initState(1);
    if (auto error = bench::startStealthLoad(*engine); !error.empty()) return error;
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

// The raw twin of the stealth frame's crowd: the standard stealth load's agents as they stand
// after its start, on the same mesh, stepped straight through DetourCrowd (their destinations
// held, where the game's chasing officers move theirs).
void BM_RawStealthCrowd(benchmark::State& state) {
  const float frame = 1.0f / 60.0f;
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  bench::CrowdSnapshot snapshot;
  {
    testing_support::TempFolder data;
    platform::DataFolder::setOverride(data.path());
    auto engine = bench::gameEngine();
    platform::Input::setSource(nullptr);
    platform::Random::initState(1);
    const std::string error = bench::startStealthLoad(*engine);
    if (error.empty()) snapshot = bench::snapshotCrowd(*engine);
    engine.reset();
    platform::DataFolder::clearOverride();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  std::unique_ptr<platform::raw_twins::RawCrowd> crowd;
  int framesLeft = 0;
  for (auto _ : state) {
    if (framesLeft-- == 0) {
      state.PauseTiming();
      crowd = bench::rawCrowdOf(snapshot, 0);
      framesLeft = 60 * 30;
      state.ResumeTiming();
    }
    crowd->update(frame);
  }
  state.counters["agents"] = static_cast<double>(snapshot.agents.size());
}
BENCHMARK(BM_RawStealthCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <cstring>

#include "platform/scene/scene_node.h"
#include "runner/track_ground.h"

namespace {

// The land round a level's track as its ground builds it at load: the height grid and its
// mesh. Counters: the grid's vertices, and a hash of its heights (to check that a faster build
// gives the same land, bit for bit).
void BM_TrackTerrain(benchmark::State& state) {
  platform::Log::setConsoleLevel(platform::LogLevel::Error);
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  auto engine = bench::gameEngine();
  platform::Input::setSource(nullptr);
  const std::string level = "SCN_Level_" + std::to_string(state.range(0));
  if (auto e = engine->scenes().loadNow(level, platform::LoadMode::Single)) {
    state.SkipWithError(e->c_str());
    return;
  }
  runner::TrackGround* ground = nullptr;
  for (runner::TrackGround* g : engine->findAll<runner::TrackGround>())
    if (g->terrain) ground = g;
  if (!ground) {
    state.SkipWithError("no track ground with land");
    return;
  }
  std::size_t vertices = 0;
  std::uint64_t hash = 1469598103934665603ull;
  for (auto _ : state) {
    const runner::TerrainGrid grid = ground->Terrain();
    const platform::MeshData mesh = grid.mesh();
    vertices = mesh.positions.size();
    hash = 1469598103934665603ull;
    for (float h : grid.heights) {
      std::uint32_t bits;
      std::memcpy(&bits, &h, sizeof bits);
      hash = (hash ^ bits) * 1099511628211ull;
    }
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["heights_hash"] = static_cast<double>(hash >> 12);  // exact in a double
  engine.reset();
  platform::DataFolder::clearOverride();
}
BENCHMARK(BM_TrackTerrain)->Arg(1)->Arg(5)->Arg(9)->Arg(14)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
