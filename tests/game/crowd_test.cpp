// Slip Away tests. Crowds on the fixture level: the people idle until the game starts, then walk
// straight down the track (+z) over the navigation mesh and their zone's box walks with them;
// the box's edges come from the people's body centres, half the expansion and the offset.
#include "tests/game/stealth_level.h"

namespace stealth {
namespace {

class Crowds : public StealthLevel {
 protected:
  void SetUp() override {
    StealthLevel::SetUp();
    load("Stealth");
    crowd = find<game::CrowdTrigger>("CrowdA");
    ASSERT_NE(crowd, nullptr);
    ASSERT_EQ(crowd->Npcs().size(), 8u);
  }
  std::vector<Vec3> positions() {
    std::vector<Vec3> out;
    for (const auto& npc : crowd->Npcs()) out.push_back(npc->Position());
    return out;
  }
  game::CrowdTrigger* crowd = nullptr;
};

TEST_F(Crowds, PeopleIdleUntilTheGameStartsThenWalkDownTheTrackAndTheBoxFollows) {
  const Vec3 away{0, 0, -5};  // the runner stays out of it
  const std::vector<Vec3> before = positions();
  const platform::Bounds boxBefore = crowd->CurrentBounds();
  holdAt(away, 60);
  const std::vector<Vec3> idle = positions();
  for (std::size_t i = 0; i < idle.size(); ++i) {
    // (The agents settle onto the mesh surface, a little above the ground's plane.)
    EXPECT_LT(glm::distance(platform::Vec2(idle[i].x, idle[i].z), platform::Vec2(before[i].x, before[i].z)),
              0.01f)
        << "person " << i << " stood still";
    platform::Animator* a = crowd->Npcs()[i]->AnimController();
    EXPECT_TRUE(a->getBool("IdleStart"));
    EXPECT_EQ(a->currentState(), "IdleStart");
    EXPECT_FLOAT_EQ(a->getFloat("NormalizedSpeed"), 0);
  }
  EXPECT_NEAR(crowd->CurrentBounds().center.z, boxBefore.center.z, 0.01f);

  startGame();
  holdAt(away, 1);
  for (std::size_t i = 0; i < idle.size(); ++i) {
    game::CrowdNPC& npc = *crowd->Npcs()[i];
    EXPECT_FALSE(npc.AnimController()->getBool("IdleStart"));
    ASSERT_TRUE(npc.Agent()->hasDestination());
    const Vec3 goal = npc.Agent()->destination();
    EXPECT_NEAR(goal.x, idle[i].x, 0.3f) << "straight ahead, whichever way it faces";
    EXPECT_NEAR(goal.z, idle[i].z + npc.runDistance, 0.3f);
  }

  holdAt(away, 120);
  const std::vector<Vec3> walked = positions();
  float meanAdvance = 0;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    game::CrowdNPC& npc = *crowd->Npcs()[i];
    const float advance = walked[i].z - idle[i].z;
    meanAdvance += advance / static_cast<float>(walked.size());
    EXPECT_GT(advance, 0.6f * npc.Agent()->speed() * 2) << "person " << i << " walked on";
    EXPECT_NEAR(walked[i].x, idle[i].x, 0.6f) << "person " << i << " kept its line";
    EXPECT_NEAR(walked[i].y, idle[i].y, 0.05f) << "on the ground";
    EXPECT_TRUE(npc.Agent()->isOnNavMesh());
    EXPECT_GT(npc.AnimController()->getFloat("NormalizedSpeed"), 0.8f);
    EXPECT_EQ(npc.AnimController()->currentState(), "Locomotion");
  }
  EXPECT_NEAR(crowd->CurrentBounds().center.z - boxBefore.center.z, meanAdvance, 1.0f);
}

// The box is kept between asks while nobody moved; whatever moves a person (its own node, the
// container above all of them, two moves before the next ask, its end) is in the next box.
TEST_F(Crowds, TheBoxIsMeasuredAgainWhateverMovedAPerson) {
  auto boxNow = [&] {  // from the people's centres, as they stand
    platform::Bounds box;
    bool started = false;
    for (const auto& ref : crowd->Npcs()) {
      if (!ref) continue;
      const Vec3 p = ref->Body()->Center()->position();
      if (!started) box = {p, Vec3(0)};
      else box.encapsulate(p);
      started = true;
    }
    box.extents += crowd->boundsExpansion * 0.5f;
    box.center += crowd->boundsOffset;
    return box;
  };
  auto expectBox = [&](const char* after) {
    const platform::Bounds got = crowd->ComputeBounds(), want = boxNow();
    EXPECT_LT(glm::distance(got.center, want.center), 1e-5f) << after;
    EXPECT_LT(glm::distance(got.extents, want.extents), 1e-5f) << after;
  };
  holdAt({0, 0, -5}, 5);
  expectBox("standing");
  expectBox("asked again");
  platform::SceneNode& person = crowd->Npcs()[2]->node();
  person.setPosition(person.position() + Vec3(4, 0, 0));
  expectBox("a person's own node moved");
  platform::SceneNode& container = *crowd->crowdNPCContainer;
  container.setPosition(container.position() + Vec3(0, 0, 3));
  person.setPosition(person.position() + Vec3(-6, 0, 1));
  expectBox("the container moved, then a person");
  crowd->boundsExpansion = Vec3(3, 3, 3);
  expectBox("a wider expansion");
  engine().destroy(crowd->Npcs()[0]->node());
  step();
  expectBox("a person gone");
}

TEST_F(Crowds, ACharacterThatStopsFallsOutOfTheBackOfTheWalkingBox) {
  const Vec3 spot{0, 0, 31};  // inside crowd A only
  holdAt(spot, 2);
  ASSERT_TRUE(chara->Hidden());
  startGame();
  int frames = 0;
  while (chara->Hidden() && frames < 600) {
    holdAt(spot, 1);
    ++frames;
  }
  ASSERT_FALSE(chara->Hidden()) << "the crowd walked away";
  // Revealed in the frame the box's back edge passed it, not before.
  EXPECT_GT(crowd->CurrentBounds().min().z, spot.z);
  EXPECT_LT(crowd->CurrentBounds().min().z, spot.z + 0.2f);
}

// The box's back edge: the rearmost body centre, less half the expansion, moved by the offset.
struct EdgeCase {
  const char* name;
  Vec3 expansion, offset;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class CrowdEdges : public Crowds, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(CrowdEdges, TheBoxEndsHalfTheExpansionBehindTheLastPersonPlusTheOffset) {
  const EdgeCase& c = GetParam();
  crowd->boundsExpansion = c.expansion;
  crowd->boundsOffset = c.offset;
  float rearmost = 1e9f, y = 0;
  for (const auto& npc : crowd->Npcs()) {
    rearmost = std::min(rearmost, npc->Body()->Center()->position().z);
    y = npc->Body()->Center()->position().y;
  }
  const float edge = rearmost - c.expansion.z / 2 + c.offset.z;
  // The feet must lie within the box's height for any of this to hide.
  const float feet = y - c.expansion.y / 2 + c.offset.y + 0.05f;
  holdAt({0, feet, edge - 0.05f}, 2);
  EXPECT_FALSE(chara->Hidden());
  holdAt({0, feet, edge + 0.05f}, 1);
  EXPECT_TRUE(chara->Hidden());
  holdAt({0, feet - 0.1f, edge + 0.05f}, 1);
  EXPECT_FALSE(chara->Hidden()) << "below the box";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CrowdEdges,
    ::testing::Values(EdgeCase{"Prefab", {3, 4, 3}, {0, 0, 0}},
                      EdgeCase{"Wide", {6, 5, 6}, {0, 0, 0}},
                      EdgeCase{"ShiftedBack", {3, 4, 3}, {0, -0.5f, -2}},
                      EdgeCase{"ShiftedAhead", {3, 4, 3}, {0, 0, 1.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Crowds, AZoneWithoutExpansionAroundOnePersonHidesNobody) {
  crowd->boundsExpansion = Vec3(0);
  game::CrowdNPC& one = *crowd->Npcs().front();
  for (std::size_t i = 1; i < crowd->Npcs().size(); ++i) crowd->Npcs()[i]->node().setActive(false);
  // The zone keeps the people it found at start; a fresh zone on this crowd finds one.
  platform::SceneNode& zoneNode = engine().createNode("Zone");
  auto& zone = zoneNode.addComponent<game::CrowdTrigger>();
  zone.crowdNPCContainer = &crowd->node();
  zone.boundsExpansion = Vec3(0);
  crowd->setEnabled(false);
  const Vec3 centre = one.Body()->Center()->position();
  holdAt({centre.x, 0, centre.z}, 3);
  EXPECT_EQ(zone.Npcs().size(), 1u);
  EXPECT_FALSE(chara->Hidden()) << "the box is a point at the body's centre";
  EXPECT_TRUE(near(zone.CrowdColor(), one.Body()->Model()->ModelColor));
}

TEST_F(Crowds, ACrowdTakesItsFirstPersonsColourWhateverTheOthersWear) {
  // The mixed crowd's people each wear one of five looks.
  platform::SceneNode* mixed = engine().instantiate("prefabs/crowd_mixed.json", {0, 0, 60},
                                                    platform::identity());
  ASSERT_NE(mixed, nullptr);
  step();
  auto* zone = mixed->getComponent<game::CrowdTrigger>();
  ASSERT_EQ(zone->Npcs().size(), 8u);
  EXPECT_TRUE(near(zone->CrowdColor(), zone->Npcs().front()->Body()->Model()->ModelColor));
  holdAt({0, 0, 60}, 2);
  EXPECT_TRUE(chara->Hidden());
  EXPECT_TRUE(near(chara->HideColor(), zone->CrowdColor()));
}

// The whole fixture run: the runner collects the five treasures on its line, reaches crowd A and
// hides in it at its speed, and comes out in front when the crowd stops.
TEST_F(Crowds, TheRunnerCollectsTheTreasuresOnItsWayAndHidesInTheCrowdItReaches) {
  startGame();
  int frames = 0;
  while (!chara->Hidden() && frames < 600) {
    step();
    ++frames;
  }
  ASSERT_TRUE(chara->Hidden()) << "reached the crowd at z " << chara->Position().z;
  EXPECT_EQ(stack().Count(), 5);
  EXPECT_FLOAT_EQ(chara->Life(), 6);
  EXPECT_TRUE(animator().getBool("IsHolding"));
  EXPECT_FLOAT_EQ(run->currentSpeed, crowd->crowdSpeed);
  stepSeconds(3);
  EXPECT_TRUE(chara->Hidden()) << "it keeps pace with the crowd";
  EXPECT_FALSE(chara->IsDead);
}

}  // namespace
}  // namespace stealth
