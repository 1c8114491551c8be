// Slip Away tests. Animator state hooks: root motion for one state, the model put back where it
// was created, random variant indices and start times drawn from the shared generator (a twin
// generator predicts them), the random start of an animator, and the hooks by name in scene data.
#include "runner/animation_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/characters/character_base.h"
#include "kit/characters/character_model.h"
#include "platform/anim/register.h"
#include "platform/core/random.h"
#include "platform/scene/scene_node.h"
#include "runner/register.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace platform;

// Flips small animated figures between two looping states with a bool and compares the animator,
// or its node, after entries into the hooked state and after exits from it. The fixture builds the
// controller and the figures, and a shared routine walks one or more animators through an entry
// and an exit in lockstep. Where a hook draws at random, the test seeds the static Random, copies
// its state into a local generator and draws from the copy in the same order. That prediction
// holds only as long as hook and copy make the same number of draws.
class Hooks : public testing_support::EngineTest {
 protected:
  void registerComponents(ComponentRegistry& r) override {
    registerAnimationComponents(r);
    runner::registerRunnerComponents(r);
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Hooks");
  }

  // Two looping states: Rest (3 s) and Picked (1 s), switched at once by the bool "Go".
  static AnimatorController twoStates() {
    AnimatorController c;
    c.rig = RigKind::Children;
    // Only "Go" steers the transitions. The other two are targets for the index hooks, one of each
    // number type, so writing them never changes the state.
    c.parameters = {{"Go", ParameterType::Bool, 0},
                    {"Variant", ParameterType::Int, 0},
                    {"CustomIdleType", ParameterType::Float, 0}};
    AnimatorLayer layer;
    layer.states.resize(2);
    layer.states[0].name = "Rest";
    layer.states[0].clip = "Balloon.Float";
    layer.states[1].name = "Picked";
    layer.states[1].clip = "Balloon.Popped";
    AnimatorTransition pick;
    pick.from = "Rest";
    pick.to = "Picked";
    // With no blend time the new state is current after a single step, which is all the tests
    // allow before they read currentState().
    pick.duration = 0;
    pick.conditions = {{"Go", ConditionMode::If, 0}};
    // The copy carries over the zero duration, so only the two ends and the condition need
    // changing.
    AnimatorTransition back = pick;
    back.from = "Picked";
    back.to = "Rest";
    back.conditions = {{"Go", ConditionMode::IfNot, 0}};
    layer.transitions = {pick, back};
    c.layers = {layer};
    return c;
  }

  SceneNode& figure(const char* name) {
    SceneNode& n = engine().createNode(name);
    for (const char* child : {"A", "B", "C"}) n.createChild(child);
    return n;
  }
  Animator& animator(SceneNode& n) {
    Animator& a = n.addComponent<Animator>();
    a.setController(twoStates());
    return a;
  }
  Animator& animator(const char* name) { return animator(figure(name)); }

  // Enters Picked (one frame), stays `frames`, goes back to Rest.
  void enterAndLeave(std::initializer_list<Animator*> animators, int frames,
                     const std::function<void()>& inside = {}) {
    // Every animator gets the bool before the shared step, so a hooked one and a plain one enter
    // in the same frame and their times can be compared.
    for (Animator* a : animators) a->setBool("Go", true);
    step();
    // Runs straight after the entry frame, before time moves on. A call with frames = 5 steps 1 +
    // 5 + 1 = 7 frames in all.
    if (inside) inside();
    step(frames);
    for (Animator* a : animators) a->setBool("Go", false);
    step();
  }
};

TEST_F(Hooks, RootMotionIsOnWhileItsStateRuns) {
  Animator& a = animator("Figure");
  a.addStateHook<runner::EnableRootMotionForCurrentState>("Picked");
  // Settles the animator in Rest first: a hook bound to Picked must leave root motion alone there.
  step();
  EXPECT_FALSE(a.rootMotion());
  // The second round shows that leaving does not use the hook up and that it acts again on
  // re-entry.
  for (int round = 0; round < 2; ++round) {
    a.setBool("Go", true);
    step();
    ASSERT_EQ(a.currentState(), "Picked");
    EXPECT_TRUE(a.rootMotion());
    step(10);
    EXPECT_TRUE(a.rootMotion());
    a.setBool("Go", false);
    step();
    ASSERT_EQ(a.currentState(), "Rest");
    EXPECT_FALSE(a.rootMotion());
  }
}

TEST_F(Hooks, EnteringPutsTheModelBackWhereItWasCreatedUnturned) {
  SceneNode& n = figure("Model");
  // The place is set before the CharacterModel is added, because this is the position the model
  // has to come back to.
  n.setLocalPosition({1, 0, 2});
  Animator& a = animator(n);
  n.addComponent<kit::CharacterModel>();
  a.addStateHook<kit::DisableRootMotionOnEnter>("Picked");
  step();
  n.setLocalPosition({3, 0.5f, 7});  // carried off by root motion, turned
  n.setLocalRotation(angleAxis(40.0f, axis::up));
  // Switched on by hand, so that finding it off after the entry can only come from the hook.
  a.setRootMotion(true);
  a.setBool("Go", true);
  step();
  EXPECT_FALSE(a.rootMotion());
  EXPECT_EQ(n.localPosition(), Vec3(1, 0, 2));
  EXPECT_LT(angleBetween(n.localRotation(), identity()), 1e-3f);
  EXPECT_TRUE(log.warnings().empty());
}

TEST_F(Hooks, WithoutACharacterModelOnlyRootMotionGoesOff) {
  SceneNode& n = figure("Balloons");
  Animator& a = animator(n);
  a.addStateHook<kit::DisableRootMotionOnEnter>("Picked");
  step();
  // Moved as in the test above, but with no model there is no stored place to return to, so this
  // position has to survive the entry.
  n.setLocalPosition({3, 0, 7});
  a.setRootMotion(true);
  a.setBool("Go", true);
  step();
  EXPECT_FALSE(a.rootMotion());
  EXPECT_EQ(n.localPosition(), Vec3(3, 0, 7));
  // One entry gives one message about the absent model.
  EXPECT_EQ(log.count("no CharacterModel"), 1);
}

// The variant index on every entry, as a float or an integer parameter.
struct IndexCase {
  const char* name;
  bool integer;
  // Exclusive upper bound of the draw: 6 allows 0 to 5, and 1 leaves only 0.
  int animCount;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class RandomIndex : public Hooks, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(RandomIndex, EachEntryTakesTheNextWholeNumberBelowTheCount) {
  const IndexCase& c = GetParam();
  Animator& a = animator("Figure");
  const char* param = c.integer ? "Variant" : "CustomIdleType";
  if (c.integer) {
    auto& hook = a.addStateHook<runner::SetRandomIntIndexOnEnterStateMachine>("Picked");
    hook.animCount = c.animCount;
    hook.paramName = param;
  } else {
    auto& hook = a.addStateHook<runner::SetRandomFloatIndexOnEnterStateMachine>("Picked");
    hook.animCount = c.animCount;  // paramName stays "CustomIdleType"
  }
  // The animator starts up before the seeding, so nothing drawn during that step can shift the
  // predicted sequence.
  step();
  Random::initState(2024);
  RandomGenerator twin;
  // The twin starts from the same state but advances on its own, so its draws do not disturb the
  // shared generator.
  twin.setState(Random::state());
  std::vector<int> seen;
  for (int entry = 0; entry < 24; ++entry) {
    enterAndLeave({&a}, 2);
    // One twin draw per entry. If the hook drew twice, or also on leaving, the two sequences would
    // drift apart and a later entry would fail.
    const int expected = twin.range(0, c.animCount);
    const float value = c.integer ? static_cast<float>(a.getInteger(param)) : a.getFloat(param);
    // Read after the return to Rest, so the value must also outlast the state. Small whole numbers
    // are exact as floats, hence the plain equality.
    ASSERT_EQ(value, static_cast<float>(expected)) << "entry " << entry;
    seen.push_back(expected);
  }
  for (int v : seen) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, c.animCount);
  }
  // With a count of 1 every draw is 0, so there is no spread to look for.
  if (c.animCount > 1) {  // the draws do spread over the variants
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen.front()), static_cast<long>(seen.size()));
  }
  EXPECT_TRUE(log.warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomIndex,
                         ::testing::Values(IndexCase{"FloatOfSix", false, 6},
                                           IndexCase{"FloatOfOneIsAlwaysZero", false, 1},
                                           IndexCase{"IntOfSix", true, 6},
                                           IndexCase{"IntOfThree", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hooked animator against a plain twin animator: the gap in the 1 s state is the jump.
struct StartCase {
  const char* name;
  bool onlyFirstTime;
  std::vector<bool> jumps;  // per entry
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class RandomStartTime : public Hooks, public ::testing::WithParamInterface<StartCase> {};

// Both animators share the controller and the entry frame, so any gap between their times comes
// from the hook.
TEST_P(RandomStartTime, JumpsByTheNextDrawOnTheEntriesItRandomises) {
  const StartCase& c = GetParam();
  Animator& hooked = animator("Hooked");
  Animator& plain = animator("Plain");
  auto& hook = hooked.addStateHook<runner::SetRandomStartFrameOnEnter>("Picked");
  hook.onlyFirstTime = c.onlyFirstTime;
  step();
  Random::initState(7);
  RandomGenerator twin;
  twin.setState(Random::state());
  for (std::size_t entry = 0; entry < c.jumps.size(); ++entry) {
    SCOPED_TRACE(entry);
    enterAndLeave({&hooked, &plain}, 5, [&] {
      ASSERT_EQ(hooked.currentState(), "Picked");
      // The twin draws only on entries that should jump, since a skipped entry must not use up a
      // number. Picked lasts 1 s, so a draw of 0.4 shows as a gap of 0.4 in normalized time.
      const float expected = c.jumps[entry] ? twin.range(0.0f, 1.0f) : 0.0f;
      EXPECT_NEAR(hooked.normalizedTime() - plain.normalizedTime(), expected, 1e-4f);
    });
    // The flag is set after the first entry in both modes; with onlyFirstTime off it does not stop
    // later jumps.
    EXPECT_TRUE(hook.alreadyDid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomStartTime,
    ::testing::Values(StartCase{"OnlyTheFirstEntry", true, {true, false, false}},
                      StartCase{"EveryEntry", false, {true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hooks, ARandomStartAdvancesItsOwnAnimatorOnce) {
  SceneNode& n = figure("Started");
  Animator& started = animator(n);
  n.addComponent<runner::AnimatorRandomStart>();
  Animator& plain = animator("Plain");
  // Seeded before the first step, because the random start makes its draw during that step.
  Random::initState(31);
  RandomGenerator twin;
  twin.setState(Random::state());
  const float jump = twin.range(0.0f, 1.0f);
  // A jump close to zero would pass the comparisons below even if the animator had not been
  // advanced.
  ASSERT_GT(jump, 0.05f) << "pick a seed with a visible jump";
  step();
  const float rest = 3.0f;  // the Rest clip's length
  // The jump is in seconds while the gap is a share of the clip: a draw of 0.6 s gives a gap of
  // 0.2, and 0.2 * 3 = 0.6.
  EXPECT_NEAR((started.normalizedTime() - plain.normalizedTime()) * rest, jump, 1e-4f);
  // Half a second later the gap must be the same; a start applied again would have widened it.
  step(30);
  EXPECT_NEAR((started.normalizedTime() - plain.normalizedTime()) * rest, jump, 1e-4f);
}

TEST_F(Hooks, SceneDataNamesTheHooksAndSetsTheirFields) {
  SceneNode* n = engine().instantiate("prefabs/hooked_figure.json");
  ASSERT_NE(n, nullptr) << (log.errors().empty() ? "" : log.errors().front());
  auto* a = n->getComponent<Animator>();
  ASSERT_NE(a, nullptr);
  step();
  std::vector<int> variants;
  // No seed is set here, so the number of entries carries the check for all three variants below.
  // With even draws the chance that one of them never appears in 30 entries is about 3 * (2/3)^30,
  // or 1 in 60000.
  for (int entry = 0; entry < 30; ++entry) {
    a->setBool("Go", true);
    step();
    ASSERT_EQ(a->currentState(), "Picked");
    EXPECT_TRUE(a->rootMotion());
    EXPECT_EQ(a->getFloat("CustomIdleType"), 0.0f);  // a count of 1
    variants.push_back(a->getInteger("Variant"));
    a->setBool("Go", false);
    step();
    EXPECT_FALSE(a->rootMotion());
  }
  for (int v : variants) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 3);
  }
  // Each of 0, 1 and 2 has to turn up, which shows that the count in the scene data reached the
  // hook.
  for (int v = 0; v < 3; ++v) EXPECT_NE(std::count(variants.begin(), variants.end(), v), 0) << v;
  EXPECT_TRUE(log.warnings().empty());
}

}  // namespace
