// Slip Away tests. The character body's ground test: a body under physics (the runner, a leaping
// officer) knows its ground on the step it changes; a held one (walked by its agent) within its
// groundCheckHeldSteps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kit/characters/character_base.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "kit/characters/register.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec3;

constexpr int kGround = 8;   // the project's "Ground" layer
constexpr float kStep = 0.02f;  // one frame, one physics step

class GroundTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Level");
    // Ground from x -5 to 5, its top at y 0.
    auto& ground = engine().createNode("Ground");
    ground.setLayer(kGround);
    ground.setPosition({0, -0.5f, 0});
    ground.addComponent<platform::BoxCollider>().setSize({10, 1, 10});
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    kit::registerCharacterComponents(r);
  }
  kit::CharacterBody& bodyAt(const Vec3& at, bool kinematic) {
    auto& n = engine().createNode("Body");
    n.setActive(false);
    n.setPosition(at);
    auto& rb = n.addComponent<platform::RigidBody>();
    rb.setKinematic(kinematic);
    rb.setFreezeRotation({true, true, true});
    auto& capsule = n.addComponent<platform::CapsuleCollider>();  // as the prefabs have it
    capsule.setRadius(0.4f);
    capsule.setHeight(1.8f);
    capsule.setCenter({0, 0.9f, 0});
    auto& look = n.createChild("Look").addComponent<kit::CharacterModel>();
    auto& b = n.addComponent<kit::CharacterBody>();
    b.models = {&look};
    b._groundMask = platform::LayerSet::of(kGround);
    n.setActive(true);
    return b;
  }
  void physicsStep() { testing_support::FrameStepper(engine(), kStep).frames(1); }
  // Steps `frames` physics steps with `between` run before each; fails when the body's
  // IsGrounded disagrees with a fresh test after the step for more than `lag` steps running.
  // (A step tests before it moves the bodies: under physics, the test is a step behind.)
  void follow(kit::CharacterBody& body, int frames, int lag, const std::function<void(int)>& between,
              int* changes = nullptr) {
    testing_support::FrameStepper stepper(engine(), kStep);
    int disagreeing = 0;
    bool last = body.IsGrounded;
    for (int i = 0; i < frames; ++i) {
      between(i);
      stepper.frames(1);
      platform::RayHit hit;
      const bool truth = body.GroundCheck(body.groundCheckDistance, hit);
      if (changes && truth != last) ++*changes;
      last = truth;
      disagreeing = body.IsGrounded == truth ? 0 : disagreeing + 1;
      ASSERT_LE(disagreeing, lag) << "frame " << i << " at " << body.node().position().x << ", "
                                  << body.node().position().y;
    }
  }
};

TEST_F(GroundTest, AHeldBodyWalkingOffAndBackOnKnowsWithinItsHeldStepsAndOneUnderPhysicsAtOnce) {
  // Held, walked off the edge at x 5 and back at 0.1 a step.
  kit::CharacterBody& walker = bodyAt({0, 0, 0}, true);
  physicsStep();
  EXPECT_TRUE(walker.IsGrounded);
  int changes = 0;
  follow(walker, 160, walker.groundCheckHeldSteps, [&](int i) {
    walker.node().setPosition({i < 80 ? 0.1f * i : 0.1f * (160 - i), 0, 0});
  }, &changes);
  EXPECT_EQ(changes, 2);  // off, and on again
  EXPECT_TRUE(walker.IsGrounded);

  // Held, standing; then let go to physics as an officer leaps, up and down again: every step
  // from the leap on is tested.
  kit::CharacterBody& officer = bodyAt({-3, 0, 0}, true);
  physicsStep();
  EXPECT_TRUE(officer.IsGrounded);
  changes = 0;
  follow(officer, 120, 1, [&](int i) {
    if (i != 10) return;
    officer.Rb->setKinematic(false);
    officer.Rb->addForce({0, 5, 0}, platform::ForceMode::VelocityChange);
  }, &changes);
  EXPECT_EQ(changes, 2) << officer.node().position().y;  // up, and landed
  EXPECT_TRUE(officer.IsGrounded);

  // Under physics from the start: dropped onto the ground, then a jump.
  kit::CharacterBody& runner = bodyAt({3, 2, 2}, false);
  changes = 0;
  follow(runner, 150, 1, [&](int i) {
    if (i == 60) runner.Rb->addForce({0, 5, 0}, platform::ForceMode::VelocityChange);
  }, &changes);
  EXPECT_EQ(changes, 3);  // landed, up, landed again
  EXPECT_TRUE(runner.IsGrounded);
}

// A body whose ground nothing reads (an officer, a crowd person) tests none: standing on the
// ground, under physics or held, it never reads as grounded, while its twin with the test does.
TEST_F(GroundTest, ABodyWithItsGroundTestOffNeverTestsIt) {
  for (bool kinematic : {false, true}) {
    kit::CharacterBody& off = bodyAt({-2, 0, kinematic ? 2.0f : -2.0f}, kinematic);
    off.groundCheck = false;
    kit::CharacterBody& on = bodyAt({2, 0, kinematic ? 2.0f : -2.0f}, kinematic);
    for (int i = 0; i < 20; ++i) {
      off.node().setPosition(off.node().position() + Vec3(0, 0, 0.01f));
      physicsStep();
    }
    EXPECT_FALSE(off.IsGrounded) << (kinematic ? "held" : "under physics");
    EXPECT_EQ(off.CurrentGroundHit.collider, nullptr);
    EXPECT_TRUE(on.IsGrounded);
  }
}

}  // namespace
