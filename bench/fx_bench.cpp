// Slip Away benchmarks. One particle update with many live particles.
#include <benchmark/benchmark.h>

#include "platform/fx/particles.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace {

using namespace platform;

// 5,000 live particles in one system with gravity, drag, spin and colour and size curves.
void BM_ParticlesUpdate(benchmark::State& state) {
  Engine engine;
  engine.scenes().createScene("Bench");
  auto& ps = engine.createNode("Confetti").addComponent<ParticleSystem>();
  ps.desc.rateOverTime = 0;
  ps.desc.maxParticles = static_cast<int>(state.range(0));
  ps.desc.startLifetime = {1e9f, 1e9f};
  ps.desc.gravity = 0.3f;
  ps.desc.drag = 0.5f;
  ps.desc.angularVelocity = {-180, 180};
  ps.desc.colorOverLifetime = {{0, Rgba::white()}, {0.5f, Rgba(1, 1, 0, 1)}, {1, Rgba(1, 1, 1, 0)}};
  ps.desc.sizeOverLifetime = {{0, 0.2f}, {1, 1}};
  ps.emit(static_cast<int>(state.range(0)));
  for (auto _ : state) ps.advance(1.0f / 60);
  if (ps.particleCount() != static_cast<std::size_t>(state.range(0)))
    state.SkipWithError("particles died");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParticlesUpdate)->Arg(5000);

}  // namespace
