// Slip Away tests. Ability kinds and phases, and the hand-over between abilities of one kind.
#include <gtest/gtest.h>

#include "kit/characters/character_ability.h"
#include "platform/core/time.h"
#include "tests/support/engine_fixture.h"

namespace {

// Start and end signals of all abilities in a test land in this one list, so a test can check
// their order across abilities. The static outlives each test, which is why SetUp clears it.
std::vector<std::string>& events() {
  static std::vector<std::string> log;
  return log;
}

// A minimal owner that keeps the current ability of each kind, as characters do.
struct Owner : platform::Component {
  // One slot for each kind: starting a skill never looks at the movement slot, so the two can run
  // side by side.
  kit::AbilitySlot movement, skill;
  void NotifyMovementAbilityStart(kit::IAbility& a) {
    // The previous ability is stopped before the new one is stored. The identity check keeps an
    // ability that starts again from stopping itself.
    if (movement.get() && movement.get() != &a) movement.get()->StopAbility();
    movement.set(a);
  }
  void NotifySkillAbilityStart(kit::IAbility& a) {
    if (skill.get() && skill.get() != &a) skill.get()->StopAbility();
    skill.set(a);
  }
};

struct Ability : kit::CharacterAbility<Owner> {
  std::string name;
  int updates = 0;
  void UpdateAbility() override { ++updates; }
  // The lambdas read name when the signal fires, not when they subscribe, and hold a plain pointer
  // to the ability.
  void listen() {
    OnAbilityStarted.subscribe([this] { events().push_back(name + ":started"); });
    OnAbilityEnded.subscribe([this] { events().push_back(name + ":ended"); });
  }
};

class Abilities : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    events().clear();
    root = &createScene();
    owner = &root->addComponent<Owner>();
    // The abilities go on this child and the owner on its parent, so finding the owner means
    // climbing the tree.
    brain = &root->createChild("Brain");
  }
  platform::SceneNode& createScene() {
    scene = &engine().scenes().createScene("Characters");
    return scene->createNode("Character");
  }
  Ability& add(const std::string& name, kit::AbilityType type, kit::UpdateMode mode) {
    auto& a = brain->addComponent<Ability>();
    a.name = name;
    // Type and mode are set before the first step, because an AlwaysUpdate ability starts itself
    // there.
    a._type = type;
    a.updateMode = mode;
    a.listen();
    return a;
  }
  platform::Scene* scene = nullptr;
  platform::SceneNode* root = nullptr;
  platform::SceneNode* brain = nullptr;
  Owner* owner = nullptr;
};

TEST_F(Abilities, FindTheirOwnerUpTheTree) {
  auto& a = add("a", kit::AbilityType::Movement, kit::UpdateMode::Frame);
  EXPECT_EQ(a.Owner(), owner);
}

TEST_F(Abilities, AlwaysUpdateStartsItselfOthersWaitToBeStarted) {
  auto& always = add("always", kit::AbilityType::AlwaysUpdate, kit::UpdateMode::Frame);
  auto& move = add("move", kit::AbilityType::Movement, kit::UpdateMode::Frame);
  step();
  EXPECT_TRUE(always.IsAbilityStarted());
  EXPECT_FALSE(move.IsAbilityStarted());
  // One step both starts the ability and gives it its first update, so no frame is lost in
  // between.
  EXPECT_EQ(always.updates, 1);
  EXPECT_EQ(owner->movement.get(), nullptr);  // an always-on ability is never the owner's current one
}

TEST_F(Abilities, RepeatedStartsAndStopsRaiseNothing) {
  auto& a = add("a", kit::AbilityType::Skill, kit::UpdateMode::Frame);
  a.StopAbility();
  a.StartAbility();
  a.StartAbility();
  a.StopAbility();
  a.StopAbility();
  a.StartAbility();  // may start again after a stop
  EXPECT_EQ(events(), (std::vector<std::string>{"a:started", "a:ended", "a:started"}));
}

TEST_F(Abilities, EachRunsInItsPhaseOnlyWhileStarted) {
  struct Case {
    kit::UpdateMode mode;
    float frame;
    int expected;
  } cases[] = {
      {kit::UpdateMode::Frame, 0.05f, 1},       {kit::UpdateMode::LateFrame, 0.05f, 1},
      {kit::UpdateMode::PhysicsStep, 0.01f, 0}, {kit::UpdateMode::PhysicsStep, 0.02f, 1},
      {kit::UpdateMode::PhysicsStep, 0.05f, 2},  // the half step left over carries to the next
  };
  for (const Case& c : cases) {
    auto& a = add("a", kit::AbilityType::Movement, c.mode);
    // Gets the component's own start out of the way, so that only the measured frame can add
    // updates.
    step();  // start step
    engine().frame(c.frame);
    EXPECT_EQ(a.updates, 0) << "stopped abilities do no work";
    a.StartAbility();
    // Earlier frames leave a remainder behind. With 0.01 s left over, the 0.01 s case would reach
    // the 0.02 s physics step and count one update instead of none.
    platform::Time::state().fixedAccumulator = 0;
    engine().frame(c.frame);
    EXPECT_EQ(a.updates, c.expected) << static_cast<int>(c.mode) << " " << c.frame;
    a.StopAbility();
    // The next case adds a new ability to the same Brain, so this one is destroyed and given a
    // step to go.
    engine().destroy(a);
    step();
  }
}

TEST_F(Abilities, ANewAbilityOfAKindStopsThePreviousOneFirst) {
  auto& run = add("run", kit::AbilityType::Movement, kit::UpdateMode::Frame);
  auto& slide = add("slide", kit::AbilityType::Movement, kit::UpdateMode::Frame);
  auto& skill = add("skill", kit::AbilityType::Skill, kit::UpdateMode::Frame);
  run.StartAbility();
  skill.StartAbility();
  slide.StartAbility();  // stops run, leaves the skill alone
  // run ends before slide reports its start, so the owner must be told of the new ability before
  // the start signal is raised.
  EXPECT_EQ(events(), (std::vector<std::string>{"run:started", "skill:started", "run:ended",
                                                "slide:started"}));
  EXPECT_TRUE(skill.IsAbilityStarted());
  EXPECT_EQ(owner->movement.get(), &slide);
  events().clear();
  slide.StopAbility();
  slide.StartAbility();  // the same one again stops nothing
  EXPECT_EQ(events(), (std::vector<std::string>{"slide:ended", "slide:started"}));
}

}  // namespace
