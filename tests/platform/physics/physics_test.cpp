// Slip Away tests. The physics world: falling and resting, the node following its body,
// kinematic and dynamic switches, forces, ray casts, trigger and contact events with their
// pairing, layers, bounds and ragdolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace physics_test {
namespace {

using platform::Vec3;

// Records the physics events it receives as "kind:other node".
struct EventProbe : platform::Component {
  std::vector<std::string> events;
  platform::ContactInfo lastContact;
  void onTriggerEnter(platform::Collider& o) override { events.push_back("enter:" + o.node().name()); }
  void onTriggerStay(platform::Collider& o) override { events.push_back("stay:" + o.node().name()); }
  void onTriggerExit(platform::Collider& o) override { events.push_back("exit:" + o.node().name()); }
  void onContactEnter(const platform::ContactInfo& c) override {
    events.push_back("contact-enter:" + c.otherNode->name());
    lastContact = c;
  }
  void onContactStay(const platform::ContactInfo& c) override {
    events.push_back("contact-stay:" + c.otherNode->name());
    lastContact = c;
  }
  void onContactExit(const platform::ContactInfo& c) override {
    events.push_back("contact-exit:" + c.otherNode->name());
  }
  int count(const std::string& e) const {
    return static_cast<int>(std::count(events.begin(), events.end(), e));
  }
  // Enters minus exits of one kind: 1 while inside, 0 when paired.
  int open(const std::string& other, bool contact = false) const {
    const std::string p = contact ? "contact-" : "";
    return count(p + "enter:" + other) - count(p + "exit:" + other);
  }
};

class Physics : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().setBuildList({"Empty", "Drop", "BadMesh", "Rig"});
    ASSERT_FALSE(engine().scenes().loadNow("Empty", platform::LoadMode::Single));
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  platform::PhysicsWorld& world() { return engine().system<platform::PhysicsWorld>(); }
  int layer(const char* name) { return engine().layerIndex(name); }

  platform::SceneNode& ground(float size = 40) {
    auto& n = engine().createNode("Ground");
    n.setLayer(layer("Ground"));
    const float h = size / 2;
    n.addComponent<platform::MeshCollider>().setTriangles(
        {{-h, 0, -h}, {h, 0, -h}, {-h, 0, h}, {h, 0, h}}, {0, 2, 1, 1, 2, 3});
    return n;
  }
  platform::SceneNode& box(const char* name, const Vec3& at, bool body, bool trigger = false,
                           const Vec3& size = Vec3(1)) {
    auto& n = engine().createNode(name);
    n.setPosition(at);
    auto& c = n.addComponent<platform::BoxCollider>();
    c.setSize(size);
    c.setTrigger(trigger);
    if (body) n.addComponent<platform::RigidBody>();
    return n;
  }
  static platform::RigidBody& bodyOf(platform::SceneNode& n) {
    return *n.getComponent<platform::RigidBody>();
  }
};

TEST_F(Physics, SceneBoxFallsAndRestsOnMeshGround) {
  ASSERT_FALSE(engine().scenes().loadNow("Drop", platform::LoadMode::Single));
  auto* crate = engine().scenes().loaded(0)->find("Crate");
  ASSERT_NE(crate, nullptr);
  stepSeconds(0.3f);
  EXPECT_LT(crate->position().y, 2.8f);  // falling
  stepSeconds(3.0f);
  EXPECT_NEAR(crate->position().y, 0.5f, 0.03f);  // resting on the plane, half its size up
  EXPECT_NEAR(crate->position().x, 0.0f, 0.03f);
  EXPECT_NEAR(crate->position().z, 0.0f, 0.03f);
  EXPECT_NEAR(bodyOf(*crate).velocity().y, 0.0f, 0.05f);
  EXPECT_NEAR(platform::angleBetween(crate->rotation(), platform::fromEuler({0, 30, 0})), 0, 1.0f);
  // The triangle list of the scene file is there too: a ray from above meets the slope.
  platform::RayHit hit;
  ASSERT_TRUE(world().raycast({11, 5, 1}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.node->name(), "Ramp");
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);  // the plane through the three points: y = x / 2 - 5
}

TEST_F(Physics, BadMeshDataIsReportedNotBuilt) {
  auto error = engine().scenes().loadNow("BadMesh", platform::LoadMode::Additive);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("segments"), std::string::npos) << *error;
  // From code: an index past the vertices is refused with a message naming the node.
  auto& n = engine().createNode("Broken");
  auto& mesh = n.addComponent<platform::MeshCollider>();
  EXPECT_FALSE(mesh.setTriangles({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2}));
  EXPECT_TRUE(log.contains("Broken")) << "the message names the node";
  EXPECT_TRUE(mesh.indices().empty());
  step(3);  // an empty mesh collides with nothing and does not crash
}

TEST_F(Physics, MovingTheNodeTeleportsADynamicBodyKeepingItsVelocity) {
  auto& b = box("Box", {0, 10, 0}, true);
  bodyOf(b).setUseGravity(false);
  bodyOf(b).setVelocity({1, 0, 0});
  step(6);  // 0.1 s: five steps
  EXPECT_NEAR(b.position().x, 0.1f, 1e-3f);
  b.setPosition({5, 10, 0});
  step(6);
  EXPECT_NEAR(b.position().x, 5.1f, 1e-3f);
  EXPECT_NEAR(bodyOf(b).velocity().x, 1.0f, 1e-4f);
}

TEST_F(Physics, KinematicBodyMadeDynamicKeepsItsPlaceAndTakesAVelocity) {
  ground();
  auto& b = box("Officer", {0, 0.5f, 0}, true);
  auto& rb = bodyOf(b);
  rb.setKinematic(true);
  // Kinematic: the node moves it, gravity does not.
  step(12);
  EXPECT_NEAR(b.position().y, 0.5f, 1e-4f);
  b.setPosition({2, 0.5f, 0});
  step(3);
  EXPECT_NEAR(b.position().x, 2.0f, 1e-5f);
  rb.setKinematic(false);
  EXPECT_EQ(rb.velocity(), Vec3(0));
  EXPECT_NEAR(b.position().x, 2.0f, 1e-5f);
  rb.addForce({0, 5, 3}, platform::ForceMode::VelocityChange);
  EXPECT_NEAR(rb.velocity().z, 3.0f, 1e-5f);
  step(6);
  EXPECT_GT(b.position().y, 0.7f);   // leapt up
  EXPECT_GT(b.position().z, 0.25f);  // and forward
  EXPECT_NEAR(b.position().x, 2.0f, 0.01f);
}

TEST_F(Physics, ForceModesScaleWithMassOrNot) {
  struct Case {
    platform::ForceMode mode;
    float mass;
    float expectedSpeed;  // after one step from rest, for a push of 10
  } cases[] = {
      {platform::ForceMode::VelocityChange, 4, 10},
      {platform::ForceMode::Impulse, 4, 2.5f},
      {platform::ForceMode::Force, 4, 10 * 0.02f / 4},
      {platform::ForceMode::Acceleration, 4, 10 * 0.02f},
  };
  for (const Case& c : cases) {
    auto& b = box("B", {0, 20, 0}, true);
    auto& rb = bodyOf(b);
    rb.setUseGravity(false);
    rb.setMass(c.mass);
    rb.addForce({10, 0, 0}, c.mode);
    step(2);  // one physics step
    EXPECT_NEAR(rb.velocity().x, c.expectedSpeed, 1e-4f) << static_cast<int>(c.mode);
    engine().destroy(b);
    step();
  }
}

TEST_F(Physics, ExplosionPushesAwayFromTheCentreFallingOffToTheRadius) {
  struct Case {
    Vec3 body;
    float upwardsLift;
    Vec3 expected;  // velocity change for strength 10, radius 4
  } cases[] = {
      {{1, 0, 0}, 0, {7.5f, 0, 0}},    // a quarter of the radius away: three quarters
      {{0, 0, -2}, 0, {0, 0, -5}},     // half way: half strength, pointing away
      {{0, 0, 3.9f}, 0, {0, 0, 0.25f}},
      {{5, 0, 0}, 0, {0, 0, 0}},       // outside the radius: nothing
      {{0, 0, 0}, 0, {0, 10, 0}},      // at the centre: straight up, full strength
      {{2, 0, 0}, 2, {10 * (1 - 2.828427f / 4) * 0.707107f, 10 * (1 - 2.828427f / 4) * 0.707107f, 0}},
  };
  for (const Case& c : cases) {
    auto& b = box("B", c.body + Vec3(0, 50, 0), true);
    auto& rb = bodyOf(b);
    rb.setUseGravity(false);
    rb.addExplosionForce(10, {0, 50, 0}, 4, c.upwardsLift, platform::ForceMode::VelocityChange);
    const Vec3 v = rb.velocity();
    EXPECT_NEAR(v.x, c.expected.x, 1e-3f) << c.body.x << "," << c.body.z;
    EXPECT_NEAR(v.y, c.expected.y, 1e-3f) << c.body.x << "," << c.body.z;
    EXPECT_NEAR(v.z, c.expected.z, 1e-3f) << c.body.x << "," << c.body.z;
    engine().destroy(b);
    step();
  }
  // As a force, the push lasts one step and scales with 1 / mass.
  auto& b = box("B", {0, 50, 1}, true);
  bodyOf(b).setUseGravity(false);
  bodyOf(b).setMass(2);
  bodyOf(b).addExplosionForce(10, {0, 50, 0}, 2, 0);
  step(2);
  EXPECT_NEAR(bodyOf(b).velocity().z, 10 * 0.5f * 0.02f / 2, 1e-5f);
}

TEST_F(Physics, RaycastsTakeTheNearestHitOnTheMaskAndPassTriggers) {
  ground();
  box("Wall", {0, 1, 5}, false);
  engine().scenes().loaded(0)->find("Wall")->setLayer(layer("Police"));
  box("Sensor", {0, 1, 3}, false, true);
  box("Crate", {0, 1, 8}, true);
  const Vec3 from(0, 1, 0);
  struct Case {
    platform::LayerSet mask;
    platform::RayTriggers triggers;
    const char* hitName;  // null: no hit
    float distance;
  } cases[] = {
      {platform::LayerSet::all(), platform::RayTriggers::UseSetting, "Wall", 4.5f},
      {platform::LayerSet::all(), platform::RayTriggers::Hit, "Sensor", 2.5f},
      {platform::LayerSet::of(0), platform::RayTriggers::UseSetting, "Crate", 7.5f},
      {platform::LayerSet::of(layer("Ground")), platform::RayTriggers::UseSetting, nullptr, 0},
      {platform::LayerSet{}, platform::RayTriggers::Hit, nullptr, 0},
  };
  for (const Case& c : cases) {
    platform::RayHit hit;
    const bool found = world().raycast(from, {0, 0, 2}, 20, hit, c.mask, c.triggers);
    ASSERT_EQ(found, c.hitName != nullptr) << c.mask.bits;
    if (!found) {
      EXPECT_EQ(hit.collider, nullptr);
      continue;
    }
    EXPECT_EQ(hit.node->name(), c.hitName);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  }
  platform::RayHit hit;
  EXPECT_FALSE(world().raycast(from, {0, 0, 1}, 4.0f, hit));  // too short for the wall
  EXPECT_FALSE(world().raycast(from, {0, 0, 0}, 10.0f, hit));  // no direction
  ASSERT_TRUE(world().raycast({0, 5, 8}, {0, -1, 0}, 10.0f, hit));
  EXPECT_EQ(hit.body, engine().scenes().loaded(0)->find("Crate")->getComponent<platform::RigidBody>());
  ASSERT_TRUE(world().raycast({3, 5, 0}, {0, -1, 0}, 10.0f, hit));
  EXPECT_EQ(hit.node->name(), "Ground");
  EXPECT_EQ(hit.body, nullptr);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
}

TEST_F(Physics, TriggerEnterStayExitFollowTheOverlapAndTheLayerMatrix) {
  auto& zone = box("Zone", {0, 0, 0}, false, true, Vec3(2));
  auto& zoneProbe = zone.addComponent<EventProbe>();
  auto& runner = box("Runner", {-5, 0, 0}, true);
  runner.setLayer(layer("Player"));
  auto& runnerProbe = runner.addComponent<EventProbe>();
  auto& crowd = box("Crowd", {0, 0, 0}, false, true, Vec3(2));
  crowd.setLayer(layer("Crowd"));  // the matrix keeps Player and Crowd apart
  auto& crowdProbe = crowd.addComponent<EventProbe>();
  auto& rb = bodyOf(runner);
  rb.setUseGravity(false);
  rb.setVelocity({5, 0, 0});  // 0.1 wu a step
  // Touching starts when the runner's right face passes x = -1.5 ... -1 (both half sizes).
  stepSeconds(0.7f);  // 35 steps: x = -1.5, just touching
  const auto before = zoneProbe.events.size();
  stepSeconds(0.1f);
  EXPECT_EQ(zoneProbe.count("enter:Runner"), 1);
  EXPECT_EQ(runnerProbe.count("enter:Zone"), 1);
  EXPECT_GT(zoneProbe.events.size(), before);
  stepSeconds(0.5f);
  EXPECT_GT(zoneProbe.count("stay:Runner"), 10);  // every step while inside
  EXPECT_EQ(zoneProbe.open("Runner"), 1);
  stepSeconds(1.0f);  // out the far side
  EXPECT_EQ(zoneProbe.count("enter:Runner"), 1);
  EXPECT_EQ(zoneProbe.count("exit:Runner"), 1);
  EXPECT_EQ(runnerProbe.open("Zone"), 0);
  EXPECT_EQ(zoneProbe.events.back(), "exit:Runner");
  EXPECT_TRUE(crowdProbe.events.empty());
  EXPECT_EQ(runnerProbe.count("enter:Crowd"), 0);
}

TEST_F(Physics, EveryEnterIsPairedWithOneExitWhateverEndsTheOverlap) {
  // Each way of ending an overlap mid-way gives exactly one exit on both sides.
  enum class End { DisableTrigger, DeactivateOther, DestroyTrigger, TriggerFlagOff, DisableBody };
  for (End end : {End::DisableTrigger, End::DeactivateOther, End::DestroyTrigger,
                  End::TriggerFlagOff, End::DisableBody}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto& zone = box("Zone", {0, 0, 0}, false, true, Vec3(3));
    auto& zoneProbe = zone.addComponent<EventProbe>();
    auto& other = box("Other", {0, 0, 0}, true);
    bodyOf(other).setUseGravity(false);
    auto& otherProbe = other.addComponent<EventProbe>();
    step(3);
    ASSERT_EQ(zoneProbe.open("Other"), 1);
    ASSERT_EQ(otherProbe.open("Zone"), 1);
    auto* trigger = zone.getComponent<platform::BoxCollider>();
    switch (end) {
      case End::DisableTrigger: trigger->setEnabled(false); break;
      case End::DeactivateOther: other.setActive(false); break;
      case End::DestroyTrigger: engine().destroy(*trigger); break;
      case End::TriggerFlagOff: trigger->setTrigger(false); break;
      case End::DisableBody: bodyOf(other).setEnabled(false); break;
    }
    step(6);
    EXPECT_EQ(zoneProbe.count("enter:Other"), 1);
    EXPECT_EQ(zoneProbe.count("exit:Other"), 1);
    EXPECT_EQ(zoneProbe.open("Other"), 0);
    if (end != End::DeactivateOther) {
      EXPECT_EQ(otherProbe.open("Zone"), 0);
    }
    if (end == End::TriggerFlagOff) {
      // Now solid, the two collide instead: a contact pair opens, and closes with the collider.
      EXPECT_EQ(zoneProbe.open("Other", true), 1);
      trigger->setEnabled(false);
      EXPECT_EQ(zoneProbe.open("Other", true), 0);
      EXPECT_EQ(otherProbe.open("Zone", true), 0);
    }
    engine().destroy(zone);
    engine().destroy(other);
    step();
  }
}

TEST_F(Physics, ContactEventsCarryTheOtherNodePointsAndRelativeVelocity) {
  auto& g = ground();
  auto& groundProbe = g.addComponent<EventProbe>();
  auto& crate = box("Crate", {0, 1.5f, 0}, true);
  auto& crateProbe = crate.addComponent<EventProbe>();
  bodyOf(crate).setVelocity({0, -5, 0});
  float impact = 0;
  for (int i = 0; i < 30 && crateProbe.count("contact-enter:Ground") == 0; ++i) {
    step();
    impact = crateProbe.lastContact.relativeVelocity.y;
  }
  ASSERT_EQ(crateProbe.count("contact-enter:Ground"), 1);
  ASSERT_EQ(groundProbe.count("contact-enter:Crate"), 1);
  const platform::ContactInfo& c = crateProbe.lastContact;
  EXPECT_EQ(c.otherBody, nullptr);
  EXPECT_EQ(c.collider, crate.getComponent<platform::Collider>());
  EXPECT_LT(impact, -4.0f);  // the crate was falling onto static ground
  ASSERT_GE(c.pointCount, 1);
  for (int i = 0; i < c.pointCount; ++i) {
    EXPECT_NEAR(c.points[i].normal.y, 1.0f, 1e-3f);  // from the ground towards the crate
    EXPECT_NEAR(c.points[i].point.y, 0.0f, 0.05f);   // on the ground's surface
  }
  EXPECT_NEAR(groundProbe.lastContact.points[0].normal.y, -1.0f, 1e-3f);
  EXPECT_NEAR(groundProbe.lastContact.points[0].point.y, 0.0f, 0.1f);  // the crate's bottom
  EXPECT_EQ(groundProbe.lastContact.otherBody, &bodyOf(crate));
  stepSeconds(1.0f);  // resting: stays, and no further enter
  EXPECT_EQ(crateProbe.count("contact-enter:Ground"), 1);
  EXPECT_GT(crateProbe.count("contact-stay:Ground"), 40);
  crate.setPosition({0, 5, 0});
  step(2);
  EXPECT_EQ(crateProbe.count("contact-exit:Ground"), 1);
  EXPECT_EQ(groundProbe.count("contact-exit:Crate"), 1);
  // A kinematic body resting on static ground makes no contact: neither side is pushed.
  auto& lift = box("Lift", {3, 0.5f, 0}, true);
  bodyOf(lift).setKinematic(true);
  auto& liftProbe = lift.addComponent<EventProbe>();
  step(5);
  EXPECT_TRUE(liftProbe.events.empty());
  EXPECT_EQ(groundProbe.count("contact-enter:Lift"), 0);
}

TEST_F(Physics, ChildCollidersMoveWithTheBodyAndReportToItsNode) {
  box("Zone", {0, 0, 0}, false, true, Vec3(2));
  auto& character = engine().createNode("Character");
  character.setPosition({-6, 0, 0});
  auto& rb = character.addComponent<platform::RigidBody>();
  rb.setUseGravity(false);
  auto& bodyProbe = character.addComponent<EventProbe>();
  auto& model = character.createChild("Model");
  model.setLocalPosition({0, 0, 0});
  model.addComponent<platform::CapsuleCollider>();
  auto& sensor = character.createChild("Sensor");
  sensor.setLocalPosition({2, 0, 0});  // reaches the zone first
  sensor.addComponent<platform::SphereCollider>().setTrigger(true);
  auto& sensorProbe = sensor.addComponent<EventProbe>();
  rb.setVelocity({5, 0, 0});
  stepSeconds(0.5f);  // body at -3.5, sensor at -1.5 (touching the zone at -1.5)
  step(6);
  EXPECT_EQ(sensorProbe.count("enter:Zone"), 1);  // on the sensor's node
  EXPECT_EQ(bodyProbe.count("enter:Zone"), 1);    // and on its body's node
  EXPECT_NEAR(sensor.position().x, character.position().x + 2, 1e-4f);
  EXPECT_EQ(sensor.getComponent<platform::Collider>()->attachedBody(), &rb);
  // The sensor and the capsule belong to one body: they never pair with each other.
  EXPECT_EQ(bodyProbe.count("enter:Model"), 0);
  EXPECT_EQ(bodyProbe.count("enter:Sensor"), 0);
}

TEST_F(Physics, LayerChangeAtRunTimeIsPickedUpOnTheNextStep) {
  ground();
  auto& b = box("Thing", {0, 1, 0}, false);
  platform::RayHit hit;
  const auto police = platform::LayerSet::of(layer("Police"));
  EXPECT_FALSE(world().raycast({0, 5, 0}, {0, -1, 0}, 10, hit, police));
  b.setLayer(layer("Police"));
  step(2);
  ASSERT_TRUE(world().raycast({0, 5, 0}, {0, -1, 0}, 10, hit, police));
  EXPECT_EQ(hit.node, &b);
  // A trigger that moves into a layer the matrix keeps apart stops sensing (with its exit).
  auto& zone = box("Zone", {0, 1, 0}, false, true, Vec3(2));
  auto& probe = zone.addComponent<EventProbe>();
  auto& runner = box("Runner", {0, 1, 0}, true);
  runner.setLayer(layer("Player"));
  bodyOf(runner).setKinematic(true);
  step(2);
  EXPECT_EQ(probe.open("Runner"), 1);
  zone.setLayer(layer("Crowd"));
  step(2);
  EXPECT_EQ(probe.open("Runner"), 0);
  EXPECT_EQ(probe.count("enter:Runner"), 1);
}

TEST_F(Physics, BoundsAndTheirClosestPoint) {
  auto& n = engine().createNode("Box");
  n.setPosition({1, 2, 3});
  n.setLocalScale({2, 1, 1});
  auto& c = n.addComponent<platform::BoxCollider>();
  c.setSize({1, 2, 4});
  c.setCenter({0, 1, 0});
  const platform::Bounds b = c.bounds();
  EXPECT_NEAR(b.center.y, 3, 1e-5f);
  EXPECT_NEAR(b.extents.x, 1, 1e-5f);
  EXPECT_NEAR(b.extents.z, 2, 1e-5f);
  struct Case {
    Vec3 point, closest;
  } cases[] = {
      {{1, 3, 3}, {1, 3, 3}},      // inside: itself
      {{10, 3, 3}, {2, 3, 3}},     // beside a face
      {{-5, 10, 9}, {0, 4, 5}},    // beyond a corner
  };
  for (const Case& k : cases) {
    const Vec3 p = c.closestPointOnBounds(k.point);
    EXPECT_NEAR(glm::length(p - k.closest), 0, 1e-5f) << k.point.x;
  }
  // A capsule lying along x on a turned node.
  auto& m = engine().createNode("Capsule");
  m.setRotation(platform::fromEuler({0, 90, 0}));
  auto& cap = m.addComponent<platform::CapsuleCollider>();
  cap.setDirection(platform::CapsuleDirection::X);
  cap.setHeight(4);
  cap.setRadius(0.5f);
  EXPECT_NEAR(cap.bounds().extents.z, 2, 1e-4f);
  EXPECT_NEAR(cap.bounds().extents.x, 0.5f, 1e-4f);
}

TEST_F(Physics, RagdollMadeLiveWithAForwardVelocityTumblesForward) {
  ground();
  auto& character = engine().createNode("Character");
  auto& hips = character.createChild("Hips");
  hips.setLocalPosition({0, 1, 0});
  auto add = [](platform::SceneNode& parent, const char* name, const Vec3& at) -> platform::SceneNode& {
    auto& n = parent.createChild(name);
    n.setPosition(at);
    return n;
  };
  auto& spine = add(hips, "Spine", {0, 1.2f, 0});
  auto& head = add(spine, "Head", {0, 1.6f, 0});
  for (float side : {-1.0f, 1.0f}) {
    const std::string s = side < 0 ? ".L" : ".R";  // the animator's bone names
    auto& upperArm = add(spine, ("Arm" + s).c_str(), {side * 0.2f, 1.5f, 0});
    auto& lowerArm = add(upperArm, ("Forearm" + s).c_str(), {side * 0.45f, 1.5f, 0});
    add(lowerArm, ("Hand" + s).c_str(), {side * 0.7f, 1.5f, 0});
    auto& upperLeg = add(hips, ("Leg" + s).c_str(), {side * 0.1f, 0.95f, 0});
    auto& lowerLeg = add(upperLeg, ("Shin" + s).c_str(), {side * 0.1f, 0.5f, 0});
    add(lowerLeg, ("Foot" + s).c_str(), {side * 0.1f, 0.05f, 0});
  }
  // A ragdoll made switched off (people who never fall) has no bodies until it is switched on.
  character.setActive(false);
  auto& ragdoll = character.addComponent<platform::Ragdoll>();
  ragdoll.setEnabled(false);
  character.setActive(true);
  EXPECT_TRUE(ragdoll.bodies().empty());
  EXPECT_TRUE(character.getComponentsInChildren<platform::RigidBody>().empty());
  ragdoll.setEnabled(true);
  ASSERT_EQ(ragdoll.bodies().size(), 11u);
  EXPECT_FALSE(ragdoll.isLive());
  for (auto* b : ragdoll.bodies()) {
    EXPECT_TRUE(b->isKinematic());
    EXPECT_TRUE(b->node().getComponent<platform::Collider>()->isTrigger());
  }
  float mass = 0;
  for (auto* b : ragdoll.bodies()) mass += b->mass();
  EXPECT_NEAR(mass, ragdoll.totalMass(), 1e-3f);
  // Inert: the bones follow their nodes (the animation), gravity does nothing; they touch
  // nothing, so they and their joints wait out of Bullet.
  step(30);
  EXPECT_EQ(world().counts().parkedBodies, 11);
  EXPECT_EQ(world().counts().joints, 0);
  EXPECT_NEAR(head.position().y, 1.6f, 1e-4f);
  character.setPosition({0, 0, 1});
  step(3);
  EXPECT_NEAR(head.position().z, 1.0f, 1e-4f);

  const Vec3 headStart = head.position();
  ragdoll.setLive(true);
  ragdoll.setVelocity({0, 0, 4});
  for (auto* b : ragdoll.bodies()) {
    EXPECT_FALSE(b->isKinematic());
    EXPECT_FALSE(b->node().getComponent<platform::Collider>()->isTrigger());
  }
  stepSeconds(2.5f);
  EXPECT_EQ(world().counts().parkedBodies, 0);
  EXPECT_EQ(world().counts().joints, 10);
  EXPECT_GT(hips.position().z, headStart.z + 0.5f);  // carried forward
  EXPECT_LT(head.position().y, 0.6f);                // fallen down
  EXPECT_GT(head.position().z, hips.position().z - 0.3f);  // head first: it fell forwards
  EXPECT_GT(head.position().y, 0.0f);                // on the ground, not through it
  // The joints hold the body together.
  EXPECT_LT(glm::length(head.position() - spine.position()), 0.6f);
  EXPECT_LT(glm::length(spine.position() - hips.position()), 0.4f);
  // Back to inert: the bones only sense again, so rays pass through them.
  platform::RayHit hit;
  const Vec3 above = head.getComponent<platform::Collider>()->bounds().center + Vec3(0, 3, 0);
  ASSERT_TRUE(world().raycast(above, {0, -1, 0}, 2.95f, hit, platform::LayerSet::all(),
                              platform::RayTriggers::Hit));
  ragdoll.setLive(false);
  step(2);
  EXPECT_TRUE(world().raycast(above, {0, -1, 0}, 2.95f, hit, platform::LayerSet::all(),
                              platform::RayTriggers::Hit));
  EXPECT_FALSE(world().raycast(above, {0, -1, 0}, 2.95f, hit));
  EXPECT_EQ(world().counts().parkedBodies, 11);
  EXPECT_EQ(world().counts().joints, 0);
}

// A bone of a living ragdoll: a kinematic body with only a trigger, on a layer that meets none.
// Nothing can touch it, so it costs Bullet nothing; each change that could make it touch
// something brings it in, where its node stands then.
TEST_F(Physics, WhatTouchesNothingStaysOutOfBulletUntilSomethingCouldTouchIt) {
  ground();
  step(2);  // a physics step
  const int groundOnly = world().counts().objects;
  auto& bone = box("Bone", {0, 1, 0}, true, true);
  bone.setLayer(layer("Inert"));
  bodyOf(bone).setKinematic(true);
  auto& probe = bone.addComponent<EventProbe>();
  box("Crate", {0, 1.2f, 0}, true);
  step(30);  // the crate falls through it onto the ground
  EXPECT_EQ(world().counts().objects, groundOnly + 1) << "the crate alone joined Bullet";
  EXPECT_EQ(world().counts().parkedBodies, 1);
  EXPECT_EQ(world().counts().silentTriggers, 1);
  EXPECT_TRUE(probe.events.empty());

  // Rays that ask for triggers see it where its node stands now, before any step; others pass.
  bone.setPosition({3, 1, 0});
  platform::RayHit hit;
  ASSERT_TRUE(world().raycast({3, 5, 0}, {0, -1, 0}, 10, hit, platform::LayerSet::all(),
                              platform::RayTriggers::Hit));
  EXPECT_EQ(hit.node, &bone);
  EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
  ASSERT_TRUE(world().raycast({3, 5, 0}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.node->name(), "Ground");

  // On a layer that meets others it senses from the next step.
  bone.setPosition({0, 1, 0});
  bone.setLayer(layer("Default"));
  step(2);
  EXPECT_EQ(world().counts().silentTriggers, 0);
  EXPECT_EQ(probe.open("Crate"), 1);
  // Made dynamic it joins the steps where it stands, and falls (a trigger falls through).
  bodyOf(bone).setKinematic(false);
  EXPECT_EQ(world().counts().parkedBodies, 0);
  step(10);
  EXPECT_LT(bone.position().y, 0.9f);
  EXPECT_GT(bone.position().y, 0.5f);
}

// A joint solves while one of its bodies touches something: an anchor that touches nothing
// comes into Bullet for it, follows its node there, and leaves again when the joint goes idle.
TEST_F(Physics, AJointBringsInAnAnchorThatTouchesNothingAndLetsItGo) {
  auto& anchor = engine().createNode("Anchor");
  anchor.setPosition({0, 5, 0});
  auto& anchorBody = anchor.addComponent<platform::RigidBody>();
  anchorBody.setKinematic(true);
  auto& bob = box("Bob", {1, 5, 0}, true);
  auto& joint = bob.addComponent<platform::Joint>();
  joint.setEnabled(false);
  platform::JointDesc d;
  d.type = platform::JointType::ConeTwist;
  d.swingLimit1 = d.swingLimit2 = d.twistLimit = 180;
  joint.setDesc(d);
  joint.setConnectedBody(&anchorBody);
  joint.setEnabled(true);
  step(2);
  EXPECT_EQ(world().counts().parkedBodies, 0);
  EXPECT_EQ(world().counts().joints, 1);
  // The anchor is carried off, and the bob with it at its place.
  for (int i = 0; i < 60; ++i) {
    anchor.setPosition({0.05f * static_cast<float>(i), 5, 0});
    step();
  }
  step(3);  // the anchor still
  EXPECT_NEAR(glm::length(bob.position() - anchor.position()), 1.0f, 0.05f);
  EXPECT_GT(bob.position().x, 1.5f);
  // Without its body the joint waits; the anchor touches nothing again.
  bodyOf(bob).setEnabled(false);
  step(2);
  EXPECT_EQ(world().counts().parkedBodies, 1);
  EXPECT_EQ(world().counts().joints, 0);
  bodyOf(bob).setEnabled(true);
  step(2);
  EXPECT_EQ(world().counts().parkedBodies, 0);
  EXPECT_EQ(world().counts().joints, 1);
}

TEST_F(Physics, JointsAndRagdollsFromSceneData) {
  ASSERT_FALSE(engine().scenes().loadNow("Rig", platform::LoadMode::Single));
  auto* doll = engine().scenes().loaded(0)->find("Doll")->getComponent<platform::Ragdoll>();
  const auto bodies = doll->bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NEAR(bodies[0]->mass(), 7.5f, 1e-4f);  // shares 3 and 1 of 10
  EXPECT_NEAR(bodies[1]->mass(), 2.5f, 1e-4f);
  auto* joint = bodies[1]->node().getComponent<platform::Joint>();
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->desc().type, platform::JointType::Hinge);
  EXPECT_EQ(joint->desc().lowLimit, -10.0f);
  EXPECT_EQ(joint->connectedBody(), bodies[0]);
  EXPECT_TRUE(bodies[0]->isKinematic());
  // A pendulum on a joint to the world: it swings, but stays one unit from its pivot.
  auto& pendulum = *engine().scenes().loaded(0)->find("Pendulum");
  bodyOf(pendulum).setVelocity({3, 0, 0});
  const Vec3 pivot(5, 4, 0);
  float furthest = 0;
  for (int i = 0; i < 120; ++i) {
    step();
    EXPECT_NEAR(glm::length(pendulum.position() - pivot), 1.0f, 0.02f) << i;
    furthest = std::max(furthest, pendulum.position().x - pivot.x);
  }
  EXPECT_GT(furthest, 0.5f);  // it did swing out
}

}  // namespace
}  // namespace physics_test
