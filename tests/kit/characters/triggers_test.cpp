// Slip Away tests. The trigger and contact relays: their layer filter, the once flag, the code
// signals and the scene lists; and the layer and vector helpers beside them.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/characters/register.h"
#include "kit/characters/triggers.h"
#include "platform/core/random.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/signal_recorder.h"

namespace {

using platform::LayerSet;
using platform::Vec3;
using testing_support::SignalRecorder;

// What scene lists call in these tests.
struct Bell : platform::Component {
  int rings = 0;
  void Ring() { ++rings; }
  // Lists look the method up by this string, so it must match the name passed to add and the one
  // in the scene file.
  static void describe(platform::Fields<Bell>& f) { f.method("Ring", &Bell::Ring); }
};

// Bit 9 is 0x200 in the mask table, and the scene file below writes the same layer as a plain 9.
constexpr int kPlayer = 9;

class Relays : public testing_support::EngineTest {
 protected:
  // The scene file names its components by type, so each one it uses must be registered here, Bell
  // included.
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    kit::registerCharacterComponents(r);
    r.add<Bell>("Bell");
  }
  // Assets are read from the temporary folder, which lets a test write its own scene file and load
  // it.
  std::filesystem::path assetsRoot() const override { return folder.path(); }

  // The layer belongs to the node, not to the collider, so each collider gets a node of its own.
  platform::Collider& colliderOn(const char* name, int layer) {
    auto& n = engine().createNode(name);
    n.setLayer(layer);
    return n.addComponent<platform::SphereCollider>();
  }

  testing_support::TempFolder folder;
};

// Layers outside 0 to 31 wrap around: 35 tests bit 3 (0x8), -1 tests bit 31 and -32 tests bit 0.
TEST(LayerExtensions, ALayerIsInAMaskExactlyWhenItsBitModulo32IsSet) {
  struct Case {
    std::uint32_t bits;
    int layer;
    bool contained;
  } cases[] = {
      {0x1, 0, true},   {0x2, 0, false},       {0xFFFFFFFE, 0, false}, {0x80000000, 31, true},
      {0x8, 35, true},  {0x80000000, -1, true}, {0x1, 32, true},       {0x1, -32, true},
      {0x200, kPlayer, true}, {0x200, 8, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::LayerExtensions::Contains(LayerSet{c.bits}, c.layer), c.contained)
        << std::hex << c.bits << std::dec << " layer " << c.layer;
  for (int layer = -70; layer <= 70; ++layer) {
    EXPECT_FALSE(kit::LayerExtensions::Contains(LayerSet{}, layer)) << layer;
    EXPECT_TRUE(kit::LayerExtensions::Contains(LayerSet::all(), layer)) << layer;
    // In C++ the remainder keeps the sign of the layer, so 32 is added and the remainder taken
    // again: -70 gives -6, then 26.
    EXPECT_EQ(kit::LayerExtensions::Contains(LayerSet::of(((layer % 32) + 32) % 32), layer), true) << layer;
  }
}

TEST(Vec3Utils, InverseLerpProjectsOntoTheLineUnclamped) {
  const Vec3 a{1, 0, 0}, b{1, 0, 4};
  for (float t = -1.0f; t <= 2.0f; t += 0.25f) {
    const Vec3 onLine = a + (b - a) * t;
    // The added (3, -2, 0) is at right angles to the line along z, so it must not change t. Values
    // below 0 and above 1 come back as they are.
    EXPECT_NEAR(kit::Vec3Utils::InverseLerp(a, b, onLine + Vec3(3, -2, 0)), t, 1e-5f) << t;
  }
  // With both ends equal the line has no length, and the result is NaN rather than a number that
  // looks usable.
  EXPECT_TRUE(std::isnan(kit::Vec3Utils::InverseLerp(a, a, b)));
}

TEST(Vec3Utils, RandomRotateVectorTurnsByTheAngleKeepingTheLength) {
  // A fixed seed gives the same axes on every run.
  platform::Random::initState(3);
  const Vec3 v{0, 2, 0};
  bool moved = false;
  for (float angle : {0.0f, 10.0f, 45.0f, 90.0f, 170.0f}) {
    for (int i = 0; i < 20; ++i) {
      const Vec3 r = kit::Vec3Utils::RandomRotateVector(v, angle);
      EXPECT_NEAR(glm::length(r), 2.0f, 1e-4f);
      // Turned about a random axis, the angle between them is at most the turn.
      const float between = glm::degrees(std::acos(std::clamp(glm::dot(r, v) / 4.0f, -1.0f, 1.0f)));
      // Only an axis at right angles to the vector turns it by the full angle; one along the
      // vector leaves it where it is. Hence an upper limit and not an equality.
      EXPECT_LE(between, angle + 0.05f);
      moved = moved || between > 1.0f;
    }
  }
  // A function that returned its input unchanged would pass the length and angle checks, so at
  // least one real turn is required.
  EXPECT_TRUE(moved);
}

TEST_F(Relays, TriggerRelaysOnlyItsLayersAndWithOnceOnlyTheFirstCountedEntry) {
  auto& zone = engine().createNode("Zone");
  auto& trigger = zone.addComponent<kit::Trigger>();
  trigger.masksToCheck = LayerSet::of(kPlayer);
  trigger.triggerOnce = true;
  auto& bell = engine().createNode("Bell").addComponent<Bell>();
  // The same bell hangs on all three lists, so rings is the total over entries, stays and exits.
  ASSERT_TRUE(trigger.onEnter.add(bell, "Ring"));
  ASSERT_TRUE(trigger.onStay.add(bell, "Ring"));
  ASSERT_TRUE(trigger.onExit.add(bell, "Ring"));
  SignalRecorder<platform::Collider&> enters(trigger.OnEnter), stays(trigger.OnStay), exits(trigger.OnExit);
  auto& stranger = colliderOn("Stranger", 0);
  auto& runner = colliderOn("Runner", kPlayer);
  auto& second = colliderOn("Second", kPlayer);
  using E = platform::ComponentEvents;

  E::triggerEnter(trigger, stranger);  // outside the mask: ignored, and the flag is not spent
  E::triggerStay(trigger, stranger);
  E::triggerExit(trigger, stranger);
  EXPECT_FALSE(trigger.isTriggered);
  EXPECT_EQ(enters.count() + stays.count() + exits.count(), 0u);
  EXPECT_EQ(bell.rings, 0);

  E::triggerEnter(trigger, runner);
  ASSERT_EQ(enters.count(), 1u);
  EXPECT_EQ(std::get<0>(enters.call(0)), &runner);
  EXPECT_EQ(bell.rings, 1);
  EXPECT_TRUE(trigger.isTriggered);

  // The flag belongs to the trigger and not to each collider: a second player is turned away just
  // like the first one coming back.
  E::triggerEnter(trigger, second);  // spent
  E::triggerEnter(trigger, runner);
  EXPECT_EQ(enters.count(), 1u);
  EXPECT_EQ(bell.rings, 1);

  E::triggerStay(trigger, runner);  // stays and exits go on
  E::triggerStay(trigger, second);
  E::triggerExit(trigger, runner);
  EXPECT_EQ(stays.count(), 2u);
  ASSERT_EQ(exits.count(), 1u);
  EXPECT_EQ(std::get<0>(exits.call(0)), &runner);
  // One entry, two stays and one exit.
  EXPECT_EQ(bell.rings, 4);
}

TEST_F(Relays, AnEmptyMaskRelaysNothingAndWithoutOnceEveryEntryCounts) {
  auto& zone = engine().createNode("Zone");
  auto& shape = zone.addComponent<platform::SphereCollider>();
  auto& sphere = zone.addComponent<kit::SphereTrigger>();
  // The trigger picks up the collider already on its node as it is added, so the shape has to be
  // there first.
  EXPECT_EQ(sphere.sphereCol.get(), &shape);
  auto& other = colliderOn("Other", 0);
  SignalRecorder<platform::Collider&> enters(sphere.OnEnter);
  platform::ComponentEvents::triggerEnter(sphere, other);
  EXPECT_EQ(enters.count(), 0u);  // an empty mask, even for layer 0

  sphere.masksToCheck = LayerSet::of(0);
  for (int i = 0; i < 3; ++i) platform::ComponentEvents::triggerEnter(sphere, other);
  EXPECT_EQ(enters.count(), 3u);
  // Without triggerOnce the flag is not set, even after three relayed entries.
  EXPECT_FALSE(sphere.isTriggered);
}

template <class Relay>
class ContactRelays : public Relays {};
using ContactRelayTypes = ::testing::Types<kit::CollisionCheck, kit::CollisionTrigger>;
TYPED_TEST_SUITE(ContactRelays, ContactRelayTypes);

// Runs once for each relay type, so both must keep the same rules. The base class depends on the
// type parameter, which is why members are reached through this and addComponent needs the
// template keyword.
TYPED_TEST(ContactRelays, EveryContactOfTheOtherObjectsLayersIsRelayedWithItsRecord) {
  auto& wall = this->engine().createNode("Wall");
  auto& relay = wall.template addComponent<TypeParam>();
  relay.masksToCheck = LayerSet::of(kPlayer) | LayerSet::of(0);
  auto& bell = this->engine().createNode("Bell").template addComponent<Bell>();
  relay.onEnter.add(bell, "Ring");
  relay.onExit.add(bell, "Ring");
  SignalRecorder<const platform::ContactInfo&> enters(relay.OnEnter), stays(relay.OnStay), exits(relay.OnExit);
  auto& runner = this->engine().createNode("Runner");
  runner.setLayer(kPlayer);
  auto& crowd = this->engine().createNode("Crowd");
  crowd.setLayer(11);
  platform::ContactInfo touch;
  touch.otherNode = &runner;
  touch.relativeVelocity = {0, 0, -3};
  touch.pointCount = 1;
  touch.points[0].point = {0, 1, 0};
  // The copy differs only in its other node, so whether a contact is relayed can depend on nothing
  // but that node's layer. Layer 11 is outside the mask of 0 and 9.
  platform::ContactInfo brush = touch;
  brush.otherNode = &crowd;
  using E = platform::ComponentEvents;

  for (int i = 0; i < 2; ++i) E::contactEnter(relay, touch);  // no once flag
  E::contactEnter(relay, brush);
  E::contactStay(relay, touch);
  E::contactStay(relay, brush);
  E::contactExit(relay, brush);
  E::contactExit(relay, touch);
  // Two of the three entries came from the runner; the crowd's was dropped.
  EXPECT_EQ(enters.count(), 2u);
  EXPECT_EQ(stays.count(), 1u);
  ASSERT_EQ(exits.count(), 1u);
  const platform::ContactInfo& got = std::get<0>(enters.call(0));
  EXPECT_EQ(got.otherNode, &runner);
  EXPECT_EQ(got.relativeVelocity, Vec3(0, 0, -3));
  EXPECT_EQ(got.points[0].point, Vec3(0, 1, 0));
  // Two entries and one exit. The stay list has no bell on it.
  EXPECT_EQ(bell.rings, 3);
}

// The relay as a scene sets it up, with real physics: a runner passes through a gate twice.
TEST_F(Relays, ATriggerFromASceneFileRingsItsListsAsABodyPassesThrough) {
  std::filesystem::create_directories(folder.path() / "scenes");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the scene is loaded from it.
  std::ofstream(folder.path() / "scenes/Gate.json") << R"({ "nodes": [
    { "name": "Gate", "components": [
      { "type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2] },
      { "type": "Trigger", "masksToCheck": [9], "triggerOnce": true,
        "onEnter": [ { "target": "Bells/Enter", "component": "Bell", "method": "Ring" } ],
        "onExit": [ { "target": "Bells/Exit", "component": "Bell", "method": "Ring" } ] } ] },
    { "name": "Bells", "children": [
      { "name": "Enter", "components": [ { "type": "Bell" } ] },
      { "name": "Exit", "components": [ { "type": "Bell" } ] } ] },
    { "name": "Runner", "layer": 9, "position": [-4, 0, 0], "components": [
      { "type": "SphereCollider", "radius": 0.5 }, { "type": "RigidBody", "useGravity": false } ] } ] })";
  // The scene is loaded by its bare name, so it is put in the build list first.
  engine().scenes().setBuildList({"Gate"});
  auto error = engine().scenes().loadNow("Gate", platform::LoadMode::Single);
  ASSERT_FALSE(error) << *error;
  platform::Scene& s = *engine().scenes().loaded(0);
  Bell* enter = s.find("Bells/Enter")->getComponent<Bell>();
  Bell* exit = s.find("Bells/Exit")->getComponent<Bell>();
  auto* body = s.find("Runner")->getComponent<platform::RigidBody>();
  step();
  // At speed 8 for 1.2 s the runner covers about 9.6, from -4 to 5.6. The gate reaches from -1 to
  // 1 and the runner's radius is 0.5, so it is well clear at both ends.
  body->setVelocity({8, 0, 0});
  stepSeconds(1.2f);  // through and out the far side
  EXPECT_GT(s.find("Runner")->position().x, 2.0f);
  EXPECT_EQ(enter->rings, 1);
  EXPECT_EQ(exit->rings, 1);
  body->setVelocity({-8, 0, 0});
  stepSeconds(1.2f);  // and back: the entry is spent, the exit is not
  EXPECT_LT(s.find("Runner")->position().x, -2.0f);
  // Separate bells for entry and exit show which of the two was held back; a shared count could
  // not tell.
  EXPECT_EQ(enter->rings, 1);
  EXPECT_EQ(exit->rings, 2);
}

}  // namespace
