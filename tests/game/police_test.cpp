// Slip Away tests. Police on the fixture level "Police": an officer beside the track at z = 40
// (detection 12, jump radius 5, leap axis (0, 0.4, 1), force 10), a treasure on the runner's way
// to it, and an officer with no leap direction at z = 150. The runner is held where a case wants
// it; a case hides it the way a crowd zone does, by flagging it before the frame.
#include "platform/nav/navigation.h"
#include "tests/game/stealth_level.h"
#include "tests/support/signal_recorder.h"

namespace stealth {
namespace {

using State = game::PoliceNPC::BehaviourState;

const char* name(State s) {
  switch (s) {
    case State::Void: return "Void";
    case State::Idle: return "Idle";
    case State::Chase: return "Chase";
    case State::Jump: return "Jump";
    case State::Alert: return "Alert";
  }
  return "?";
}

class Police : public StealthLevel {
 protected:
  void SetUp() override {
    StealthLevel::SetUp();
    load("Police");
    officer = find<game::PoliceNPC>("Officer");
    still = find<game::PoliceNPC>("Still");
    ASSERT_TRUE(officer && still);
  }
  Vec3 bodyOf(game::PoliceNPC& p) { return p.Body()->node().position(); }
  // Holds the runner `distance` units behind the officer (towards the runner's start), hidden or
  // not, for `frames` frames.
  void beat(game::PoliceNPC& p, float distance, bool hide, int frames) {
    for (int i = 0; i < frames; ++i) {
      const Vec3 at = bodyOf(p);
      place({at.x, 0, at.z - distance});
      if (hide) chara->FlagForHide(4, Rgba(0.2f, 0.8f, 0.3f));
      step();
    }
  }
  Vec3 velocityOf(game::PoliceNPC& p) { return p.Body()->Rb->velocity(); }
  bool leapt(game::PoliceNPC& p) { return !p.Agent()->enabled(); }
  float markerScale(game::PoliceNPC& p) { return p.alertFeedback->localScale().x; }

  game::PoliceNPC* officer = nullptr;
  game::PoliceNPC* still = nullptr;
};

// One beat of a case: where the runner is, whether a zone hides it, for how long, and the state
// the officer ends the beat in.
struct Beat {
  float distance;
  bool hidden;
  int frames;
  State expect;
};
struct ChaseCase {
  const char* name;
  std::vector<Beat> beats;
  bool leaps;  // the officer ends up having leapt (agent off, body flying)
};
void PrintTo(const ChaseCase& c, std::ostream* os) { *os << c.name; }

class PoliceChase : public Police, public ::testing::WithParamInterface<ChaseCase> {};

TEST_P(PoliceChase, FollowsTheStateTable) {
  const ChaseCase& c = GetParam();
  for (std::size_t i = 0; i < c.beats.size(); ++i) {
    const Beat& b = c.beats[i];
    beat(*officer, b.distance, b.hidden, b.frames);
    EXPECT_EQ(name(officer->CurrentState()), std::string(name(b.expect)))
        << "beat " << i << " (runner " << b.distance << " away" << (b.hidden ? ", hidden)" : ")");
  }
  EXPECT_EQ(leapt(*officer), c.leaps);
  if (c.leaps) {
    const Vec3 v = velocityOf(*officer);
    EXPECT_GT(glm::length(Vec3(v.x, 0, v.z)), 9.5f) << "a leap along the aim";
    EXPECT_GT(v.y, 2.5f) << "and up";
    EXPECT_FALSE(officer->Body()->Rb->isKinematic()) << "a real dynamic body";
  } else {
    EXPECT_TRUE(officer->Body()->Rb->isKinematic()) << "the agent still drives it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PoliceChase,
    ::testing::Values(
        ChaseCase{"BeyondDetectionStaysIdle", {{13, false, 20, State::Idle}}, false},
        ChaseCase{"WithinDetectionChases",
                  {{13, false, 2, State::Idle}, {10, false, 1, State::Chase}, {10, false, 20, State::Chase}},
                  false},
        ChaseCase{"HiddenIsNeverNoticed",
                  {{10, true, 20, State::Idle}, {3, true, 20, State::Idle}}, false},
        ChaseCase{"GivesUpTheFrameAfterTheHideAndNoticesTheFirstVisibleFrame",
                  {{10, false, 5, State::Chase},
                   {10, true, 1, State::Chase},   // hidden in this frame's late step
                   {10, true, 1, State::Idle},    // seen hidden: gives up
                   {10, true, 10, State::Idle},
                   {10, false, 1, State::Idle},   // revealed in this frame's late step
                   {10, false, 1, State::Chase}}, // seen visible again
                  false},
        ChaseCase{"GivesUpBeyondDetection",
                  {{10, false, 3, State::Chase}, {12.5f, false, 1, State::Idle}}, false},
        ChaseCase{"LeapsWithinTheJumpRadius",
                  {{10, false, 3, State::Chase}, {4, false, 1, State::Jump}},
                  true},
        ChaseCase{"ALeapInTheFrameOfHidingFliesButEndsIdle",
                  {{10, false, 3, State::Chase}, {8, true, 1, State::Chase}, {4, true, 1, State::Idle}},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Police, TheLeapAimsWhereTheCharacterIsAboutToBe) {
  beat(*officer, 10, false, 3);
  // The runner 4 units behind and 2 to the side of the officer, running +z at 6: the aim is 3
  // units ahead of it along z, so the officer leaps sideways rather than at the runner.
  const Vec3 at = bodyOf(*officer);
  place({at.x + 2, 0, at.z - 4});
  chara->SetVelocity({0, 0, 6});
  step();
  ASSERT_EQ(officer->CurrentState(), State::Jump);
  const Vec3 aim{at.x + 2, 0, at.z - 4 + 6 * officer->timePredict};
  const Vec3 flat = platform::normalizeSafe(Vec3(aim.x - at.x, 0, aim.z - at.z));
  EXPECT_NEAR(officer->JumpDirectionFlat().x, flat.x, 0.05f);
  EXPECT_NEAR(officer->JumpDirectionFlat().z, flat.z, 0.05f);
  const Vec3 v = velocityOf(*officer);
  const Vec3 expected = officer->jumpForce * (flat * officer->jumpAxis.z);
  EXPECT_NEAR(v.x, expected.x, 0.3f);
  EXPECT_NEAR(v.z, expected.z, 0.3f);
}

// A chase sets the officer's destination every frame; the path is planned as the chase begins
// and its end slid after the runner from then on, and the officer runs on it all the while.
TEST_F(Police, AChasingOfficerPlansOnceAndRunsAfterTheRunner) {
  auto& nav = engine().system<platform::NavigationSystem>();
  beat(*officer, 10, false, 3);
  ASSERT_EQ(officer->CurrentState(), State::Chase);
  const int planned = nav.replanCount();
  const Vec3 from = bodyOf(*officer);
  beat(*officer, 10, false, 60);  // the runner kept 10 ahead of him: it moves as he does
  EXPECT_EQ(officer->CurrentState(), State::Chase);
  EXPECT_EQ(nav.replanCount(), planned);
  EXPECT_GT(glm::distance(bodyOf(*officer), from), 4.0f) << "he ran after it";
  beat(*officer, 4, false, 1);
  EXPECT_EQ(officer->CurrentState(), State::Jump);
}

// The leap's sideways weight throws the officer to the right of his aim (a runner straight ahead
// along +z: to +x), beside the weight along the aim.
TEST_F(Police, TheSidewaysWeightThrowsTheLeapToTheRightOfTheAim) {
  officer->jumpAxis.x = 0.6f;
  beat(*officer, 10, false, 3);
  const Vec3 at = bodyOf(*officer);
  place({at.x, 0, at.z + 3});
  chara->SetVelocity({0, 0, 0});
  step();
  ASSERT_EQ(officer->CurrentState(), State::Jump);
  ASSERT_NEAR(officer->JumpDirectionFlat().z, 1.0f, 0.02f);
  const Vec3 v = velocityOf(*officer);
  EXPECT_NEAR(v.x, officer->jumpForce * 0.6f, 0.3f) << "to the right of the aim";
  EXPECT_NEAR(v.z, officer->jumpForce * officer->jumpAxis.z, 0.3f);
}

TEST_F(Police, ALeapWithoutAxisStopsTheOfficerWhichTurnsTowardsTheAimAndStays) {
  beat(*still, 10, false, 3);
  ASSERT_EQ(still->CurrentState(), State::Chase);
  // The runner off to the officer's side within the jump radius.
  const Vec3 at = bodyOf(*still);
  place({at.x + 4, 0, at.z - 1});
  step();
  ASSERT_EQ(still->CurrentState(), State::Jump);
  EXPECT_LT(glm::length(velocityOf(*still)), 0.5f) << "no velocity change";
  const Vec3 aim = still->JumpDirectionFlat();
  for (int i = 0; i < 60; ++i) {
    place({at.x + 4, 0, at.z - 1});
    step();
  }
  EXPECT_LT(glm::distance(platform::Vec2(bodyOf(*still).x, bodyOf(*still).z), platform::Vec2(at.x, at.z)),
            0.1f)
      << "it stays where it stopped";
  const Vec3 facing = still->Body()->node().forward();
  EXPECT_GT(glm::dot(platform::normalizeSafe(Vec3(facing.x, 0, facing.z)), aim), 0.99f)
      << "turned towards the aim";
  EXPECT_EQ(still->CurrentState(), State::Jump) << "and stays in the leap";
}

// Leapt in the frame of hiding: idle again with its agent off, it notices the character again
// and leaps again from where it stands, but never walks.
TEST_F(Police, ALeaptOfficerNoticesAgainAndLeapsAgainButNeverWalks) {
  beat(*officer, 10, false, 3);
  beat(*officer, 8, true, 1);
  beat(*officer, 4, true, 1);
  ASSERT_EQ(officer->CurrentState(), State::Idle);
  ASSERT_TRUE(leapt(*officer));
  // The runner hides far off while the officer lands.
  for (int i = 0; i < 120; ++i) {
    place({0, 0, 0});
    chara->FlagForHide(4, Rgba(0.2f, 0.8f, 0.3f));
    step();
  }
  const Vec3 landed = bodyOf(*officer);
  EXPECT_LT(glm::length(velocityOf(*officer)), 0.2f) << "landed and at rest";

  beat(*officer, 9, false, 2);
  EXPECT_EQ(officer->CurrentState(), State::Chase) << "noticed again";
  beat(*officer, 9, false, 60);
  EXPECT_EQ(officer->CurrentState(), State::Chase);
  EXPECT_FALSE(officer->Agent()->isActiveAndEnabled());
  EXPECT_LT(glm::distance(platform::Vec2(bodyOf(*officer).x, bodyOf(*officer).z),
                          platform::Vec2(landed.x, landed.z)),
            0.1f)
      << "a switched-off agent walks nowhere";
  beat(*officer, 4, false, 1);
  EXPECT_EQ(officer->CurrentState(), State::Jump);
  EXPECT_GT(glm::length(velocityOf(*officer)), 9.5f) << "a second leap from where it stood";
}

TEST_F(Police, TheMarkerPopsUpOnlyAsAChaseBegins) {
  beat(*officer, 13, false, 10);
  EXPECT_FLOAT_EQ(markerScale(*officer), 0) << "hidden at start";
  beat(*officer, 10, false, 18);  // 0.3 s into the chase
  EXPECT_NEAR(markerScale(*officer), 1, 0.01f) << "grown to its placed scale";
  beat(*officer, 10, false, 30);  // 0.8 s: it stayed and shrank
  EXPECT_NEAR(markerScale(*officer), 0, 0.01f);
  beat(*officer, 10, true, 30);  // idle
  EXPECT_NEAR(markerScale(*officer), 0, 0.01f) << "entering idle only shrinks it";
  beat(*officer, 10, false, 2);
  beat(*officer, 4, false, 1);  // leap 2 frames into a new chase
  beat(*officer, 4, false, 30);
  EXPECT_NEAR(markerScale(*officer), 0, 0.01f) << "entering the leap only shrinks it";
}

// Running down the track: the runner picks up the treasure, the officer notices, chases, leaps
// and hits once; the treasure flies off and the runner runs on.
TEST_F(Police, ALeapHitsTheRunningCharacterOnceAndThrowsOffItsTreasure) {
  testing_support::SignalRecorder<> hits(chara->OnHit);
  const auto thuds = platform::Audio::started("Hit");
  startGame();
  game::Treasure* treasure = find<game::Treasure>("Treasure");
  ASSERT_NE(treasure, nullptr);
  bool chased = false, jumped = false;
  for (int i = 0; i < 60 * 8 && !chara->IsDead; ++i) {
    step();
    chased = chased || officer->CurrentState() == State::Chase;
    jumped = jumped || officer->CurrentState() == State::Jump;
    if (i == 60 * 2) {
      EXPECT_EQ(stack().Count(), 1) << "picked up on the way";
    }
  }
  EXPECT_TRUE(chased);
  EXPECT_TRUE(jumped);
  EXPECT_EQ(hits.count(), 1u) << "one hit, however long the officer touched it";
  EXPECT_EQ(platform::Audio::started("Hit") - thuds, 1u) << "one hit sound";
  EXPECT_FALSE(chara->IsDead);
  EXPECT_TRUE(treasure->IsEjected());
  EXPECT_EQ(stack().Count(), 0);
  EXPECT_GT(chara->Position().z, 50.0f) << "it ran on past the officer at z = 40";
}

}  // namespace
}  // namespace stealth
