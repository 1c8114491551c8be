// Slip Away benchmarks. One animation update of many humanoid rigs, out of step with each other
// and in step, with nothing looking at their bones (headless: their poses are owed), and with a
// bone of each looked at after every update (as when they are drawn: their poses are written).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/anim/animator.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace {

using namespace platform;

Animator& humanoid(Engine& engine) {
  SceneNode& model = engine.createNode("Model");
  SceneNode& hips = model.createChild("Hips");
  SceneNode& spine = hips.createChild("Spine");
  spine.createChild("Head");
  for (const char* side : {"L", "R"}) {
    spine.createChild(std::string("Arm.") + side).createChild(std::string("Forearm.") + side);
    hips.createChild(std::string("Leg.") + side).createChild(std::string("Shin.") + side);
  }
  return model.addComponent<Animator>();
}

// Runners blending walk and run, half of them carrying (the arms layer), one frame.
void BM_AnimatorUpdate(benchmark::State& state) {
  Engine engine;
  engine.scenes().createScene("Bench");
  for (int i = 0; i < state.range(0); ++i) {
    Animator& a = humanoid(engine);
    a.setBool("IdleStart", false);
    a.setFloat("NormalizedSpeed", 0.75f);
    a.setBool("IsHolding", i % 2 == 0);
    a.update(0.01f * static_cast<float>(i));  // out of step with each other
  }
  for (int i = 0; i < 60; ++i) engine.frame(1.0f / 60);  // past the cross-fades
  AnimationSystem& animation = engine.system<AnimationSystem>();
  for (auto _ : state) animation.afterFrameSteps();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorUpdate)->Arg(200);

// A crowd that set off together: runners at four paces, in step within each, none carrying,
// one frame (what the stress frame's walkers are like).
void BM_AnimatorUpdateInStep(benchmark::State& state) {
  Engine engine;
  engine.scenes().createScene("Bench");
  for (int i = 0; i < state.range(0); ++i) {
    Animator& a = humanoid(engine);
    a.setBool("IdleStart", false);
    a.setFloat("NormalizedSpeed", 0.6f + 0.1f * static_cast<float>(i % 4));
  }
  for (int i = 0; i < 60; ++i) engine.frame(1.0f / 60);  // past the cross-fades
  AnimationSystem& animation = engine.system<AnimationSystem>();
  for (auto _ : state) animation.afterFrameSteps();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorUpdateInStep)->Arg(200);

// The first, each rig's head looked at after every update (a renderer or a follower would).
void BM_AnimatorUpdateLookedAt(benchmark::State& state) {
  Engine engine;
  engine.scenes().createScene("Bench");
  std::vector<SceneNode*> heads;
  for (int i = 0; i < state.range(0); ++i) {
    Animator& a = humanoid(engine);
    a.setBool("IdleStart", false);
    a.setFloat("NormalizedSpeed", 0.75f);
    a.setBool("IsHolding", i % 2 == 0);
    a.update(0.01f * static_cast<float>(i));
    heads.push_back(a.bone("Head"));
  }
  for (int i = 0; i < 60; ++i) {
    engine.frame(1.0f / 60);
    for (SceneNode* head : heads) benchmark::DoNotOptimize(head->position());
  }
  AnimationSystem& animation = engine.system<AnimationSystem>();
  for (auto _ : state) {
    animation.afterFrameSteps();
    for (SceneNode* head : heads) benchmark::DoNotOptimize(head->position());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorUpdateLookedAt)->Arg(200);

}  // namespace
