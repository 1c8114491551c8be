// Slip Away benchmarks. One tween update with many live tweens.
#include <benchmark/benchmark.h>

#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_system.h"

namespace {

using namespace platform;

// 1000 live tweens: node moves, scales and rotations, and getter/setter floats, all endless.
void BM_TweenUpdate(benchmark::State& state) {
  Engine engine;
  engine.scenes().createScene("Bench");
  std::vector<float> values(static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < state.range(0); ++i) {
    SceneNode& node = engine.createNode("N");
    Tween t;
    switch (i % 4) {
      case 0:
        t = Tweens::move(node, {1, 2, 3}, 1.5f);
        break;
      case 1:
        t = Tweens::scale(node, 2.0f, 0.7f).setEase(Ease::OutBack);
        break;
      case 2:
        t = Tweens::rotateLocal(node, {0, 90, 0}, 1.1f);
        break;
      default: {
        float* v = &values[static_cast<std::size_t>(i)];
        t = Tweens::floatTo(
            node, [v] { return *v; }, [v](float x) { *v = x; }, 8, 2);
      }
    }
    t.setLoops(-1, LoopMode::Yoyo);
  }
  engine.frame(1.0f / 60);  // sets the frame time the updates read
  TweenSystem& tweens = engine.system<TweenSystem>();
  for (auto _ : state) tweens.tweenStep();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenUpdate)->Arg(1000);

}  // namespace
