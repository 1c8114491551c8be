// Slip Away tests. Poses owed: an animator whose bones nobody looks at writes them only when
// something touches a node under it. Each way of touching one gets exactly what an animator that
// wrote at once left; a write lands on top of the pose; an animator that stops (disabled,
// deactivated, destroyed, given a new controller) leaves its last pose and no mark behind; a node
// taken out from under it, a bone destroyed, and an animator inside another's rig change nothing
// of that.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/anim/humanoid.h"
#include "platform/anim/register.h"
#include "platform/scene/scene_node.h"
#include "tests/platform/anim/humanoid_rig.h"

namespace anim_test {
namespace {

using namespace platform;

constexpr const char* kForearm = "Hips/Spine/Arm.L/Forearm.L";

// Everything under a model as it stands: local parts and world matrices, depth first.
struct Pose {
  std::vector<float> bits;
  void add(const SceneNode& n) {
    auto put = [&](const float* f, std::size_t count) { bits.insert(bits.end(), f, f + count); };
    put(&n.localPosition().x, 3);
    put(&n.localRotation().x, 4);
    put(&n.localScale().x, 3);
    put(&n.localToWorld()[0][0], 16);
    for (std::size_t i = 0; i < n.childCount(); ++i) add(*n.child(i));
  }
  bool operator==(const Pose& o) const {
    return bits.size() == o.bits.size() &&
           std::memcmp(bits.data(), o.bits.data(), bits.size() * sizeof(float)) == 0;
  }
};
Pose poseUnder(const SceneNode& model) {
  Pose p;
  p.add(model);
  return p;
}

bool anyMarked(const SceneNode& n) {
  for (std::size_t i = 0; i < n.childCount(); ++i)
    if (n.child(i)->owedPose() || anyMarked(*n.child(i))) return true;
  return false;
}

class OwedPoses : public HumanoidRigTest {
 protected:
  void registerComponents(ComponentRegistry& r) override { registerAnimationComponents(r); }

  // Two humanoids with a prop in the left hand: `looked` has every node under it read after
  // each frame (so it writes at once), `unlooked` has nothing read.
  struct Pair {
    Animator* looked;
    Animator* unlooked;
    std::vector<Animator*> both() const { return {looked, unlooked}; }
  };
  Pair pair(const std::string& name) {
    Pair p{&humanoid((name + ".looked").c_str()), &humanoid((name + ".unlooked").c_str())};
    for (Animator* a : p.both()) a->node().find(kForearm)->createChild("Prop").setLocalPosition({0, -0.2f, 0.1f});
    return p;
  }
  // Walks, speeds up and leaps: blends, a cross-fade and the carry layer in play.
  void run(const Pair& p, int frames = 40) {
    for (int f = 0; f < frames; ++f) {
      for (Animator* a : p.both()) {
        if (f == 0) a->setBool("IdleStart", false);
        if (f == 0) a->setFloat("NormalizedSpeed", 0.6f);
        if (f == 20) a->setFloat("NormalizedSpeed", 1);
        if (f == 28) a->setTrigger("Jump");
        if (f == 30) a->setBool("IsHolding", true);
      }
      step();
      poseUnder(p.looked->node());
    }
  }
};

// The first touch, of whatever kind, gets what writing at once gives, and so does all after it.
TEST_F(OwedPoses, EveryKindOfTouchSeesThePoseOfTheLastUpdate) {
  struct Touch {
    const char* what;
    std::function<std::vector<float>(SceneNode&)> touch;
  };
  auto values = [](const float* f, std::size_t n) { return std::vector<float>(f, f + n); };
  const std::vector<Touch> touches = {
      {"a bone's local rotation",
       [&](SceneNode& m) { return values(&m.find("Hips/Leg.L")->localRotation().x, 4); }},
      {"the hips' local position",
       [&](SceneNode& m) { return values(&m.find("Hips")->localPosition().x, 3); }},
      {"a shin's world rotation",
       [&](SceneNode& m) {
         const Quat q = m.find("Hips/Leg.R/Shin.R")->rotation();
         return values(&q.x, 4);
       }},
      {"a prop's world position",
       [&](SceneNode& m) {
         const Vec3 v = m.find(std::string(kForearm) + "/Prop")->position();
         return values(&v.x, 3);
       }},
      {"a prop's world scale",
       [&](SceneNode& m) {
         const Vec3 v = m.find(std::string(kForearm) + "/Prop")->lossyScale();
         return values(&v.x, 3);
       }},
      {"a prop's matrix",
       [&](SceneNode& m) {
         return values(&m.find(std::string(kForearm) + "/Prop")->localToWorld()[0][0], 16);
       }},
      {"a write to the head",
       [&](SceneNode& m) {
         SceneNode& head = *m.find("Hips/Spine/Head");
         head.setLocalRotation(fromEuler({0, 35, 0}));
         return values(&head.localRotation().x, 4);
       }},
      {"a node made under the forearm since, and moved away with its world pose",
       [&](SceneNode& m) {
         SceneNode& added = m.find(kForearm)->createChild("Added");
         added.setLocalPosition({0.1f, 0, 0});
         added.setParent(nullptr);
         const Vec3 v = added.position();
         return values(&v.x, 3);
       }},
  };
  int n = 0;
  for (const Touch& t : touches) {
    SCOPED_TRACE(t.what);
    const Pair p = pair("Case" + std::to_string(n++));
    SceneNode& prop = *p.unlooked->node().find(std::string(kForearm) + "/Prop");
    prop.localToWorld();  // clean, so that a move of the hand counts on it
    const unsigned propVersion = prop.poseVersion();
    run(p);
    ASSERT_TRUE(p.unlooked->owesPose());
    EXPECT_TRUE(anyMarked(p.unlooked->node()));
    EXPECT_EQ(p.unlooked->node().owedPose(), nullptr) << "the animator's own node owes nothing";
    EXPECT_EQ(t.touch(p.unlooked->node()), t.touch(p.looked->node()));
    EXPECT_FALSE(p.unlooked->owesPose());
    EXPECT_FALSE(anyMarked(p.unlooked->node()));
    EXPECT_TRUE(poseUnder(p.unlooked->node()) == poseUnder(p.looked->node()));
    EXPECT_NE(prop.poseVersion(), propVersion);
    // And it goes on: owed again, the same again.
    run(p, 5);
    EXPECT_TRUE(poseUnder(p.unlooked->node()) == poseUnder(p.looked->node()));
  }
}

// An animator that stops owing leaves its last pose on the bones and no mark on any node.
TEST_F(OwedPoses, AnAnimatorThatStopsLeavesItsLastPoseAndNoMark) {
  struct Stop {
    const char* what;
    std::function<void(Animator&)> stop;
    bool goesOn = false;  // and updates again after
  };
  const std::vector<Stop> stops = {
      {"disabled", [](Animator& a) { a.setEnabled(false); }},
      {"its node deactivated", [](Animator& a) { a.node().setActive(false); }},
      {"destroyed", [this](Animator& a) { engine().destroy(a); }},
      {"given its controller anew", [](Animator& a) { a.setController(a.controller()); }, true},
  };
  int n = 0;
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.what);
    const Pair p = pair("Stop" + std::to_string(n++));
    run(p);
    ASSERT_TRUE(p.unlooked->owesPose());
    SceneNode& looked = p.looked->node();
    SceneNode& unlooked = p.unlooked->node();
    s.stop(*p.looked);
    s.stop(*p.unlooked);
    if (s.goesOn) {
      EXPECT_FALSE(anyMarked(unlooked));
    }
    step();  // a destruction happens at the end of the frame
    if (!s.goesOn) {
      EXPECT_FALSE(anyMarked(unlooked));
    }
    EXPECT_TRUE(poseUnder(unlooked) == poseUnder(looked));
  }
}

// A node taken out from under an owing animator (its world pose not kept) takes no mark along:
// the animator may go first. A bone destroyed meanwhile leaves the others posed right.
TEST_F(OwedPoses, WhatLeavesTheRigChangesNothing) {
  const Pair p = pair("Rig");
  run(p);
  SceneNode* props[2];
  int k = 0;
  for (Animator* a : p.both()) {
    SceneNode& prop = *a->node().find(std::string(kForearm) + "/Prop");
    prop.setParent(nullptr, false);
    EXPECT_EQ(prop.owedPose(), nullptr);
    props[k++] = &prop;
    engine().destroy(*a->node().find("Hips/Leg.L"));
  }
  run(p, 10);
  EXPECT_EQ(p.unlooked->node().find("Hips/Leg.L"), nullptr);
  EXPECT_TRUE(poseUnder(p.unlooked->node()) == poseUnder(p.looked->node()));
  for (Animator* a : p.both()) engine().destroy(a->node());
  step();
  EXPECT_EQ(props[0]->position(), props[1]->position());
  EXPECT_EQ(props[1]->owedPose(), nullptr);
}

// A balloon group held in an owing humanoid's hand: either may owe, and what is read under both
// is right.
TEST_F(OwedPoses, AnAnimatorInsideAnothersRigIsRight) {
  const Pair p = pair("Holder");
  std::vector<Animator*> groups;
  for (Animator* a : p.both()) {
    SceneNode& group = a->node().find(std::string(kForearm) + "/Prop")->createChild("Balloons");
    for (int i = 0; i < 3; ++i) group.createChild("Balloon" + std::to_string(i)).setLocalPosition({0, 0.3f * i, 0});
    Animator& balloons = group.addComponent<Animator>();
    balloons.setController(*AnimatorControllers::find("BalloonGroup"));
    groups.push_back(&balloons);
  }
  run(p, 20);
  for (Animator* g : groups) g->setTrigger("Pop");
  run(p, 20);
  const SceneNode& lastBalloon = *groups[1]->node().child(2);
  EXPECT_EQ(lastBalloon.position(), groups[0]->node().child(2)->position());
  EXPECT_TRUE(poseUnder(p.unlooked->node()) == poseUnder(p.looked->node()));
}

}  // namespace
}  // namespace anim_test
