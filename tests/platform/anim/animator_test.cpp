// Slip Away tests. The animator: parameters and their warnings, triggers used once, state hooks
// on enter and exit, events by name, root motion, the enabled flag, the humanoid's blends and
// carry layer, the balloons' pop, hold times, replacing the controller, and controllers and
// hooks from scene data.
#include "platform/anim/animator.h"

#include <gtest/gtest.h>

#include "platform/anim/humanoid.h"
#include "platform/anim/register.h"
#include "platform/scene/scene_node.h"
#include "tests/platform/anim/humanoid_rig.h"

namespace anim_test {
namespace {

using namespace platform;
using Calls = std::vector<std::string>;

// Records hook calls as "<state>:enter" / "<state>:exit".
class Recorder : public AnimatorStateHook {
 public:
  // The list is held by reference so that several recorders can write to one list and show the
  // order between states. It must outlive every hook call.
  Recorder(Calls& calls, std::string state) : calls_(calls), state_(std::move(state)) {}
  void onStateEnter(Animator&) override { calls_.push_back(state_ + ":enter"); }
  void onStateExit(Animator&) override { calls_.push_back(state_ + ":exit"); }

 private:
  Calls& calls_;
  std::string state_;
};

// A hook type for scene data: counts entries in steps of its field.
struct Counter : AnimatorStateHook {
  int step = 1;
  // Shared by all counters, because the animator makes the hook from scene data and the test holds
  // no pointer to it. It keeps its value between tests, so a test sets it to 0 first.
  static inline int total = 0;
  static void describe(Fields<Counter>& f) { f.add("step", &Counter::step); }
  void onStateEnter(Animator&) override { total += step; }
};

// Keeps the event names in order of arrival, duplicates included, so a test can check which node
// got an event and how often.
class EventProbe : public Component {
 public:
  Calls events;
  void onAnimationEvent(std::string_view name) override { events.emplace_back(name); }
};

class Animation : public HumanoidRigTest {
 protected:
  void registerComponents(ComponentRegistry& r) override { registerAnimationComponents(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  // Degrees between a bone and the identity rotation. The rig's bones all start at identity, so
  // this is the swing away from the bind pose. The bone must exist, since the pointer is used
  // unchecked.
  float angleOf(Animator& a, const char* bone) {
    return angleBetween(a.bone(bone)->localRotation(), identity());
  }
  // Largest angle a bone reaches over `frames` frames.
  float widest(Animator& a, const char* bone, int frames) {
    // Samples after each step, so the pose before the first step does not count. Each call also
    // moves the whole engine on by that many frames.
    float most = 0;
    for (int i = 0; i < frames; ++i) {
      step();
      most = std::max(most, angleOf(a, bone));
    }
    return most;
  }
};

TEST_F(Animation, ParametersOfEachKind) {
  Animator& a = humanoid();
  a.setFloat("NormalizedSpeed", 0.7f);
  a.setBool("Slide", true);
  EXPECT_FLOAT_EQ(a.getFloat("NormalizedSpeed"), 0.7f);
  EXPECT_TRUE(a.getBool("Slide"));
  EXPECT_TRUE(a.getBool("IsGrounded"));  // the humanoid starts grounded and waiting
  EXPECT_TRUE(a.getBool("IdleStart"));
  // A trigger reads as a bool while it is set. No frame is stepped here, so no transition can use
  // it up before the reset.
  a.setTrigger("Jump");
  EXPECT_TRUE(a.getBool("Jump"));
  a.resetTrigger("Jump");
  EXPECT_FALSE(a.getBool("Jump"));
  EXPECT_TRUE(log.warnings().empty());
}

struct MissingCase {
  const char* name;
  std::function<void(Animator&)> touch;
  const char* message;
};

class MissingParameter : public Animation, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingParameter, WarnsOncePerNameAndDoesNothing) {
  Animator& a = humanoid();
  const float speed = a.getFloat("NormalizedSpeed");
  for (int i = 0; i < 3; ++i) GetParam().touch(a);
  // Three identical calls must leave one warning with the expected text, and the total of 1 rules
  // out a second warning worded differently.
  EXPECT_EQ(log.count(GetParam().message), 1);
  EXPECT_EQ(log.warnings().size(), 1u);
  EXPECT_EQ(a.getFloat("NormalizedSpeed"), speed);
  // Matters for the WrongKind case: writing the float 1 to the bool "Slide" must not switch it on.
  EXPECT_FALSE(a.getBool("Slide"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingParameter,
    ::testing::Values(MissingCase{"UnknownFloat", [](Animator& a) { a.setFloat("Speed", 1); },
                                  "no float parameter 'Speed'"},
                      MissingCase{"UnknownTrigger", [](Animator& a) { a.setTrigger("Fly"); },
                                  "no trigger parameter 'Fly'"},
                      MissingCase{"WrongKind", [](Animator& a) { a.setFloat("Slide", 1); },
                                  "no float parameter 'Slide'"},
                      MissingCase{"IntOnAFloat",
                                  [](Animator& a) { a.setInteger("NormalizedSpeed", 3); },
                                  "no integer parameter 'NormalizedSpeed'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Animation, TriggerIsUsedOnceByTheTransitionItFires) {
  Animator& a = humanoid();
  // Clearing IdleStart lets the humanoid leave its opening state. Unless it has reached Locomotion
  // the later checks mean nothing, hence the ASSERT.
  a.setBool("IdleStart", false);
  step(30);
  ASSERT_EQ(a.currentState(), "Locomotion");
  a.setTrigger("Jump");
  step();
  // The new state is reported from the frame its transition fires, and the trigger is already
  // cleared by then.
  EXPECT_EQ(a.currentState(), "Leap");
  EXPECT_FALSE(a.getBool("Jump"));
  step(90);  // the leap ends and the officer is back on its feet
  EXPECT_EQ(a.currentState(), "Locomotion");
  // Another 1.5 s with no new trigger: one left set would have started a second leap.
  step(90);
  EXPECT_EQ(a.currentState(), "Locomotion");
}

TEST_F(Animation, HooksRunOnEnterAndWhenTheFadeOutEnds) {
  Animator& a = humanoid();
  Calls calls;
  // The first argument names the state to watch and the rest go to the Recorder's constructor.
  a.addStateHook<Recorder>("Slide", calls, "Slide");
  a.addStateHook<Recorder>("FinalLanding", calls, "FinalLanding");
  a.setBool("Slide", true);
  step();
  EXPECT_EQ(calls, Calls{"Slide:enter"});
  step(20);
  a.setBool("Slide", false);
  step();
  // One frame after the switch both states are blending, so the landing has been entered while the
  // slide has not yet been left. Exit therefore comes after the next state's enter.
  EXPECT_EQ(calls, (Calls{"Slide:enter", "FinalLanding:enter"}));
  step(6);  // the 0.1 s cross-fade ends
  EXPECT_EQ(calls, (Calls{"Slide:enter", "FinalLanding:enter", "Slide:exit"}));
}

TEST_F(Animation, LandingEventGoesByNameToTheAnimatorsNodeOnly) {
  Animator& a = humanoid();
  auto& here = a.node().addComponent<EventProbe>();
  // A probe on a child of the animator's node, to show that events are not passed down to the
  // bones.
  auto& below = a.bone("Hips")->addComponent<EventProbe>();
  a.setBool("Slide", true);
  step(30);
  a.setBool("Slide", false);
  step(30);  // 0.5 s into the landing: not yet
  EXPECT_TRUE(here.events.empty());
  // 36 frames, or 0.6 s, into the landing, so the event lies between 0.5 s and 0.6 s.
  step(6);
  EXPECT_EQ(here.events, Calls{std::string(kFinalLandingEvent)});
  EXPECT_TRUE(below.events.empty());
  // Two more seconds run past the end of the landing into the next state, and the event must not
  // come again.
  step(120);
  EXPECT_EQ(here.events.size(), 1u);
  EXPECT_EQ(a.currentState(), "Victory");
}

struct RootCase {
  const char* name;
  bool rootMotion;
  // Distance along the model's own z axis. The test turns the model by 90 degrees about y, so it
  // shows up as world x.
  float expectedZ;
};

class RootMotion : public Animation, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootMotion, TheLandingMovesTheModelOnlyWhenOn) {
  Animator& a = humanoid();
  a.node().setEulerAngles({0, 90, 0});  // facing +x: the movement is in its own axes
  a.setRootMotion(GetParam().rootMotion);
  a.setBool("Slide", true);
  step(10);
  a.setBool("Slide", false);
  step(90);
  EXPECT_NEAR(a.node().position().x, GetParam().expectedZ, 0.05f);  // less during the fade in
  // Movement applied in world axes instead of the model's would show up here.
  EXPECT_NEAR(a.node().position().z, 0, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootMotion,
                         ::testing::Values(RootCase{"On", true, 0.6f}, RootCase{"Off", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Animation, DisabledAnimatorStandsStill) {
  Animator& a = humanoid();
  step(5);
  const Quat arm = a.bone("Arm.L")->localRotation();
  a.setEnabled(false);
  // A parameter can be set while the animator is disabled. It has no effect until the animator is
  // enabled again, and then the waiting transition fires.
  a.setBool("IdleStart", false);
  step(30);
  // Calling update directly must do nothing either, not only the engine's own stepping.
  a.update(1.0f);
  EXPECT_EQ(a.currentState(), "IdleStart");
  EXPECT_EQ(a.bone("Arm.L")->localRotation(), arm);
  a.setEnabled(true);
  step(30);
  EXPECT_EQ(a.currentState(), "Locomotion");
}

// Far from the view, an animator sits out frames and then moves on by their time: its states
// and events keep pace with a near one's (an event up to interval - 1 frames late, never lost
// nor doubled), and its pose changes on one frame in `interval`.
struct DetailCase {
  const char* name;
  float distance;  // [Units: wu] from the view (the defaults: lodNear 25, lodFar 50)
  // Frames from one pose to the next. A distance of exactly 25 still gives 1, so the near limit is
  // inclusive.
  int interval;
};

class LevelOfDetail : public Animation, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(LevelOfDetail, AFarAnimatorMovesOnInCoarserStepsAndMissesNoEvent) {
  Animator& near = humanoid("Near");
  Animator& far = humanoid("Far");
  auto& nearEvents = near.node().addComponent<EventProbe>();
  auto& farEvents = far.node().addComponent<EventProbe>();
  far.setViewDistance(GetParam().distance);
  EXPECT_EQ(far.updateInterval(), GetParam().interval);
  // Both get each change on the same frame, so any later difference comes from the distance alone.
  for (Animator* a : {&near, &far}) a->setBool("Slide", true);
  step(40);
  for (Animator* a : {&near, &far}) a->setBool("Slide", false);
  int nearAt = -1, farAt = -1, moves = 0;
  Quat arm = far.bone("Arm.L")->localRotation();
  constexpr int kFrames = 120;
  for (int i = 0; i < kFrames; ++i) {
    step();
    if (nearAt < 0 && !nearEvents.events.empty()) nearAt = i;
    if (farAt < 0 && !farEvents.events.empty()) farAt = i;
    // Counts frames on which the arm differs from the frame before. Exact comparison works because
    // a frame that is sat out leaves the rotation untouched.
    if (far.bone("Arm.L")->localRotation() != arm) ++moves;
    arm = far.bone("Arm.L")->localRotation();
  }
  ASSERT_GE(nearAt, 0);
  ASSERT_GE(farAt, 0) << "the far one's landing event was lost";
  EXPECT_GE(farAt, nearAt);
  // With an interval of 1 both events must fall on the same frame; with 4 the far one may be up to
  // 3 frames late.
  EXPECT_LT(farAt - nearAt, GetParam().interval);
  EXPECT_EQ(nearEvents.events.size(), 1u);
  EXPECT_EQ(farEvents.events.size(), 1u);
  // (A frame or two of the landing holds the arm still.)
  EXPECT_LE(moves, kFrames / GetParam().interval + 1);
  // For an interval of 4 the expected count is 120 / 4 = 30, so 26 to 31 changes pass. An animator
  // posed on every frame would give about 120 and fail the upper bound.
  EXPECT_GE(moves, kFrames / GetParam().interval - 4);
  EXPECT_EQ(far.currentState(), near.currentState());
  // The far one may lag by the time it has yet to catch up, turned into a fraction of the clip:
  // for an interval of 4 that is 4 / 60 / 1.5, about 0.044.
  EXPECT_NEAR(far.normalizedTime(), near.normalizedTime(),
              GetParam().interval / 60.0f / 1.5f + 1e-4f);  // Victory: a 1.5 s clip
}

INSTANTIATE_TEST_SUITE_P(Distances, LevelOfDetail,
                         ::testing::Values(DetailCase{"Close", 0, 1}, DetailCase{"AtNear", 25, 1},
                                           DetailCase{"PastNear", 30, 2},
                                           DetailCase{"PastFar", 80, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A far animator coming close is posed on its next frame, by the time it sat out.
TEST_F(Animation, AFarAnimatorComingCloseCatchesUpAtOnce) {
  Animator& near = humanoid("Near");
  Animator& far = humanoid("Far");
  far.setViewDistance(100);
  for (Animator* a : {&near, &far}) a->setBool("IdleStart", false);
  step(37);  // not a multiple of four
  far.setViewDistance(0);
  // This single step must make up the frames sat out as well as its own, leaving both animators at
  // the same time and in the same pose.
  step();
  EXPECT_NEAR(far.normalizedTime(), near.normalizedTime(), 1e-4f);
  EXPECT_LT(angleBetween(far.bone("Arm.L")->localRotation(), near.bone("Arm.L")->localRotation()),
            0.01f);
}

// Bones are written through pointers kept while no node is destroyed; one destroyed since is
// left alone (the sanitizers would see a write to it), the others still move.
TEST_F(Animation, ABoneDestroyedSinceIsNoLongerPosed) {
  Animator& a = humanoid();
  a.setBool("IdleStart", false);
  a.setFloat("NormalizedSpeed", 1);
  step(10);
  engine().destroy(*a.bone("Forearm.L"));
  // Frames with the bone gone: posing the rig here must skip it.
  step(2);
  EXPECT_EQ(a.bone("Forearm.L"), nullptr);
  const Quat leg = a.bone("Leg.L")->localRotation();
  step(7);
  EXPECT_NE(a.bone("Leg.L")->localRotation(), leg);
}

TEST_F(Animation, SpeedBlendsIdleWalkAndRun) {
  Animator& a = humanoid();
  a.setBool("IdleStart", false);
  step(20);
  // The speeds are measured in rising order, so a wide swing left over from the last speed cannot
  // raise the next maximum.
  a.setFloat("NormalizedSpeed", 0);
  const float idle = widest(a, "Leg.L", 60);
  a.setFloat("NormalizedSpeed", 0.5f);
  const float walk = widest(a, "Leg.L", 60);
  a.setFloat("NormalizedSpeed", 1);
  const float run = widest(a, "Leg.L", 60);
  EXPECT_LT(idle, 1);
  // Half speed gives a swing of about 25 degrees and full speed about 50, as the blend moves from
  // idle through walk to run.
  EXPECT_NEAR(walk, 25, 1);
  EXPECT_NEAR(run, 50, 1);
}

TEST_F(Animation, CarryingRaisesTheArmsAndLeavesTheLegs) {
  Animator& a = humanoid();
  // A second humanoid that carries nothing, stepped through the same frames, serves as the
  // reference.
  Animator& b = humanoid("Other");
  a.setBool("IsHolding", true);
  step(30);
  EXPECT_GT(angleOf(a, "Arm.L"), 150);
  EXPECT_LT(angleOf(b, "Arm.L"), 60);
  // Exactly equal, not merely close: the carry layer must not touch the legs at all.
  EXPECT_EQ(a.bone("Leg.L")->localRotation(), b.bone("Leg.L")->localRotation());
  a.setBool("IsHolding", false);
  step(30);
  EXPECT_LT(angleOf(a, "Arm.L"), 60);
}

TEST_F(Animation, BalloonsPopForGood) {
  SceneNode& group = engine().createNode("Balloons");
  for (int i = 0; i < 3; ++i) group.createChild("Balloon" + std::to_string(i));
  Animator& a = group.addComponent<Animator>();
  a.controllerName = "BalloonGroup";
  a.setController(*AnimatorControllers::find("BalloonGroup"));
  step(30);
  EXPECT_EQ(group.child(2)->localScale(), Vec3(1));
  a.setTrigger("Pop");
  step(30);
  EXPECT_EQ(a.currentState(), "Popped");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(group.child(i)->localScale(), Vec3(0));
  // A second trigger must not bring the balloons back or replay the pop.
  a.setTrigger("Pop");
  step(30);
  EXPECT_EQ(group.child(0)->localScale(), Vec3(0));
}

TEST_F(Animation, AdvancingFromAHookWaitsForTheUpdateToEnd) {
  struct Skip : AnimatorStateHook {
    // Calls update from inside an update. The nested 0.3 s must be put off until the outer call
    // has finished.
    void onStateEnter(Animator& a) override { a.update(0.3f); }
  };
  Animator& a = humanoid();
  a.addStateHook<Skip>("Leap");
  a.setTrigger("Jump");
  a.update(0.1f);
  EXPECT_EQ(a.currentState(), "Leap");
  // The outer 0.1 s and the postponed 0.3 s both count towards the leap: 0.4 s of a 0.9 s clip,
  // about 0.44.
  EXPECT_NEAR(a.normalizedTime(), 0.4f / 0.9f, 1e-4f);
}

// Shut -> Gone on a bool that must hold for 0.1 s without a break.
TEST_F(Animation, AHoldTimeWaitsForConditionsThatLastWithoutABreak) {
  SceneNode& door = engine().createNode("Door");
  door.createChild("Leaf");
  Animator& a = door.addComponent<Animator>();
  AnimatorController c;
  c.rig = RigKind::Children;
  c.parameters = {{"Open", ParameterType::Bool, 0}};
  AnimatorLayer layer;
  layer.states.resize(2);
  layer.states[0].name = "Shut";
  layer.states[0].clip = "Balloon.Float";
  layer.states[1].name = "Gone";
  layer.states[1].clip = "Balloon.Popped";
  AnimatorTransition open;
  open.from = "Shut";
  open.to = "Gone";
  open.conditions = {{"Open", ConditionMode::If, 0}};
  // No cross-fade, so the hold time is the only delay.
  open.duration = 0;
  open.holdTime = 0.1f;
  layer.transitions = {open};
  c.layers = {layer};
  a.setController(c);
  for (int i = 0; i < 3; ++i) {  // five frames on, one off: never long enough
    a.setBool("Open", true);
    step(5);
    a.setBool("Open", false);
    step();
  }
  // The bool was on for 15 frames in all, 0.25 s, so a timer that added up across the breaks would
  // have passed 0.1 s and opened the door.
  EXPECT_EQ(a.currentState(), "Shut");
  a.setBool("Open", true);
  step(5);
  EXPECT_EQ(a.currentState(), "Shut");
  step();  // the sixth frame: 0.1 s
  EXPECT_EQ(a.currentState(), "Gone");
}

TEST_F(Animation, ReplacingTheControllerKeepsTheBindPose) {
  Animator& a = humanoid();
  a.setBool("IdleStart", false);
  a.setFloat("NormalizedSpeed", 1);
  step(20);  // mid-stride
  // The leg must be well away from its bind pose, or the checks below would pass without any
  // reset.
  ASSERT_GT(angleOf(a, "Leg.L"), 10);
  a.setController(*AnimatorControllers::find("Humanoid"));
  // Checked before any step: the change itself puts the bones back. Taking the mid-stride pose as
  // the new bind pose would offset every later pose.
  EXPECT_EQ(a.bone("Leg.L")->localRotation(), identity());
  EXPECT_EQ(a.bone("Hips")->localPosition(), Vec3(0, 1, 0));
  // Starts on the same frame as the new controller, so equal poses show that state, time and
  // parameters all began anew.
  Animator& fresh = humanoid("Fresh");
  step(10);
  for (const char* bone : {"Arm.L", "Forearm.R", "Leg.L", "Head"})
    EXPECT_LT(angleBetween(a.bone(bone)->localRotation(), fresh.bone(bone)->localRotation()), 0.01f)
        << bone;
}

TEST_F(Animation, ControllersAndHooksFromSceneData) {
  // The hook type must be registered before the scene data that names it is instantiated.
  AnimatorHookTypes::add<Counter>("Counter");
  Counter::total = 0;
  SceneNode* door = engine().instantiate("custom.json");
  ASSERT_NE(door, nullptr);
  auto* a = door->getComponent<Animator>();
  step();
  EXPECT_EQ(a->currentState(), "Shut");
  a->setBool("Open", true);
  step();
  EXPECT_EQ(a->currentState(), "Gone");
  // A single entry with the default step would give 1, so 5 shows that the field was read from the
  // data.
  EXPECT_EQ(Counter::total, 5);
  EXPECT_EQ(door->find("Leaf")->localScale(), Vec3(0));
  EXPECT_EQ(engine().instantiate("broken.json"), nullptr);
  EXPECT_TRUE(log.contains("a transition enters unknown state 'Nowhere'"));
}

TEST(HumanoidController, IsSound) {
  testing_support::LogCapture log;
  EXPECT_TRUE(humanoidController().problems().empty());
  EXPECT_TRUE(balloonGroupController().problems().empty());
  // A copy with one clip name spoiled. The add must refuse it, leave nothing under the name and
  // log which state is at fault.
  AnimatorController bad = humanoidController();
  bad.layers[0].states[0].clip = "Nope";
  EXPECT_FALSE(AnimatorControllers::add("Bad", bad));
  EXPECT_EQ(AnimatorControllers::find("Bad"), nullptr);
  EXPECT_TRUE(log.contains("state 'IdleStart' plays unknown clip 'Nope'"));
}

}  // namespace
}  // namespace anim_test
