// Slip Away tests. The main character's hidden state on the fixture level: crowd A (green,
// speed 4.5) around z = 30 and crowd B (purple, speed 3) around z = 35, their boxes overlapping
// between z = 32 and 33; hiding and revealing in the frame the position crosses a box, one emoji
// and one haptic per hide, the first zone's colour and speed kept through an overlap; hits and
// their haptics; the death trigger's one hit per officer.
#include "game/death_collider.h"
#include "tests/game/stealth_level.h"
#include "tests/support/signal_recorder.h"

namespace stealth {
namespace {

using platform::HapticType;
using testing_support::SignalRecorder;

const Vec3 kOutside{0, 0, 20};
const Vec3 kInA{0, 0, 29};
const Vec3 kOverlap{0, 0, 32.5f};
const Vec3 kInB{0, 0, 36};

class Hiding : public StealthLevel {
 protected:
  void SetUp() override {
    StealthLevel::SetUp();
    load("Stealth");
    crowdA = find<game::CrowdTrigger>("CrowdA");
    crowdB = find<game::CrowdTrigger>("CrowdB");
    ASSERT_TRUE(crowdA && crowdB);
    holdAt(kOutside, 2);
    platform::Haptics::clearRecord();
  }
  game::CrowdTrigger* crowdA = nullptr;
  game::CrowdTrigger* crowdB = nullptr;
};

TEST_F(Hiding, HidesAndRevealsInTheFrameItsPositionCrossesTheBox) {
  const float edge = crowdA->CurrentBounds().min().z;  // the people stand still before the start
  SignalRecorder<> hidden(chara->OnHidden), revealed(chara->OnRevealed);
  holdAt({0, 0, edge - 0.05f}, 3);
  EXPECT_FALSE(chara->Hidden());

  holdAt({0, 0, edge + 0.05f}, 1);
  EXPECT_TRUE(chara->Hidden()) << "hidden in the very frame it stands inside";
  EXPECT_EQ(hidden.count(), 1u);

  holdAt({0, 0, edge - 0.05f}, 1);
  EXPECT_FALSE(chara->Hidden()) << "revealed in the first frame outside";
  EXPECT_EQ(revealed.count(), 1u);
}

TEST_F(Hiding, StandingInAZoneHidesOnceAndTakesTheCrowdsColourAndSpeed) {
  SignalRecorder<> hidden(chara->OnHidden), revealed(chara->OnRevealed);
  holdAt(kInA, 30);  // half an emoji's life
  EXPECT_EQ(emojisShown(), 1u) << "one emoji";
  holdAt(kInA, 90);
  EXPECT_EQ(hidden.count(), 1u);
  EXPECT_EQ(revealed.count(), 0u);
  EXPECT_EQ(haptics(), std::vector<HapticType>{HapticType::MediumImpact});
  EXPECT_FLOAT_EQ(run->currentSpeed, crowdA->crowdSpeed);

  // The whole look, outlines included, took the crowd's colour.
  const Rgba green = crowdA->CrowdColor();
  ASSERT_GT(chara->Look().parts().size(), 5u);
  for (const auto& part : chara->Look().parts()) {
    platform::Material& m = part.renderer->material();
    EXPECT_TRUE(near(m.mainColor(), green)) << part.renderer->node().path() << " " << str(m.mainColor());
    if (part.hasOutline) {
      EXPECT_TRUE(near(m.color("_OutlineColor"), green)) << part.renderer->node().path();
    }
  }

  // And each part goes back to its own colours.
  holdAt(kOutside, 40);
  EXPECT_EQ(revealed.count(), 1u);
  EXPECT_TRUE(near(bodyColor(), chara->BaseColor())) << str(bodyColor());
  EXPECT_TRUE(near(outlineColor(), chara->BaseOutlineColor())) << str(outlineColor());
  for (const auto& part : chara->Look().parts())
    EXPECT_TRUE(near(part.renderer->material().mainColor(), part.color)) << part.renderer->node().path();
}

TEST_F(Hiding, AFrameOutsideRevealsAndTheNextEntryHidesAgain) {
  SignalRecorder<> hidden(chara->OnHidden), revealed(chara->OnRevealed);
  holdAt(kInA, 40);
  holdAt(kOutside, 1);
  EXPECT_FALSE(chara->Hidden());
  EXPECT_GT(run->currentSpeed, crowdA->crowdSpeed - 0.01f);
  holdAt(kInA, 40);
  EXPECT_TRUE(chara->Hidden());
  EXPECT_EQ(hidden.count(), 2u);
  EXPECT_EQ(revealed.count(), 1u);
  EXPECT_EQ(haptics(), (std::vector<HapticType>{HapticType::MediumImpact, HapticType::MediumImpact,
                                                HapticType::MediumImpact}));
  EXPECT_FLOAT_EQ(run->currentSpeed, crowdA->crowdSpeed) << "the new hide matched the speed again";
  EXPECT_TRUE(near(bodyColor(), crowdA->CrowdColor())) << str(bodyColor());
}

struct OverlapCase {
  const char* name;
  Vec3 first, second;
  bool firstIsA;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class HidingOverlap : public Hiding, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(HidingOverlap, TheFirstZonesColourAndSpeedLastUntilAFrameOutsideAll) {
  const OverlapCase& c = GetParam();
  game::CrowdTrigger* first = c.firstIsA ? crowdA : crowdB;
  game::CrowdTrigger* second = c.firstIsA ? crowdB : crowdA;
  ASSERT_FALSE(near(first->CrowdColor(), second->CrowdColor()));
  SignalRecorder<> hidden(chara->OnHidden), revealed(chara->OnRevealed);

  holdAt(c.first, 40);
  holdAt(kOverlap, 5);
  holdAt(c.second, 40);
  EXPECT_TRUE(chara->Hidden());
  EXPECT_EQ(hidden.count(), 1u);
  EXPECT_EQ(revealed.count(), 0u);
  EXPECT_FLOAT_EQ(run->currentSpeed, first->crowdSpeed);
  EXPECT_TRUE(near(bodyColor(), first->CrowdColor())) << str(bodyColor());

  holdAt(kOutside, 1);
  holdAt(c.second, 40);
  EXPECT_EQ(hidden.count(), 2u);
  EXPECT_FLOAT_EQ(run->currentSpeed, second->crowdSpeed);
  EXPECT_TRUE(near(bodyColor(), second->CrowdColor())) << str(bodyColor());
}

INSTANTIATE_TEST_SUITE_P(Zones, HidingOverlap,
                         ::testing::Values(OverlapCase{"AThenB", kInA, kInB, true},
                                           OverlapCase{"BThenA", kInB, kInA, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hiding, NoNewEmojiWhileOneIsPlaying) {
  holdAt(kInA, 2);
  ASSERT_EQ(emojisShown(), 1u);
  // Flickering in and out within the emoji's life hides each time but shows no second one.
  for (int i = 0; i < 6; ++i) {
    holdAt(kOutside, 1);
    holdAt(kInA, 3);
    EXPECT_TRUE(chara->Hidden());
    EXPECT_EQ(emojisShown(), 1u) << "flicker " << i;
  }
  // Once it is over, the next hide shows one again.
  holdAt(kOutside, 90);
  ASSERT_FALSE(spy().isPlaying() || cool().isPlaying());
  holdAt(kInA, 2);
  EXPECT_EQ(emojisShown(), 1u);
  EXPECT_TRUE(spy().isPlaying() != cool().isPlaying());
}

TEST_F(Hiding, BothEmojisComeUpOverManyHides) {
  int spies = 0, cools = 0;
  for (int i = 0; i < 16; ++i) {
    holdAt(kInA, 2);
    spies += spy().isPlaying();
    cools += cool().isPlaying();
    holdAt(kOutside, 90);
  }
  EXPECT_EQ(spies + cools, 16);
  EXPECT_GT(spies, 0);
  EXPECT_GT(cools, 0);
}

TEST_F(Hiding, AKillingHitPlaysTheFailureBeforeTheLightImpactAndStopsTheBody) {
  ASSERT_FLOAT_EQ(chara->Life(), 1);
  chara->SetVelocity({0, 0, 6});
  SignalRecorder<> hits(chara->OnHit);
  chara->Hit(1);
  EXPECT_TRUE(chara->IsDead);
  EXPECT_EQ(hits.count(), 0u);
  EXPECT_EQ(haptics(), (std::vector<HapticType>{HapticType::Failure, HapticType::LightImpact}));
  EXPECT_EQ(chara->Velocity(), Vec3(0));

  // A dead character hit again only feels the hit.
  platform::Haptics::clearRecord();
  chara->Hit(1);
  EXPECT_EQ(haptics(), std::vector<HapticType>{HapticType::LightImpact});
  EXPECT_EQ(chara->HitCount(), 2);
}

TEST_F(Hiding, DeathDoesNotChangeTheHiddenState) {
  holdAt(kInA, 5);
  chara->Die();
  holdAt(kInA, 5);
  EXPECT_TRUE(chara->Hidden());
}

// The fixture's officer, switched off and moved by hand: its collider in and out of the death
// trigger twice: one hit, and the marker goes. A marker whose once-only flag is already set
// never hits.
TEST_F(Hiding, AnOfficerEnteringTheDeathTriggerTwiceHitsOnce) {
  game::PoliceNPC* officer = find<game::PoliceNPC>("Officer");
  ASSERT_NE(officer, nullptr);
  officer->setEnabled(false);
  officer->Agent()->setEnabled(false);
  platform::RigidBody* body = officer->Body()->Rb;
  body->setUseGravity(false);
  ASSERT_NE(officer->Body()->node().getComponent<game::NPCCollisionHandler>(), nullptr);

  // One treasure first, so the hit is survived.
  holdAt({0, 0, 8}, 3);
  ASSERT_EQ(stack().Count(), 1);
  ASSERT_FLOAT_EQ(chara->Life(), 2);
  SignalRecorder<> hits(chara->OnHit);
  const auto thuds = platform::Audio::started("Hit");

  const Vec3 home = chara->Position();
  auto officerAt = [&](const Vec3& at, int frames) {
    for (int i = 0; i < frames; ++i) {
      place(home);
      body->setPosition(at);
      body->setVelocity(Vec3(0));
      step();
    }
  };
  officerAt(home + Vec3(3, 0, 0), 3);
  EXPECT_EQ(hits.count(), 0u) << "outside the trigger";
  officerAt(home + Vec3(0.5f, 0, 0), 3);
  officerAt(home + Vec3(3, 0, 0), 3);
  officerAt(home + Vec3(0.5f, 0, 0), 3);

  EXPECT_EQ(hits.count(), 1u);
  EXPECT_FLOAT_EQ(chara->Life(), 1);
  EXPECT_EQ(platform::Audio::started("Hit") - thuds, 1u) << "one hit sound";
  EXPECT_EQ(officer->Body()->node().getComponent<game::NPCCollisionHandler>(), nullptr)
      << "the marker is gone for good";
  EXPECT_EQ(stack().Count(), 0) << "the hit cost the treasure";

  // A marker that says it has collided already (as a scene file may set it) never hits.
  auto& spent = officer->Body()->node().addComponent<game::NPCCollisionHandler>();
  spent.hasCollided = true;
  officerAt(home + Vec3(3, 0, 0), 3);
  officerAt(home + Vec3(0.5f, 0, 0), 3);
  EXPECT_EQ(hits.count(), 1u);
  EXPECT_FLOAT_EQ(chara->Life(), 1);
  EXPECT_EQ(officer->Body()->node().getComponent<game::NPCCollisionHandler>(), &spent) << "and stays";
}

}  // namespace
}  // namespace stealth
