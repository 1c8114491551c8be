// Slip Away benchmarks. The stress frame: N walkers (the humanoid prefab on a crowd agent, its
// ragdoll inert, its animator walking) and N / 10 police officers (their prefab, standing watch)
// on level 1's navigation mesh, one whole headless frame; beside it its raw twin, the same agents
// on the same mesh driven straight through DetourCrowd, so the figure shows what everything but
// the crowd's own work costs. The set-up (level load, placing, the first steps) is untimed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/game_engine.h"
#include "bench/raw_crowd.h"
#include "bench/walkers.h"
#include "game/main_character.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/nav/raw_twins.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerLoad = 60 * 40;  // before the front rows near the goal

// Level 1 with N walkers and N / 10 officers among them, walking for half a second.
struct StressScene {
  std::unique_ptr<platform::Engine> engine;
  std::string error;

  explicit StressScene(int walkers) {
    platform::Log::setConsoleLevel(platform::LogLevel::Error);
    engine = bench::gameEngine();
    platform::Input::setSource(nullptr);
    platform::Random::initState(1);
    // The level alone, without the game scene: nothing starts it, so the runner waits at the
    // start and the officers stand watch for as long as the benchmark runs. (Its start
    // sequence says it has no game manager to wait for; that is expected here.)
    auto console = platform::Log::setSink([](platform::LogLevel level, std::string_view m) {
      if (level == platform::LogLevel::Error && !m.starts_with("SequenceStart: no runner"))
        std::fprintf(stderr, "[error] %.*s\n", static_cast<int>(m.size()), m.data());
    });
    error = load();
    platform::Log::setSink(console);
    if (!error.empty()) return;
    error = bench::placeWalkers(*engine, walkers);
    if (!error.empty()) return;
    for (int i = 0; i < 30; ++i) engine->frame(kFrame);  // paths found, everyone walking
  }

  std::string load() {
    if (auto e = engine->scenes().loadNow("Base", platform::LoadMode::Single)) return *e;
    if (auto e = engine->scenes().loadNow("SCN_Level_1", platform::LoadMode::Additive)) return *e;
    for (int i = 0; i < 2; ++i) engine->frame(kFrame);  // the level's ground is laid
    return {};
  }
};

void BM_StressFrame(benchmark::State& state) {
  const int walkers = static_cast<int>(state.range(0));
  testing_support::TempFolder data;
  platform::DataFolder::setOverride(data.path());
  std::unique_ptr<StressScene> scene;
  int framesLeft = 0;
  for (auto _ : state) {
    if (framesLeft-- == 0) {
      state.PauseTiming();
      scene.reset();
      scene = std::make_unique<StressScene>(walkers);
      framesLeft = kFramesPerLoad;
      state.ResumeTiming();
      if (!scene->error.empty()) {
        state.SkipWithError(scene->error.c_str());
        break;
      }
    }
    scene->engine->frame(kFrame);
  }
  if (scene) {
    state.counters["agents"] =
        static_cast<double>(scene->engine->findAll<platform::NavAgent>().size());
    // What Bullet holds and what the physics steps walk, against the bodies parked outside.
    const auto counts = scene->engine->system<platform::PhysicsWorld>().counts();
    state.counters["in_bullet"] = counts.objects;
    state.counters["stepped"] = counts.steppedBodies;
    state.counters["parked"] = counts.parkedBodies;
  }
  scene.reset();
  platform::DataFolder::clearOverride();
  state.SetItemsProcessed(state.iterations() * walkers);
}
BENCHMARK(BM_StressFrame)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// The same agents on the same mesh: every enabled agent of the stress scene, as it stands after
// its first steps, with its description, its destination or its stop, added to a crowd of the
// layer's size.
void BM_RawCrowdUpdate(benchmark::State& state) {
  const int walkers = static_cast<int>(state.range(0));
  bench::CrowdSnapshot snapshot;
  {
    testing_support::TempFolder data;
    platform::DataFolder::setOverride(data.path());
    StressScene scene(walkers);
    platform::DataFolder::clearOverride();
    if (!scene.error.empty()) {
      state.SkipWithError(scene.error.c_str());
      return;
    }
    snapshot = bench::snapshotCrowd(*scene.engine);
  }
  std::unique_ptr<platform::raw_twins::RawCrowd> crowd;
  int framesLeft = 0;
  for (auto _ : state) {
    if (framesLeft-- == 0) {
      state.PauseTiming();
      crowd = bench::rawCrowdOf(snapshot, 30);
      framesLeft = kFramesPerLoad;
      state.ResumeTiming();
    }
    crowd->update(kFrame);
  }
  state.counters["agents"] = static_cast<double>(snapshot.agents.size());
  state.SetItemsProcessed(state.iterations() * walkers);
}
BENCHMARK(BM_RawCrowdUpdate)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
