// Slip Away benchmarks. The physics layer against its raw Bullet twin on the same scenes:
// one 0.02 s step of N awake capsules on a mesh ground, and one ground ray through a level.
// The capsule scene is the one rebuilt in Godot 3 (../shared/peers/gd_caps): BM_PeerCapsules
// runs it through the layer set up as Godot sets up its Bullet (no smoothing of contacts at
// the mesh's inner edges), BM_RawPeerCapsules straight through Bullet the same way. Each
// reports mean_y, the capsules' mean height: the simulated result (Godot prints 0.9).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/raw_twins.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace {

using platform::Vec3;

struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
};

// A flat grid `width` by `length` from z = 0, cut into cells (a level's ground or track).
Mesh grid(float width, float length, int across, int along) {
  Mesh m;
  for (int j = 0; j <= along; ++j)
    for (int i = 0; i <= across; ++i)
      m.vertices.push_back({-width / 2 + width * static_cast<float>(i) / static_cast<float>(across),
                            0, length * static_cast<float>(j) / static_cast<float>(along)});
  const auto row = static_cast<std::uint32_t>(across + 1);
  for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(along); ++j)
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(across); ++i) {
      const std::uint32_t a = j * row + i;
      m.indices.insert(m.indices.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
    }
  return m;
}

// An engine with an empty scene and the physics components.
struct BenchEngine {
  std::unique_ptr<platform::Engine> engine;
  // `assets`: a folder with a project.json and an empty scene, under the source tree.
  explicit BenchEngine(const char* assets = "tests/platform/physics/assets") {
    platform::Log::setConsoleLevel(platform::LogLevel::Error);
    engine = std::make_unique<platform::Engine>(std::filesystem::path(SLIPAWAY_ASSETS_DIR) /
                                                ".." / assets);
    platform::registerPhysicsComponents(engine->registry());
    engine->scenes().setBuildList({"Empty"});
    engine->scenes().loadNow("Empty", platform::LoadMode::Single);
  }
  platform::PhysicsWorld& world() { return engine->system<platform::PhysicsWorld>(); }
};

// Capsules 1.8 high on a 1.5 grid, standing just above the ground.
std::vector<Vec3> capsuleSpots(int count) {
  std::vector<Vec3> out;
  int side = 1;
  while (side * side < count) ++side;
  for (int k = 0; k < count; ++k)
    out.push_back({-0.75f * static_cast<float>(side) + 1.5f * static_cast<float>(k % side), 0.91f,
                   20 + 1.5f * static_cast<float>(k / side)});
  return out;
}

constexpr float kStep = 0.02f;

// The capsules on their ground, in an engine whose project settings come from `assets`.
struct CapsuleScene {
  BenchEngine e;
  std::vector<platform::RigidBody*> bodies;
  CapsuleScene(int count, const char* assets) : e(assets) {
    const Mesh ground = grid(100, 100, 40, 40);
    auto& g = e.engine->createNode("Ground");
    g.setPosition({0, 0, -10});
    g.addComponent<platform::MeshCollider>().setTriangles(ground.vertices, ground.indices);
    for (const Vec3& at : capsuleSpots(count)) {
      auto& n = e.engine->createNode("Capsule");
      n.setPosition(at);
      auto& c = n.addComponent<platform::CapsuleCollider>();
      c.setRadius(0.4f);
      c.setHeight(1.8f);
      auto& rb = n.addComponent<platform::RigidBody>();
      rb.setMass(70);
      rb.setFreezeRotation({true, false, true});
      bodies.push_back(&rb);
    }
  }
  void run(benchmark::State& state) {
    auto& world = e.world();
    for (int i = 0; i < 10; ++i) world.physicsStep(kStep);  // contacts made
    for (auto _ : state) {
      for (auto* rb : bodies) rb->wakeUp();
      world.physicsStep(kStep);
    }
    double y = 0;
    for (auto* rb : bodies) y += rb->position().y;
    state.counters["mean_y"] = y / static_cast<double>(bodies.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  CapsuleScene(static_cast<int>(state.range(0)), "tests/platform/physics/assets").run(state);
}
BENCHMARK(BM_PhysicsStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PeerCapsules(benchmark::State& state) {
  CapsuleScene(static_cast<int>(state.range(0)), "bench/assets/peer").run(state);
}
BENCHMARK(BM_PeerCapsules)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void rawCapsules(benchmark::State& state, platform::raw_twins::RawPhysicsConfig config) {
  platform::raw_twins::RawPhysics raw(config);
  const Mesh ground = grid(100, 100, 40, 40);
  Mesh placed = ground;
  for (Vec3& v : placed.vertices) v.z -= 10;
  raw.addMesh(placed.vertices, placed.indices);
  for (const Vec3& at : capsuleSpots(static_cast<int>(state.range(0))))
    raw.addCapsule(at, 0.4f, 1.8f, 70);
  for (int i = 0; i < 10; ++i) raw.step(kStep);
  for (auto _ : state) {
    raw.wakeAll();
    raw.step(kStep);
  }
  state.counters["mean_y"] = raw.meanCapsuleHeight();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawPhysicsStep(benchmark::State& state) { rawCapsules(state, {}); }
BENCHMARK(BM_RawPhysicsStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RawPeerCapsules(benchmark::State& state) {
  platform::raw_twins::RawPhysicsConfig godot;
  godot.smoothMeshEdges = false;
  rawCapsules(state, godot);
}
BENCHMARK(BM_RawPeerCapsules)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A level: a 10 x 400 track and 50 obstacles on it; rays fall from 5 above, 500 long.
struct Level {
  Mesh track = grid(10, 400, 4, 400);
  std::vector<std::pair<Vec3, Vec3>> boxes;  // centre, size
  std::vector<Vec3> rayStarts;
  Level() {
    platform::Random::initState(7);
    for (int i = 0; i < 50; ++i)
      boxes.push_back({{platform::Random::range(-3.0f, 3.0f), 1, 10 + 7.5f * static_cast<float>(i)},
                       {1, 2, 1}});
    for (int i = 0; i < 1024; ++i)
      rayStarts.push_back({platform::Random::range(-5.0f, 5.0f), 5, platform::Random::range(0.0f, 400.0f)});
  }
};

void BM_RayCast(benchmark::State& state) {
  BenchEngine e;
  const Level level;
  auto& g = e.engine->createNode("Track");
  g.setLayer(8);
  g.addComponent<platform::MeshCollider>().setTriangles(level.track.vertices, level.track.indices);
  for (const auto& [centre, size] : level.boxes) {
    auto& b = e.engine->createNode("Obstacle");
    b.setPosition(centre);
    b.addComponent<platform::BoxCollider>().setSize(size);
  }
  auto& world = e.world();
  world.physicsStep(kStep);
  platform::RayHit hit;
  std::size_t k = 0;
  for (auto _ : state) {
    const Vec3& from = level.rayStarts[k++ & 1023];
    benchmark::DoNotOptimize(world.raycast(from, {0, -1, 0}, 500, hit));
  }
}
BENCHMARK(BM_RayCast)->Unit(benchmark::kNanosecond);

void BM_RawRayCast(benchmark::State& state) {
  platform::raw_twins::RawPhysics raw;
  const Level level;
  raw.addMesh(level.track.vertices, level.track.indices);
  for (const auto& [centre, size] : level.boxes) raw.addStaticBox(centre, size);
  raw.step(kStep);
  Vec3 point;
  std::size_t k = 0;
  for (auto _ : state) {
    const Vec3& from = level.rayStarts[k++ & 1023];
    benchmark::DoNotOptimize(raw.raycast(from, from - Vec3(0, 500, 0), point));
  }
}
BENCHMARK(BM_RawRayCast)->Unit(benchmark::kNanosecond);

}  // namespace
