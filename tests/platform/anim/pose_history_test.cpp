// Slip Away tests. What the animator draws, frame by frame: a scripted run of humanoids through
// every state and cross-fade (near and far, with root motion, a hook that changes a parameter,
// controllers replaced mid-run) and a balloon group's pop, fingerprinted to the bit; and the
// cases a faster update could get wrong: parameters set by name after the controller is replaced,
// a blend whose second motion has no weight handing over as its weight rises, animators sharing
// a controller but not their hooks, and a clip added after the first animators were set up.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace anim_test
