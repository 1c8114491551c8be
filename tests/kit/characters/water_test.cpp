// Slip Away tests. The water: one report per character in a row, a splash for every entry of
// something new or of no character at all, the death ability's braking, the player's fall and
// the followers it stops.
#include <gtest/gtest.h>

#include "kit/characters/character_base.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_death.h"
#include "kit/characters/character_model.h"
#include "kit/characters/register.h"
#include "kit/characters/water.h"
#include "kit/effects/fx.h"
#include "kit/effects/pools.h"
#include "kit/effects/register.h"
#include "platform/fx/particles.h"
#include "platform/fx/register.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/signal_recorder.h"

namespace {

using platform::SceneNode;
using platform::Vec3;

// A character as the tests build it: a body wearing one model whose two bones have colliders,
// and a brain with the death ability.
struct Figure {
  kit::CharacterBase* character = nullptr;
  platform::Collider* hips = nullptr;
  platform::Collider* leg = nullptr;
  kit::CharacterModel* model = nullptr;
  kit::CharacterDeath* death = nullptr;
  bool gravityOn() const { return hips->node().getComponent<platform::RigidBody>()->useGravity(); }
};

class Water : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Level");
    engine().createNode("FX").addComponent<kit::FXManager>();
    splashes = &engine().createNode("Splashes");
    auto& pools = engine().createNode("Pools").addComponent<kit::PoolManager>();
    kit::Pool splash;
    splash.tag = "Splash";
    splash.prefab.path = "prefabs/fx/water_splash.json";
    splash.parent = splashes;
    splash.size = 8;
    pools.pools = {splash};
    // The water's top is at y = -0.5; its node sits at -1.
    auto& w = engine().createNode("Water");
    w.setPosition({0, -1, 0});
    auto& box = w.addComponent<platform::BoxCollider>();
    box.setSize({20, 1, 20});
    box.setTrigger(true);
    water = &w.addComponent<kit::WaterCollision>();
    water->fxName = "Splash";
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    platform::registerFxComponents(r);
    kit::registerEffectsComponents(r);
    kit::registerCharacterComponents(r);
  }

  Figure figure(const char* name, const Vec3& at, const char* tag = "Untagged") {
    auto& root = engine().createNode(name);
    root.setActive(false);  // everything in place before the creation steps run
    root.setTag(tag);
    root.setPosition(at);
    auto& body = root.createChild("Body");
    body.addComponent<platform::RigidBody>().setUseGravity(false);
    auto& modelNode = body.createChild("Model");
    auto& hips = modelNode.createChild("Hips");
    hips.addComponent<platform::RigidBody>();
    auto& leg = hips.createChild("Leg");
    leg.setLocalPosition({0, -0.5f, 0});
    leg.addComponent<platform::RigidBody>();
    Figure f;
    f.hips = &hips.addComponent<platform::SphereCollider>();
    f.leg = &leg.addComponent<platform::SphereCollider>();
    f.model = &modelNode.addComponent<kit::CharacterModel>();
    f.model->_hips = &hips;
    auto& b = body.addComponent<kit::CharacterBody>();
    b.models = {f.model};
    auto& brain = root.createChild("Brain");
    f.death = &brain.createChild("Death").addComponent<kit::CharacterDeath>();
    f.character = &root.addComponent<kit::CharacterBase>();
    f.character->_body = &b;
    f.character->_brain = &brain;
    root.setActive(true);
    return f;
  }
  void enter(platform::Collider& c) { platform::ComponentEvents::triggerEnter(*water, c); }
  int splashCount() const {
    int n = 0;
    for (std::size_t i = 0; i < splashes->childCount(); ++i) n += splashes->child(i)->activeSelf();
    return n;
  }
  // Where a splash for something at `p` above the water goes: over it, 1.1 above the surface.
  static Vec3 splashFor(const Vec3& p) { return {p.x, -0.5f + 1.1f, p.z}; }
  static bool near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }

  SceneNode* splashes = nullptr;
  kit::WaterCollision* water = nullptr;
};

TEST_F(Water, OnlyTheLastCharacterIsRememberedSoABAReportsATwiceWithASplashEach) {
  Figure a = figure("A", {2, 0, 0});
  Figure b = figure("B", {-3, 0, 4});
  step();
  ASSERT_TRUE(a.gravityOn());

  enter(*a.hips);
  EXPECT_EQ(water->lastCharacterEntered.get(), a.character);
  EXPECT_FALSE(a.gravityOn());  // the death ability brakes the ragdoll in water
  EXPECT_TRUE(a.death->IsBrakingInWater());
  ASSERT_EQ(splashCount(), 1);
  EXPECT_TRUE(near(splashes->child(0)->position(), splashFor(a.hips->node().position())));
  EXPECT_TRUE(splashes->child(0)->getComponent<platform::ParticleSystem>()->isPlaying());

  a.model->SetRagdollGravity(true);
  enter(*a.leg);  // another bone of the same character: nothing at all
  EXPECT_TRUE(a.gravityOn());
  EXPECT_EQ(splashCount(), 1);

  enter(*b.hips);
  EXPECT_EQ(water->lastCharacterEntered.get(), b.character);
  EXPECT_FALSE(b.gravityOn());
  ASSERT_EQ(splashCount(), 2);
  EXPECT_TRUE(near(splashes->child(1)->position(), splashFor(b.hips->node().position())));

  enter(*a.leg);  // A again, after B: reported again
  EXPECT_EQ(water->lastCharacterEntered.get(), a.character);
  EXPECT_FALSE(a.gravityOn());
  ASSERT_EQ(splashCount(), 3);
  EXPECT_TRUE(near(splashes->child(2)->position(), splashFor(a.leg->node().position())));
  EXPECT_TRUE(log.warnings().empty());
}

TEST_F(Water, AColliderOfNoCharacterSplashesOnEveryEntry) {
  Figure a = figure("A", {0, 0, 0});
  step();
  enter(*a.hips);
  auto& rock = engine().createNode("Rock");
  rock.setPosition({5, 3, -7});
  auto& shape = rock.addComponent<platform::BoxCollider>();
  for (int i = 0; i < 3; ++i) enter(shape);
  ASSERT_EQ(splashCount(), 4);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(near(splashes->child(i)->position(), splashFor({5, 3, -7}))) << i;
  EXPECT_EQ(water->lastCharacterEntered.get(), a.character);  // still remembered
  enter(*a.leg);
  EXPECT_EQ(splashCount(), 4);
}

TEST_F(Water, ThePlayerFallingInStopsBothFollowersForGood) {
  Figure runner = figure("Runner", {0, 0, 0}, "Player");
  Figure other = figure("Other", {1, 0, 0});
  auto& cam = engine().createNode("Camera");
  auto& follow = cam.addComponent<kit::FollowTarget>();
  follow.target = &runner.character->node();
  auto& turn = cam.addComponent<kit::FollowTargetRotation>();
  turn.target = &runner.character->node();
  auto& stopper = cam.addComponent<kit::StopFollowOnWaterCollision>();
  stopper.watercollision = water;
  stopper.followPosition = &follow;
  stopper.followRotation = &turn;
  auto& idle = engine().createNode("Idle").addComponent<kit::StopFollowOnWaterCollision>();
  idle.watercollision = water;  // no followers: its handler does nothing
  testing_support::SignalRecorder<> fell(water->OnPlayerCollision);
  step();

  enter(*other.hips);  // not the player
  EXPECT_EQ(fell.count(), 0u);
  EXPECT_TRUE(follow.canUpdate && turn.canUpdate);

  enter(*runner.hips);  // all the runner's bones fall in: one report
  enter(*runner.leg);
  enter(*runner.hips);
  EXPECT_EQ(fell.count(), 1u);
  EXPECT_FALSE(follow.canUpdate);
  EXPECT_FALSE(turn.canUpdate);
  const Vec3 camAt = cam.position();
  runner.character->node().setPosition({0, 4, 30});
  step(3);
  EXPECT_EQ(cam.position(), camAt);

  // Destroyed, a listener has withdrawn; the next fall reaches the others and nothing restarts.
  const std::size_t listeners = water->OnPlayerCollision.size();
  engine().destroy(idle);
  step();
  EXPECT_EQ(water->OnPlayerCollision.size(), listeners - 1);
  enter(*other.leg);
  enter(*runner.leg);
  EXPECT_EQ(fell.count(), 2u);
  EXPECT_FALSE(follow.canUpdate || turn.canUpdate);
}

}  // namespace
