// Slip Away benchmarks. The stress load's walkers and officers.
#include "bench/walkers.h"

#include "game/main_character.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace bench {
namespace {

using platform::Vec3;

constexpr int kAcross = 16;         // walkers abreast
constexpr float kSpacing = 1.5f;    // [Units: wu] between neighbours
constexpr float kFirstRow = 24.0f;  // [Units: wu] along z: out of the waiting runner's sight
constexpr float kGoal = 330.0f;     // [Units: wu] along z: where the walkers head

// A walker's animation follows its agent, and its level of detail its distance from the main
// character, as a crowd person's do.
class WalkerPace : public platform::Component {
 public:
  platform::NavAgent* agent = nullptr;
  platform::Animator* animator = nullptr;

 private:
  platform::ParameterHandle normalizedSpeed_{"NormalizedSpeed"};

 protected:
  void onUpdate() override {
    const float top = agent->speed();
    animator->setFloat(normalizedSpeed_, top > 0 ? glm::length(agent->velocity()) / top : 0.0f);
    if (game::MainCharacter* chara = game::MainCharacter::Instance())
      animator->setViewDistance(glm::distance(node().position(), chara->Position()));
  }
};

}  // namespace

std::string placeWalkers(platform::Engine& engine, int walkers) {
  auto& nav = engine.system<platform::NavigationSystem>();
  nav.ensureBaked();
  const int officers = walkers / 10;
  int placedOfficers = 0;
  for (int k = 0; k < walkers + officers; ++k) {
    Vec3 spot(-0.5f * kSpacing * (kAcross - 1) + kSpacing * static_cast<float>(k % kAcross), 0,
              kFirstRow + kSpacing * static_cast<float>(k / kAcross));
    if (!nav.samplePosition(spot + Vec3(0, 1, 0), 4.0f, spot)) continue;
    // Every eleventh place an officer, so they stand spread through the crowd.
    if (k % 11 == 10 && placedOfficers < officers) {
      if (!engine.instantiate("prefabs/police.json", spot, platform::identity()))
        return "prefabs/police.json did not load";
      ++placedOfficers;
      continue;
    }
    auto& walker = engine.createNode("Walker");
    walker.setPosition(spot);
    platform::SceneNode* look = engine.instantiate("prefabs/characters/humanoid.json", &walker);
    if (!look) return "prefabs/characters/humanoid.json did not load";
    auto& agent = walker.addComponent<platform::NavAgent>();
    auto* animator = look->getComponent<platform::Animator>();
    animator->setBool("IdleStart", false);
    auto& pace = walker.addComponent<WalkerPace>();
    pace.agent = &agent;
    pace.animator = animator;
    Vec3 goal;
    if (nav.samplePosition(Vec3(spot.x, 1, kGoal), 6.0f, goal)) agent.setDestination(goal);
  }
  return {};
}

}  // namespace bench
