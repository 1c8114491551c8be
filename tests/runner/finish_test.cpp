// Slip Away tests. The end sequence on the real runner at the real finish of a level: the slide
// along the finish's forward at the arrival speed, the treasures cashed once, the views, the
// wink, level complete 3 s after the crossing; a crossing in the air, a face left out, a finish
// turned on its spot, and a runner on a layer the finish does not take.
#include "runner/end_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/treasure.h"
#include "kit/effects/pools.h"
#include "kit/finish/finish_line.h"
#include "platform/core/time.h"
#include "platform/fx/camera.h"
#include "runner/track_ground.h"
#include "tests/runner/level_run.h"

namespace {

using platform::Vec3;
using testing_support::kFrame;

// Plays level 1 up to its finish and follows the end sequence frame by frame. The set-up brings
// the runner to speed and looks up the finish, the sequence and the game manager; a test then
// moves the runner close to the gate, steps until the sequence starts and measures later events
// from that crossing time. Moving the runner leaves its velocity alone, so it arrives as if it had
// run the whole track. Anything that changes the finish's direction has to come before the runner
// is placed, because the placing reads that direction.
class AtTheFinish : public ::testing::Test {
 protected:
  void SetUp() override {
    run.emplace(1);
    run->start();
    for (int i = 0; i < 60 * 3; ++i) run->frame();  // up to full speed
    finish = kit::FinishLine::Instance();
    sequence = run->engine().findFirst<runner::CharacterEndSequence>();
    // A fatal failure during set-up keeps the test body from running, so the tests use these
    // pointers without checking them again.
    ASSERT_TRUE(finish && sequence && run->runner());
    gm = runner::GameManager::Instance();
    ASSERT_TRUE(gm);
  }

  // Puts the runner `before` units short of the finish on its line, `height` over the ground,
  // keeping its speed.
  void placeBeforeFinish(float before, float height = 0) {
    const Vec3 forward = finish->node().forward();
    // The gate's x and z come from the end trigger, but the height comes from the finish node,
    // with 0.05 added to set the runner just above it.
    const Vec3 gate = finish->endTrigger->node().position();
    run->runner()->SetPosition(Vec3(gate.x, finish->node().position().y + 0.05f + height, gate.z) -
                               forward * before);
  }

  // Frames until the end sequence starts (at most `seconds`); the time of the frame it started in.
  std::optional<float> runToCrossing(float seconds = 3) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      // Read before the frame advances the clock, so the frame that starts the sequence is stamped
      // t + kFrame.
      const float t = platform::Time::time();
      run->frame();
      if (sequence->IsAbilityStarted()) return t + kFrame;
    }
    // Time ran out without a crossing, which is the result the layer test wants.
    return std::nullopt;
  }

  // Horizontal speed only, so falling does not count.
  float speedOf(const Vec3& v) const { return std::hypot(v.x, v.z); }
  bool liveIs(const char* camera) {
    // Any brain showing the named camera is enough; a brain may have no live camera yet.
    for (auto* brain : run->engine().findAll<platform::CameraBrain>())
      if (brain->liveCamera() && brain->liveCamera()->node().name() == camera) return true;
    return false;
  }

  // Optional because the run is built in SetUp, once per test. The pointers below are borrowed
  // from it and mean nothing without it.
  std::optional<level_run::LevelRun> run;
  kit::FinishLine* finish = nullptr;
  runner::CharacterEndSequence* sequence = nullptr;
  runner::GameManager* gm = nullptr;
};

TEST_F(AtTheFinish, TheRunnerSlidesStraightOnAtItsSpeedAndTheLevelIsCompleteThreeSecondsLater) {
  // Two treasures taken on the way.
  auto treasures = run->engine().findAll<game::Treasure>();
  ASSERT_GE(treasures.size(), 2u);
  // Handed straight to the manager, with no need to steer through them. They are worth nothing
  // until the crossing, where 2 * 50 makes the 100 checked below.
  for (int i = 0; i < 2; ++i) game::TreasureManager::Instance()->AddTreasure(*treasures[i]);
  placeBeforeFinish(4);
  // Taken before the crossing, while the runner still moves by itself, to compare with the speed
  // the slide takes over.
  const float arrival = speedOf(run->runner()->Velocity());
  ASSERT_GT(arrival, 7);
  const std::optional<float> crossed = runToCrossing();
  ASSERT_TRUE(crossed);
  EXPECT_EQ(gm->score, 100) << "50 a treasure";
  EXPECT_TRUE(sequence->hasStartSliding) << "crossed on the ground: the slide starts at once";
  EXPECT_NEAR(sequence->CharacterSpeed(), arrival, 0.5f);
  EXPECT_TRUE(finish->playerIsSliding);
  EXPECT_EQ(run->runner()->AnimController()->getBool("Slide"), true);

  // A second entry (back before the gate and through it again) changes nothing.
  placeBeforeFinish(2);
  // Half a second at about 7 units/s covers some 3.5 units, enough to pass the gate again from 2
  // units back.
  for (int i = 0; i < 30; ++i) run->frame();
  EXPECT_EQ(gm->score, 100);

  const Vec3 forward = finish->node().forward();
  bool completeEarly = false;
  std::optional<float> completedAt;
  bool slideView = false, endView = false;
  // Runs a second past the expected completion, so a late one is recorded and fails on its time,
  // not as absent.
  while (platform::Time::time() < *crossed + 4) {
    run->frame();
    if (sequence->IsAbilityStarted()) {
      const Vec3 v = run->runner()->Velocity();
      EXPECT_NEAR(speedOf(v), sequence->CharacterSpeed(), 0.05f);
      // A dot product above 0.999 keeps the direction within about 2.6 degrees of the finish's
      // forward.
      EXPECT_GT(glm::dot(platform::normalizeSafe(Vec3(v.x, 0, v.z)), forward), 0.999f);
      // Each view is live for only part of the sequence, so the flags remember that it was seen at
      // some point.
      slideView = slideView || liveIs("Slide");
    }
    endView = endView || liveIs("End");
    // Keeps the first frame with the outcome; later frames must not overwrite it.
    if (gm->Outcome() == kit::LevelOutcome::Completed && !completedAt) completedAt = platform::Time::time();
    completeEarly = completeEarly || (completedAt && *completedAt < *crossed + 3 - 1e-4f);
  }
  ASSERT_TRUE(completedAt);
  EXPECT_FALSE(completeEarly);
  EXPECT_NEAR(*completedAt - *crossed, 3, kFrame + 1e-4f);
  EXPECT_TRUE(slideView && endView);
  EXPECT_FALSE(sequence->IsAbilityStarted());
  // Completing the level must not cash the treasures again.
  EXPECT_EQ(gm->score, 100);
}

// The land closes the valley past the track's end. Through the whole slide the view's upper
// part looks out over open land (to the sky over the track), not into that hill: a ray along
// the top of the picture stays above the drawn land for a long way.
TEST_F(AtTheFinish, TheSlideIsWatchedAgainstOpenSkyNotTheHillPastTheEnd) {
  placeBeforeFinish(4);
  ASSERT_TRUE(runToCrossing());
  runner::TerrainGrid land;
  for (auto* ground : run->engine().findAll<runner::TrackGround>())
    if (ground->terrain) land = ground->Terrain();
  ASSERT_FALSE(land.empty());
  constexpr float kOpen = 150;  // [Units: wu]
  int looked = 0;
  while (sequence->IsAbilityStarted()) {
    run->frame();
    platform::CameraBrain* brain = run->engine().findFirst<platform::CameraBrain>();
    if (!liveIs("Slide") || brain->isBlending()) continue;
    const platform::CameraPose& pose = brain->pose();
    const float up = glm::radians(pose.fieldOfView * 0.4f);
    const Vec3 ray = pose.rotation * Vec3(0, std::sin(up), std::cos(up));
    float meets = 0;
    for (float d = 1; d <= kOpen && meets == 0; d += 0.5f) {
      const Vec3 p = pose.position + ray * d;
      if (p.y < land.heightAt(p.x, p.z)) meets = d;
    }
    EXPECT_EQ(meets, 0) << "at " << platform::Time::time() << " s the view's top meets the land "
                        << meets << " wu away";
    ++looked;
  }
  EXPECT_GT(looked, 60) << "the slide view was live for less than a second of the slide";
}

TEST_F(AtTheFinish, ACrossingInTheAirFallsFirstAndSlidesFromTheGround) {
  placeBeforeFinish(1, 2.5f);  // up just before the gate: most of the fall comes after it
  const std::optional<float> crossed = runToCrossing();
  ASSERT_TRUE(crossed);
  EXPECT_FALSE(sequence->hasStartSliding);
  EXPECT_FALSE(finish->playerIsSliding) << "no confetti in the air";
  EXPECT_EQ(finish->mainChara.get(), nullptr);
  const float yAtCrossing = run->runner()->Position().y;
  const float sinking = -run->runner()->Velocity().y;  // [Units: wu/s] downwards, at the crossing
  const float ground = finish->node().position().y;
  std::optional<float> landed;
  float yAtLanding = 0;
  std::optional<float> completedAt;
  while (platform::Time::time() < *crossed + 3.5f) {
    run->frame();
    if (!landed && sequence->hasStartSliding) {
      landed = platform::Time::time();
      yAtLanding = run->runner()->Position().y;
      EXPECT_TRUE(finish->playerIsSliding);
    }
    if (!landed) {
      EXPECT_FALSE(finish->playerIsSliding);
    }
    if (gm->Outcome() == kit::LevelOutcome::Completed && !completedAt) completedAt = platform::Time::time();
  }
  ASSERT_TRUE(landed);
  // The air's gravity (10 units a second each second) takes it down the rest of the way, from
  // the speed it was sinking at: the slide starts on the ground, as it lands.
  constexpr float kAirGravity = 10;
  const float drop = yAtCrossing - ground;
  ASSERT_GT(drop, 1.5f) << "still well up at the crossing";
  const float fall = (-sinking + std::sqrt(sinking * sinking + 2 * kAirGravity * drop)) / kAirGravity;
  EXPECT_NEAR(*landed - *crossed, fall, 2 * kFrame) << "a fall of " << drop << " from " << sinking << " a second";
  EXPECT_NEAR(yAtLanding, ground, 0.25f);
  ASSERT_TRUE(completedAt);
  EXPECT_NEAR(*completedAt - *crossed, 3, kFrame + 1e-4f) << "counted from the crossing, not the landing";
}

TEST_F(AtTheFinish, ARotatedFinishTurnsTheSlideAndARunnerWithoutAFaceEndsWithoutAWink) {
  // Multiplied on the right, so the 35 degrees turn the finish about its own up axis, on its spot.
  finish->node().setRotation(finish->node().rotation() * platform::fromEuler({0, 35, 0}));
  for (auto* face : run->engine().findAll<runner::CharacterFaces>())
    if (face->Owner() == run->runner()) platform::Component::destroy(*face);
  run->frame();
  // The sequence keeps its own reference to the face, so that is cleared as well as destroying the
  // component.
  sequence->facesAbility.reset();
  placeBeforeFinish(3);
  ASSERT_TRUE(runToCrossing());
  const Vec3 forward = finish->node().forward();
  for (int i = 0; i < 30; ++i) run->frame();
  const Vec3 v = run->runner()->Velocity();
  EXPECT_GT(glm::dot(platform::normalizeSafe(Vec3(v.x, 0, v.z)), forward), 0.999f);
  const Vec3 facing = run->runner()->Body()->Rotation() * platform::axis::forward;
  EXPECT_GT(glm::dot(facing, forward), 0.999f) << "the body is turned at once";
  // Capturing starts here, so only errors from the rest of the slide and its end count, including
  // the moment the wink would come.
  testing_support::LogCapture log;
  for (int i = 0; i < 60 * 4; ++i) run->frame();
  EXPECT_FALSE(sequence->IsAbilityStarted());
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(AtTheFinish, TheWornFaceWinksAtTheEndOfTheSlide) {
  runner::CharacterFaces* face = sequence->facesAbility.get();
  ASSERT_TRUE(face) << "the worn look's face is found";
  ASSERT_TRUE(face->node().activeInHierarchy());
  // A blink writes the same eye texture and its end can cut a wink short, so regular blinks are
  // kept out.
  face->enableBlink = false;
  placeBeforeFinish(3);
  ASSERT_TRUE(runToCrossing());
  bool winked = false;
  for (int i = 0; i < 60 * 5 && !winked; ++i) {
    run->frame();
    winked = face->mrFaces->sharedMaterial()->texture(runner::CharacterFaces::kEyeProperty) ==
             face->eye_wink.name;
  }
  EXPECT_TRUE(winked);
}

TEST_F(AtTheFinish, ARunnerCaughtOnTheSlideHasLostAndTheCompletionAfterTheSlideIsIgnored) {
  placeBeforeFinish(3);
  ASSERT_TRUE(runToCrossing());
  // Half a second in: the slide is under way and the completion, due 3 s after the crossing, is
  // still to come.
  for (int i = 0; i < 30; ++i) run->frame();
  run->runner()->Die();
  testing_support::LogCapture log;
  // Four more seconds carry the run past that completion, which must not replace the failure.
  for (int i = 0; i < 60 * 4; ++i) run->frame();
  EXPECT_EQ(gm->Outcome(), kit::LevelOutcome::Failed);
  EXPECT_TRUE(log.contains("its completion is ignored"));
  EXPECT_EQ(kit::SaveManager::currentSave.level, 1) << "no level is won";
}

TEST_F(AtTheFinish, ARunnerOnALayerTheFinishDoesNotTakeRunsThrough) {
  run->runner()->Body()->node().setLayer(0);
  placeBeforeFinish(3);
  // 3 units take under half a second at running speed, so 1.5 s without a start means the runner
  // went through unnoticed.
  EXPECT_FALSE(runToCrossing(1.5f));
  EXPECT_FALSE(finish->playerIsSliding);
  EXPECT_EQ(gm->Outcome(), kit::LevelOutcome::Running);
}

}  // namespace
