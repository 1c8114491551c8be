// Slip Away tests. What the animator draws, frame by frame: a scripted run of humanoids through
// every state and cross-fade (near and far, with root motion, a hook that changes a parameter,
// controllers replaced mid-run) and a balloon group's pop, fingerprinted to the bit; and the
// cases a faster update could get wrong: parameters set by name (or through a handle) after the
// controller is replaced,
// a blend whose second motion has no weight handing over as its weight rises, animators sharing
// a controller but not their hooks, and a clip added after the first animators were set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/humanoid.h"
#include "platform/anim/register.h"
#include "platform/core/hash.h"
#include "platform/scene/scene_node.h"
#include "tests/platform/anim/humanoid_rig.h"

namespace anim_test {
namespace {

using namespace platform;

class EventTally : public Component {
 public:
  std::vector<std::string> events;
  void onAnimationEvent(std::string_view name) override { events.emplace_back(name); }
};

// Entering the leap slows the walk blend: a hook's parameter change within an update.
struct SlowOnLeap : AnimatorStateHook {
  void onStateEnter(Animator& a) override { a.setFloat("NormalizedSpeed", 0.3f); }
};

class PoseHistory : public HumanoidRigTest {
 protected:
  void registerComponents(ComponentRegistry& r) override { registerAnimationComponents(r); }

  std::uint64_t hash = kFnv1aOffset;
  void add(const void* data, std::size_t size) { hash = fnv1aBytes(data, size, hash); }
  void add(const SceneNode& n) {
    add(&n.localPosition(), sizeof(Vec3));
    add(&n.localRotation(), sizeof(Quat));
    add(&n.localScale(), sizeof(Vec3));
  }
  void add(Animator& a) {
    for (std::string_view bone : kHumanBoneNames)
      if (SceneNode* n = a.bone(bone)) add(*n);
    add(a.node());
    for (std::size_t layer = 0; layer < 2; ++layer) {
      const std::string_view state = a.currentState(layer);
      add(state.data(), state.size());
      const float t = a.normalizedTime(layer);
      add(&t, sizeof t);
      const bool fading = a.isInTransition(layer);
      add(&fading, sizeof fading);
    }
  }
};

// One frame of the script: what the game sets on every humanoid before that frame.
using Cue = std::function<void(Animator&)>;
struct Beat {
  int frames;
  Cue cue;
};

std::vector<Beat> script() {
  auto speed = [](float v) { return [v](Animator& a) { a.setFloat("NormalizedSpeed", v); }; };
  auto flag = [](const char* p, bool v) { return [p, v](Animator& a) { a.setBool(p, v); }; };
  auto fire = [](const char* p) { return [p](Animator& a) { a.setTrigger(p); }; };
  std::vector<Beat> beats = {{20, nullptr}, {1, flag("IdleStart", false)}};
  for (int i = 0; i <= 24; ++i) beats.push_back({3, speed(0.05f * static_cast<float>(i))});
  beats.insert(beats.end(),
               {{1, speed(0.73f)},
                {30, flag("IsHolding", true)},
                {14, flag("IsHolding", false)},  // back before the fade in ends
                {20, flag("IsHolding", true)},
                {30, flag("IsHolding", false)},
                {3, flag("IsGrounded", false)},  // a flicker: no state change
                {3, flag("IsGrounded", true)},
                {40, flag("IsGrounded", false)},
                {2, flag("IsGrounded", true)},
                {8, flag("IsGrounded", false)},  // off again during the landing
                {30, flag("IsGrounded", true)},
                {70, fire("Jump")},
                {1, [](Animator& a) { a.setFloat("DanceType", 1.4f); }},
                {90, fire("Dance")},
                {1, [](Animator& a) { a.setFloat("DanceType", 2); }},
                {60, nullptr},
                {80, fire("Jump")},
                {1, flag("IdleStart", true)},
                {40, flag("IdleStart", false)},
                {30, flag("Slide", true)},
                {150, flag("Slide", false)}});
  return beats;
}

// A known-good fingerprint of everything the run draws. When a clip, the controller or the
// blending changes on purpose, run this test and put the printed value here.
constexpr std::uint64_t kKnownGood = 0x16a94f30bd3291eeull;

TEST_F(PoseHistory, AScriptedRunDrawsWhatItAlwaysDrew) {
  Animator& plain = humanoid("Plain");
  Animator& far = humanoid("Far");
  far.setViewDistance(30);  // every second frame
  far.speed = 1.3f;
  far.setRootMotion(true);
  Animator& hooked = humanoid("Hooked");
  hooked.addStateHook<SlowOnLeap>("Leap");
  Animator& replaced = humanoid("Replaced");
  std::vector<Animator*> all = {&plain, &far, &hooked, &replaced};
  for (Animator* a : all) a->node().addComponent<EventTally>();

  SceneNode& group = engine().createNode("Balloons");
  for (int i = 0; i < 3; ++i) group.createChild("Balloon" + std::to_string(i));
  Animator& balloons = group.addComponent<Animator>();
  balloons.setController(*AnimatorControllers::find("BalloonGroup"));

  int frame = 0;
  for (const Beat& beat : script())
    for (int i = 0; i < beat.frames; ++i, ++frame) {
      if (i == 0 && beat.cue)
        for (Animator* a : all) beat.cue(*a);
      if (frame == 200 || frame == 480) replaced.setController(replaced.controller());
      if (frame == 300) balloons.setTrigger("Pop");
      step();
      for (Animator* a : all) add(*a);
      for (std::size_t b = 0; b < group.childCount(); ++b) add(*group.child(b));
    }
  for (Animator* a : all)
    for (const std::string& e : a->node().getComponent<EventTally>()->events)
      add(e.data(), e.size());
  EXPECT_EQ(plain.currentState(), "Victory");
  EXPECT_EQ(far.currentState(), "Victory");
  EXPECT_EQ(hash, kKnownGood) << "the run drew 0x" << std::hex << hash;
}

// A crowd out of step: each its own speed, some far, some carrying, some at the same time and
// speed as another (what the update may share between them must not leak between the others).
constexpr std::uint64_t kCrowdKnownGood = 0x0d48d4a4548a1c41ull;

TEST_F(PoseHistory, ACrowdOutOfStepDrawsWhatItAlwaysDrew) {
  std::vector<Animator*> crowd;
  for (int i = 0; i < 40; ++i) {
    Animator& a = humanoid(("Walker" + std::to_string(i)).c_str());
    a.setBool("IdleStart", false);
    a.setFloat("NormalizedSpeed", static_cast<float>(i % 20) * 0.06f);  // twins 20 apart
    a.setBool("IsHolding", i % 3 == 0);
    a.setViewDistance(i % 4 == 1 ? 30.0f : i % 4 == 2 ? 80.0f : 0.0f);
    if (i % 20 < 10) a.update(0.013f * static_cast<float>(i % 20));
    crowd.push_back(&a);
  }
  for (int frame = 0; frame < 150; ++frame) {
    if (frame == 70) crowd[7]->setFloat("NormalizedSpeed", 1);
    if (frame == 90) crowd[27]->setBool("IsHolding", false);
    step();
    for (Animator* a : crowd) add(*a);
  }
  EXPECT_EQ(hash, kCrowdKnownGood) << "the crowd drew 0x" << std::hex << hash;
}

// ---- What sharing between animators must not change ----------------------------------------

using Pose = std::vector<Quat>;
Pose poseOf(Animator& a) {
  Pose p;
  for (std::string_view bone : kHumanBoneNames) p.push_back(a.bone(bone)->localRotation());
  return p;
}
bool sameBits(const Pose& x, const Pose& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(Quat)) == 0;
}

// The humanoid controller with every clip swapped for a copy under `prefix` that says it reads
// more than the time (so its poses are never shared).
AnimatorController unsharedHumanoid(const std::string& prefix) {
  AnimatorController c = humanoidController();
  auto swap = [&](std::string& name) {
    AnimationClip copy = *AnimationClips::find(name);
    copy.name = prefix + name;
    copy.timeOnly = false;
    if (!AnimationClips::find(copy.name)) AnimationClips::add(copy);
    name = copy.name;
  };
  for (AnimatorLayer& layer : c.layers)
    for (AnimatorState& state : layer.states) {
      if (!state.clip.empty()) swap(state.clip);
      for (BlendMotion& m : state.motions) swap(m.clip);
    }
  return c;
}

// One state playing `clip` on the humanoid rig.
AnimatorController playing(const std::string& clip) {
  AnimatorController c;
  AnimatorLayer layer;
  layer.states.resize(1);
  layer.states[0].name = "Play";
  layer.states[0].clip = clip;
  c.layers = {layer};
  return c;
}

// A pose taken from another animator equals the one sampled afresh, frame after frame: through
// the loops of the walk and the run, blends at weights near and at zero, a state left and
// entered again from its start, and a controller set anew (its clock back to zero).
TEST_F(PoseHistory, ASharedPoseIsTheOneSampledAfresh) {
  Animator& fresh = humanoid("Fresh");
  fresh.setController(unsharedHumanoid("Unshared."));
  Animator& shared = humanoid("Shared");
  Animator& twin = humanoid("Twin");  // always at the same time as `shared`: poses are handed on
  std::vector<Animator*> all = {&fresh, &shared, &twin};
  auto set = [&](auto&& f) {
    for (Animator* a : all) f(*a);
  };
  set([](Animator& a) { a.setBool("IdleStart", false); });
  const float speeds[] = {0, 1e-6f, 0.5f, 0.75f, 1, 0.3f, 0};
  int frame = 0;
  for (float v : speeds) {
    set([v](Animator& a) { a.setFloat("NormalizedSpeed", v); });
    for (int i = 0; i < 50; ++i, ++frame) {  // each blend a second and more: several loops
      if (frame == 120) set([](Animator& a) { a.setTrigger("Jump"); });  // out and back in
      if (frame == 250) {
        set([](Animator& a) { a.setController(a.controller()); });
        set([](Animator& a) { a.setBool("IdleStart", false); });
      }
      step();
      ASSERT_TRUE(sameBits(poseOf(fresh), poseOf(shared))) << "frame " << frame;
      ASSERT_TRUE(sameBits(poseOf(twin), poseOf(shared))) << "frame " << frame;
    }
  }
}

// A blend whose second motion weighs nothing samples only the first; as the weight rises the
// second comes in (the walk swings the legs, which the idle leaves still), and as it falls to
// nothing again it leaves. Animators at the same time but another weight are not mixed up.
TEST_F(PoseHistory, AMotionWithoutWeightComesInAsItsWeightRises) {
  Animator& a = humanoid("Rising");
  Animator& still = humanoid("Still");  // the same time, idle only throughout
  for (Animator* x : {&a, &still}) x->setBool("IdleStart", false);
  step(30);  // the cross-fade out of the waiting pose is over
  auto widestLeg = [&](Animator& x, int frames) {
    float most = 0;
    for (int i = 0; i < frames; ++i) {
      step();
      most = std::max(most, angleBetween(x.bone("Leg.L")->localRotation(), identity()));
    }
    return most;
  };
  EXPECT_EQ(widestLeg(a, 60), 0);
  a.setFloat("NormalizedSpeed", 0.1f);  // a fifth of the way to the walk
  EXPECT_NEAR(widestLeg(a, 60), 0.2f * 25, 0.3f);
  EXPECT_EQ(still.bone("Leg.L")->localRotation(), identity());
  a.setFloat("NormalizedSpeed", 0);
  EXPECT_EQ(widestLeg(a, 60), 0);
}

// Parameters are looked up by name in the controller running now: after a reset or a change of
// controller (here with the same names in another order), a value set by name still reaches
// the parameter of that name; and each animator keeps its own values, though they share what
// their controller compiles to.
TEST_F(PoseHistory, AParameterSetByNameAfterAResetTakesEffect) {
  Animator& a = humanoid("A");
  Animator& b = humanoid("B");
  a.setBool("IdleStart", false);
  a.setFloat("NormalizedSpeed", 1);
  step(30);
  a.setController(a.controller());  // back to the defaults and the waiting pose
  EXPECT_EQ(a.currentState(), "IdleStart");
  EXPECT_EQ(a.getFloat("NormalizedSpeed"), 0);
  a.setBool("IdleStart", false);
  a.setFloat("NormalizedSpeed", 1);
  step(30);
  EXPECT_EQ(a.currentState(), "Locomotion");
  EXPECT_GT(angleBetween(a.bone("Leg.L")->localRotation(), identity()), 1);
  EXPECT_EQ(b.currentState(), "IdleStart") << "b shares a's controller, not its values";
  EXPECT_EQ(b.getFloat("NormalizedSpeed"), 0);

  AnimatorController reversed = humanoidController();
  std::reverse(reversed.parameters.begin(), reversed.parameters.end());
  a.setController(reversed);
  a.setBool("IdleStart", false);
  a.setTrigger("Jump");
  step();
  EXPECT_EQ(a.currentState(), "Leap");
  EXPECT_FALSE(a.getBool("Jump"));
  EXPECT_TRUE(a.getBool("IsGrounded"));
  EXPECT_TRUE(log.warnings().empty());
}

// A parameter set through a handle is the one its name sets: on the animator it was first used
// on, on another sharing that controller, after a change to a controller with the parameters in
// another order and back, and on one whose controller lacks it (one warning, nothing set).
TEST_F(PoseHistory, AParameterSetThroughAHandleIsTheOneItsNameSets) {
  AnimatorController reversed = humanoidController();
  std::reverse(reversed.parameters.begin(), reversed.parameters.end());
  struct Case {
    const char* what;
    std::function<void(Animator&)> setUp;
  };
  const std::vector<Case> cases = {
      {"the first animator", nullptr},
      {"another with the same controller", nullptr},
      {"parameters in another order", [&](Animator& a) { a.setController(reversed); }},
      {"and back", [&](Animator& a) {
         a.setController(reversed);
         a.setController(humanoidController());
       }},
      {"a controller without it",
       [](Animator& a) { a.setController(*AnimatorControllers::find("BalloonGroup")); }},
  };
  ParameterHandle speed("NormalizedSpeed");  // one handle for every case, as a crowd has
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animator& byHandle = humanoid(("Handle" + std::to_string(n)).c_str());
    Animator& byName = humanoid(("Name" + std::to_string(n++)).c_str());
    for (Animator* a : {&byHandle, &byName}) {
      if (c.setUp) c.setUp(*a);
      a->setBool("IdleStart", false);
    }
    const std::size_t warned = log.warnings().size();
    for (float v : {0.35f, 0.9f}) {
      byHandle.setFloat(speed, v);
      byName.setFloat("NormalizedSpeed", v);
      step(20);
      EXPECT_EQ(byHandle.getFloat(speed), byName.getFloat("NormalizedSpeed"));
      if (byName.hasParameter("NormalizedSpeed")) {
        EXPECT_EQ(byHandle.getFloat(speed), v);
        EXPECT_TRUE(sameBits(poseOf(byHandle), poseOf(byName)));
      }
    }
    EXPECT_EQ(log.warnings().size() - warned, byName.hasParameter("NormalizedSpeed") ? 0u : 2u);
  }
}

// Animators sharing a controller do not share their hooks.
TEST_F(PoseHistory, AHookRunsOnlyForTheAnimatorItWasAddedTo) {
  struct Count : AnimatorStateHook {
    int entered = 0;
    void onStateEnter(Animator&) override { ++entered; }
  };
  Animator& a = humanoid("A");
  Animator& b = humanoid("B");
  Count& hook = a.addStateHook<Count>("Leap");
  b.setTrigger("Jump");
  step();
  EXPECT_EQ(b.currentState(), "Leap");
  EXPECT_EQ(hook.entered, 0);
  a.setTrigger("Jump");
  step();
  EXPECT_EQ(hook.entered, 1);
}

// A clip added, or replaced, while animators run: one set up afterwards plays it (not what the
// first found missing), and no pose of the replaced clip is handed on to anyone.
TEST_F(PoseHistory, AClipAddedOrReplacedLaterIsPlayed) {
  // (A name of its own each run: the clip library lives as long as the process.)
  static int runs = 0;
  const std::string name = "Test.Lift" + std::to_string(++runs);
  auto lift = [&](float degrees) {
    AnimationClip c;
    c.name = name;
    c.timeOnly = true;
    c.sample = [degrees](float t, std::vector<BonePose>& b) {
      b[static_cast<std::size_t>(HumanBone::ArmL)].rotation =
          glm::angleAxis(glm::radians(degrees * (1 + t)), Vec3(0, 0, 1));
    };
    return c;
  };
  Animator& early = humanoid("Early");
  early.setController(playing(name));  // not there yet: poses nothing
  step();
  EXPECT_EQ(early.bone("Arm.L")->localRotation(), identity());

  AnimationClips::add(lift(30));
  Animator& later = humanoid("Later");
  later.setController(playing(name));
  step();
  EXPECT_NEAR(angleBetween(later.bone("Arm.L")->localRotation(), identity()), 30, 1);
  EXPECT_EQ(early.bone("Arm.L")->localRotation(), identity());

  // Replaced (the same name, another pose) between two animators' updates to the same time.
  Animator& first = humanoid("First");
  Animator& second = humanoid("Second");
  for (Animator* a : {&first, &second}) a->setController(playing(name));
  first.update(0.5f);
  EXPECT_NEAR(angleBetween(first.bone("Arm.L")->localRotation(), identity()), 45, 1);
  AnimationClips::add(lift(60));
  second.update(0.5f);
  EXPECT_NEAR(angleBetween(second.bone("Arm.L")->localRotation(), identity()), 90, 1);
}

}  // namespace
}  // namespace anim_test
