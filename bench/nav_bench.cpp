// Slip Away benchmarks. The navigation layer against its raw DetourCrowd twin on the same mesh:
// one 1/60 s crowd update of N agents walking a 10 x 400 strip with obstacles, and the bake of
// that strip with 50 obstacles (no cache). (The stress frame's twin, on a level, is in
// stress_bench.cpp.)
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/nav/raw_twins.h"
#include "platform/nav/register.h"
#include "platform/physics/collider.h"
#include "platform/physics/register.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace {

using platform::Vec3;

// Times crowd updates and mesh baking on one generated strip, with frame step and agent speed
// shared so that the layer and the raw crowd can be compared. The layer's benchmarks run inside
// the strip's engine, while the raw one takes just the baked mesh out of it. Both crowd benchmarks
// add agents, update once, set goals and warm up before the timed loop.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kAgentSpeed = 3.5f;

// The strip and its obstacles, built in an engine with an empty scene.
struct StripLevel {
  std::unique_ptr<platform::Engine> engine;
  StripLevel() {
    platform::Log::setConsoleLevel(platform::LogLevel::Error);
    engine = std::make_unique<platform::Engine>(std::filesystem::path(SLIPAWAY_ASSETS_DIR) /
                                                "../tests/platform/nav/assets");
    platform::registerPhysicsComponents(engine->registry());
    platform::registerNavComponents(engine->registry());
    engine->scenes().setBuildList({"Empty"});
    engine->scenes().loadNow("Empty", platform::LoadMode::Single);
    auto& track = engine->createNode("Track");
    track.setLayer(8);
    std::vector<Vec3> v;
    std::vector<std::uint32_t> idx;
    constexpr int kSegments = 40;
    for (int s = 0; s <= kSegments; ++s) {
      // Each pass adds a left and a right vertex, 10 further along: s = 3 gives vertices 6 and 7
      // at z = 30.
      const float z = 400.0f * static_cast<float>(s) / kSegments;
      v.push_back({-5, 0, z});
      v.push_back({5, 0, z});
    }
    // Two triangles a segment, wound to face up: s = 0 gives 0, 2, 1 and 1, 2, 3.
    for (std::uint32_t s = 0; s < kSegments; ++s)
      idx.insert(idx.end(), {2 * s, 2 * s + 2, 2 * s + 1, 2 * s + 1, 2 * s + 2, 2 * s + 3});
    track.addComponent<platform::MeshCollider>().setTriangles(v, idx);
    // The fixed seed puts the obstacles in the same places in every strip, so separate benchmarks
    // meet the same course.
    platform::Random::initState(11);
    for (int i = 0; i < 50; ++i) {
      auto& b = engine->createNode("Obstacle");
      // Height 1 is half the box's 2, so it stands on the ground. Centres run from z = 10 to
      // 377.5, and at x = 3 the box ends at 3.5, leaving 1.5 to the edge.
      b.setPosition({platform::Random::range(-3.0f, 3.0f), 1, 10 + 7.5f * static_cast<float>(i)});
      b.addComponent<platform::BoxCollider>().setSize({1, 2, 1});
    }
  }
  platform::NavigationSystem& nav() { return engine->system<platform::NavigationSystem>(); }
};

// Eight abreast from the start of the strip.
std::vector<Vec3> agentSpots(int count) {
  // Agent 9 is second in the second row: x = -2.5, z = 3.2.
  std::vector<Vec3> out;
  for (int k = 0; k < count; ++k)
    out.push_back({-3.5f + static_cast<float>(k % 8), 0, 2 + 1.2f * static_cast<float>(k / 8)});
  return out;
}

void BM_NavBake(benchmark::State& state) {
  StripLevel level;
  auto& nav = level.nav();
  for (auto _ : state) {
    // Emptied in every iteration, or a later bake could be answered from an earlier one.
    platform::NavigationSystem::clearCache();
    nav.rebake();
    nav.ensureBaked();
  }
  state.counters["polygons"] = nav.info().polygons;
}
BENCHMARK(BM_NavBake)->Unit(benchmark::kMillisecond);

void BM_StripCrowdUpdate(benchmark::State& state) {
  StripLevel level;
  auto& nav = level.nav();
  std::vector<platform::NavAgent*> agents;
  for (const Vec3& at : agentSpots(static_cast<int>(state.range(0)))) {
    auto& n = level.engine->createNode("Agent");
    n.setPosition(at);
    auto& a = n.addComponent<platform::NavAgent>();
    a.setSpeed(kAgentSpeed);
    agents.push_back(&a);
  }
  nav.update(kFrame);
  // Each agent keeps its own x and heads for z = 398, 2 short of the strip's end.
  for (auto* a : agents) a->setDestination({a->node().position().x, 0, 398});
  for (int i = 0; i < 30; ++i) nav.update(kFrame);  // paths found, everyone walking
  for (auto _ : state) nav.update(kFrame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StripCrowdUpdate)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RawStripCrowdUpdate(benchmark::State& state) {
  std::vector<unsigned char> mesh;
  {
    // The engine lives just for this block; `mesh` holds the bytes after it is gone, so no engine
    // is running during the timing.
    StripLevel level;
    level.nav().ensureBaked();
    mesh = level.nav().meshData();
  }
  const int n = static_cast<int>(state.range(0));
  // Doubles until all agents fit: 50 stay at 64, 200 need 256 and 1000 need 1024.
  int capacity = 64;  // as the layer grows its crowd
  while (capacity < n) capacity *= 2;
  platform::raw_twins::RawCrowd crowd(mesh, capacity, 2.0f);
  std::vector<int> agents;
  for (const Vec3& at : agentSpots(n)) agents.push_back(crowd.addAgent(at, kAgentSpeed));
  // The same order and warm-up as in the layer's benchmark, so both are timed from a like state.
  crowd.update(kFrame);
  for (int a : agents) crowd.moveTo(a, {crowd.position(a).x, 0, 398});
  for (int i = 0; i < 30; ++i) crowd.update(kFrame);
  for (auto _ : state) crowd.update(kFrame);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawStripCrowdUpdate)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
