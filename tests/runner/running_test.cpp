// Slip Away tests. A runner on a straight track: the character's life, the ground test, the
// clamped velocity, the running ability's speeds and fall, the start sequence, the level's
// reaction to a death.
#include <gtest/gtest.h>

#include "app/components.h"
#include "game/main_character.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_death.h"
#include "kit/characters/character_model.h"
#include "platform/physics/rigid_body.h"
#include "kit/core/save_manager.h"
#include "platform/core/time.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "platform/physics/collider.h"
#include "runner/game_manager.h"
#include "runner/level_manager.h"
#include "runner/locomotion.h"
#include "runner/sequence_start.h"
#include "runner/spline_follower.h"
#include "runner/ui_manager.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "platform/render/components.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec3;

class Running : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
    ASSERT_FALSE(engine().scenes().loadNow("Run", platform::LoadMode::Single));
    chara = game::MainCharacter::Instance();
    ASSERT_NE(chara, nullptr);
    body = chara->Body();
    follower = chara->node().getComponentInChildren<runner::CharacterSplineFollower>();
    run = chara->node().getComponentInChildren<runner::CharacterLocomotion>();
    ASSERT_TRUE(body && follower && run);
  }
  void TearDown() override {
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override { app::registerGameComponents(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  platform::Animator& animator() { return *chara->AnimController(); }

  testing_support::TempFolder data;
  game::MainCharacter* chara = nullptr;
  kit::CharacterBody* body = nullptr;
  runner::CharacterSplineFollower* follower = nullptr;
  runner::CharacterLocomotion* run = nullptr;
};

TEST_F(Running, HitsAndDeathsRaiseTheirSignalsOnceInOrder) {
  step();
  std::vector<std::string> order;
  auto any = kit::CharacterBase::OnDeath.subscribe([&](kit::CharacterBase& c) {
    order.push_back(std::string("OnDeath dead=") + (c.IsDead ? "yes" : "no"));
  });
  chara->OnDeathInstance.subscribe([&] { order.push_back("OnDeathInstance"); });
  chara->OnHit.subscribe([&] { order.push_back("OnHit"); });
  run->OnAbilityEnded.subscribe([&] { order.push_back("run stopped"); });
  chara->Hit(0);  // life 3: a harmless hit still counts
  chara->Hit(1);
  chara->Hit(1);
  chara->Hit(1);  // the third of life 3 kills, without OnHit
  chara->Die();
  kit::CharacterBase::OnDeath.unsubscribe(any);
  EXPECT_EQ(order, (std::vector<std::string>{"OnHit", "OnHit", "OnHit", "OnDeath dead=no",
                                             "OnDeathInstance", "run stopped"}));
  EXPECT_TRUE(chara->IsDead);
  EXPECT_FALSE(run->IsAbilityStarted());
}

TEST_F(Running, AHitOnALifeOfOneKillsAtOnce) {
  step();
  chara->_totalLife = 1;
  chara->Hit(0);  // still 3 from the start step
  int hits = 0;
  chara->OnHit.subscribe([&] { ++hits; });
  chara->Hit(3);
  EXPECT_TRUE(chara->IsDead);
  EXPECT_EQ(hits, 0);
  chara->Hit(-5);  // a dead character whose life is above zero again still reports the hit
  EXPECT_EQ(hits, 1);
}

TEST_F(Running, TheGroundTestWithAndWithoutSideRays) {
  step();
  auto place = [&](Vec3 p) {
    body->Rb->setPosition(p);
    body->node().setPosition(p);
  };
  platform::RayHit hit;
  struct Case {
    const char* what;
    Vec3 where;
    bool sides;
    bool grounded;
  } cases[] = {
      {"standing on the track", {0, 0, 50}, false, true},
      {"0.05 above it", {0, 0.05f, 50}, false, true},
      {"0.2 above it: in the air", {0, 0.2f, 50}, false, false},
      {"centre just past the edge", {4.7f, 0, 50}, false, false},
      {"...but a side ray finds the edge", {4.7f, 0, 50}, true, true},
      {"well past the edge, side rays too", {6.0f, 0, 50}, true, false},
  };
  for (const Case& c : cases) {
    place(c.where);
    body->groundCheckMultipleCheck = c.sides;
    const bool grounded = body->GroundCheck(body->groundCheckDistance, hit);
    EXPECT_EQ(grounded, c.grounded) << c.what;
    EXPECT_EQ(static_cast<bool>(hit), c.grounded) << c.what;
    if (c.sides && c.grounded) {
      EXPECT_NEAR(hit.point.x, c.where.x - 0.5f, 1e-3f) << "the left ray decided";
    }
  }
}

TEST_F(Running, TheClampedVelocityKeepsTheStrip) {
  step();
  // A straight track along +z: the centre line is x = 0.
  struct Case {
    float lateral;
    float rightSpeed;
    float expectedRatio;
  } cases[] = {
      {0, 0, 0},          // on the line: straight along the track
      {0, 5, 3.75f},      // exactly on the line counts as the right side
      {3.75f, 1, 0},      // at the right edge steering right: straight ahead
      {3.75f, -1, -1},    // steering back in is never limited
      {4, 0, -0.25f},     // beyond the edge: drifts back by the excess
      {-3.75f, -1, 0},    // the left edge
      {-4, 0, 0.25f},
  };
  for (const Case& c : cases) {
    body->Rb->setPosition({c.lateral, 0, 30});
    follower->SplineCenter = {0, 0, 30};
    const Vec3 v = follower->GetSplineClampedVelocity(8, c.rightSpeed);
    EXPECT_NEAR(glm::length(v), 8, 1e-4f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    EXPECT_NEAR(v.x / v.z, c.expectedRatio, 1e-4f)
        << "lateral " << c.lateral << " steering " << c.rightSpeed;
  }
}

TEST_F(Running, TheStartAcceleratesOverTwoSecondsThenHoldsFullSpeed) {
  step();  // the game starts at once without a start screen: the run begins
  ASSERT_TRUE(run->IsAbilityStarted());
  stepSeconds(1.0f);
  EXPECT_NEAR(run->currentSpeed, 8 * (1 - 0.25f), 0.3f);  // out-quad half way: 3/4 of the speed
  EXPECT_NEAR(animator().getFloat("NormalizedSpeed"), run->currentSpeed / 8, 0.05f);
  EXPECT_FALSE(animator().getBool("IdleStart"));
  stepSeconds(1.1f);
  EXPECT_FLOAT_EQ(run->currentSpeed, 8);
  const float z0 = chara->Position().z;
  stepSeconds(1.0f);
  EXPECT_NEAR(chara->Position().z - z0, 8, 0.3f);
  EXPECT_NEAR(chara->Position().x, 0, 0.05f);  // nobody steers: straight down the track
  EXPECT_TRUE(body->IsGrounded);
}

TEST_F(Running, MatchingAndResumingSpeeds) {
  step();
  stepSeconds(0.5f);
  run->MatchSpeed(2);  // during the start: the acceleration takes over again
  step();
  EXPECT_GT(run->currentSpeed, 2);
  stepSeconds(2.0f);
  ASSERT_FLOAT_EQ(run->currentSpeed, 8);
  run->MatchSpeed(4);
  run->ResumeNormalSpeed();  // 2 s x 4 / 8 = 1 s back to full speed
  stepSeconds(0.5f);
  EXPECT_GT(run->currentSpeed, 4);
  EXPECT_LT(run->currentSpeed, 8);
  run->MatchSpeed(3);  // completes the resume first, then holds the crowd's speed
  EXPECT_FLOAT_EQ(run->currentSpeed, 3);
  stepSeconds(1.0f);
  EXPECT_FLOAT_EQ(run->currentSpeed, 3);
  run->MatchSpeed(0);
  run->ResumeNormalSpeed();  // from standstill the resume takes no time
  step();
  EXPECT_FLOAT_EQ(run->currentSpeed, 8);
  run->ResumeNormalSpeed();  // at full speed: nothing to see
  stepSeconds(0.5f);
  EXPECT_FLOAT_EQ(run->currentSpeed, 8);
}

TEST_F(Running, WalkingOffAnEdgeFallsWithAirGravity) {
  step();
  stepSeconds(2.5f);
  // Put the runner near the end of the track, before a 3-unit drop.
  const Vec3 start{0, 0, 198};
  body->Rb->setPosition(start);
  bool sawAir = false;
  float fallSpeed = 0;
  for (int i = 0; i < 120 && !sawAir; ++i) {
    step();
    sawAir = !body->IsGrounded;
  }
  ASSERT_TRUE(sawAir);
  EXPECT_FALSE(animator().getBool("IsGrounded"));
  const float v0 = run->velocityV.y;
  stepSeconds(0.3f);
  if (!body->IsGrounded) {
    fallSpeed = v0 - run->velocityV.y;
    EXPECT_NEAR(fallSpeed, 10 * 0.3f, 0.25f);  // 10 units per second each second
  }
  stepSeconds(2.0f);
  EXPECT_TRUE(body->IsGrounded);  // landed on the lower ground
  EXPECT_FLOAT_EQ(run->velocityV.y, -2);
  EXPECT_NEAR(chara->Position().y, -3, 0.2f);
}

TEST_F(Running, TheStartSequenceSwitchesToTheRunningView) {
  platform::SceneNode* start = engine().scenes().loaded(0)->find("Cameras/Start");
  platform::SceneNode* main = engine().scenes().loaded(0)->find("Cameras/Main");
  auto* sequence = engine().findFirst<runner::SequenceStart>();
  ASSERT_NE(sequence, nullptr);
  EXPECT_FALSE(run->IsAbilityStarted());
  step();  // no start screen: the game starts in the first frame
  EXPECT_FALSE(start->activeSelf());
  EXPECT_TRUE(main->activeSelf());
  EXPECT_TRUE(run->IsAbilityStarted());
  EXPECT_FALSE(sequence->IsSequenceStarted());
}

// The same drag, fed through the real touch path at 30, 60 and 120 frames a second, moves the
// runner as far sideways: each frame's drag is spent once, by the physics steps that follow it.
TEST_F(Running, TheSidewaysTravelFollowsTheFingerAtAnyFrameRate) {
  step();
  stepSeconds(2.5f);  // full speed, on the centre line
  ASSERT_FLOAT_EQ(run->currentSpeed, 8);
  struct Rate {
    float frame;
    float travel = 0;
  } rates[] = {{1.0f / 30}, {1.0f / 60}, {1.0f / 120}};
  const float dragPx = 60, dragSeconds = 0.4f;
  for (Rate& r : rates) {
    body->Rb->setPosition({0, 0, 30});
    body->Rb->setVelocity({0, 0, 8});
    step(3);  // settle on the line with no touch
    const float x0 = chara->Position().x;
    testing_support::FrameStepper frames(engine(), r.frame);
    input().touchDown(0, {270, 300});
    frames.frames(1);
    const int moves = static_cast<int>(std::lround(dragSeconds / r.frame));
    for (int i = 1; i <= moves; ++i) {
      input().touchMove(0, {270 + dragPx * static_cast<float>(i) / moves, 300});
      frames.frames(1);
    }
    input().touchUp(0, {270 + dragPx, 300});
    frames.seconds(0.8f);  // whatever is left of the drag is run, then straight on
    r.travel = chara->Position().x - x0;
  }
  // 60 px at sensitivity 3 and full speed: 8 x 10 x 60 x 0.03 / 60 = 2.4 units.
  EXPECT_NEAR(rates[1].travel, 2.4f, 0.12f);
  for (const Rate& r : rates)
    EXPECT_NEAR(r.travel / rates[1].travel, 1.0f, 0.05f) << "at " << 1 / r.frame << " fps";
}

// Without a start screen the start sequence sets the runner going in whichever start step comes
// first; the runner must leave its idle pose either way.
TEST_F(Running, TheRunAtOnceStartDoesNotDependOnStartOrder) {
  for (const char* scene : {"Run", "RunSequenceFirst"}) {
    ASSERT_FALSE(engine().scenes().loadNow(scene, platform::LoadMode::Single));
    chara = game::MainCharacter::Instance();
    ASSERT_NE(chara, nullptr);
    run = chara->node().getComponentInChildren<runner::CharacterLocomotion>();
    step();
    ASSERT_TRUE(run->IsAbilityStarted()) << scene;
    ASSERT_NE(chara->AnimController(), nullptr) << scene;
    EXPECT_FALSE(animator().getBool("IdleStart")) << scene;
    stepSeconds(0.5f);
    EXPECT_EQ(animator().currentState(), "Locomotion") << scene;
  }
}

TEST_F(Running, ADeathFailsTheLevelOnceAfterTheDelay) {
  step();
  // The death comes in a physics step, as a fall or a hit does; the failure follows 1 s of game
  // time later to the frame: 60 frames at 1/60 s.
  long diedAt = -1;
  chara->OnDeathInstance.subscribe([&] { diedAt = platform::Time::frameCount(); });
  body->Rb->setPosition({0, -20, 30});  // below the death height
  for (int i = 0; i < 10 && diedAt < 0; ++i) step();
  ASSERT_GE(diedAt, 0);
  chara->IsDead = false;
  chara->Die();  // a second death signal schedules nothing more
  auto* gm = runner::GameManager::Instance();
  while (platform::Time::frameCount() < diedAt + 59) {
    step();
    ASSERT_EQ(gm->Outcome(), kit::LevelOutcome::Running) << "frame " << platform::Time::frameCount() - diedAt;
  }
  step();
  EXPECT_EQ(gm->Outcome(), kit::LevelOutcome::Failed);
  stepSeconds(2.0f);
  std::string lines;
  auto file = platform::readFile(data.path() / "analytics.jsonl");
  lines.assign(file.bytes.begin(), file.bytes.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

}  // namespace

namespace {

class Dying : public Running {
 protected:
  kit::CharacterModel& model() { return *body->Model(); }
  std::vector<platform::RigidBody*> bones() {
    return model().node().getComponentsInChildren<platform::RigidBody>();
  }
};

TEST_F(Dying, AFallBelowTheDeathHeightKillsOnceAndOnlyBelowIt) {
  step();
  int deaths = 0;
  chara->OnDeathInstance.subscribe([&] { ++deaths; });
  struct Case {
    float y;
    int deaths;  // after several frames down there
  } cases[] = {{-5.0f, 0}, {-5.5f, 1}, {-9.0f, 1}};
  for (const Case& c : cases) {
    run->StopAbility();
    body->Rb->setUseGravity(false);
    body->Rb->setVelocity({0, 0, 0});
    body->Rb->setPosition({0, c.y, 0});
    step(5);
    EXPECT_EQ(deaths, c.deaths) << "at y " << c.y;
    EXPECT_EQ(chara->IsDead, c.deaths > 0) << "at y " << c.y;
  }
}

TEST_F(Dying, DeathTurnsTheRagdollLiveWithTheRunningVelocity) {
  step();
  ASSERT_EQ(bones().size(), 11u);
  for (auto* b : bones()) {
    EXPECT_TRUE(b->isKinematic());
    EXPECT_EQ(b->node().layer(), engine().layerIndex("RagdollInert"));
  }
  stepSeconds(2.5f);
  const Vec3 running = chara->Velocity();
  ASSERT_GT(running.z, 7);
  chara->Die();
  for (auto* b : bones()) {
    EXPECT_FALSE(b->isKinematic());
    EXPECT_FALSE(b->node().getComponent<platform::Collider>()->isTrigger());
    EXPECT_EQ(b->node().layer(), engine().layerIndex("Ragdoll"));
    EXPECT_NEAR(b->velocity().z, running.z, 1e-3f);
  }
  EXPECT_FALSE(chara->AnimController()->enabled());
  auto* scene = engine().scenes().loaded(0);
  EXPECT_FALSE(scene->find("Cameras/Main")->activeSelf());
  EXPECT_TRUE(scene->find("Cameras/Death")->activeSelf());
  // The ragdoll tumbles on forward and comes down on the track.
  const float hipsZ = model().Hips()->position().z;
  stepSeconds(1.5f);
  EXPECT_GT(model().Hips()->position().z, hipsZ + 1);
  EXPECT_LT(model().Hips()->position().y, 0.6f);
}

TEST_F(Dying, WaterBrakesTheBonesToADriftInElevenFrames) {
  step();
  stepSeconds(2.5f);
  chara->Die();
  auto* death = chara->node().getComponentInChildren<kit::CharacterDeath>();
  ASSERT_NE(death, nullptr);
  platform::RigidBody* hips = model().Hips()->getComponent<platform::RigidBody>();
  const Vec3 start = hips->velocity();
  ASSERT_GT(glm::length(start), 4.0f);
  death->NotifyWaterCollision(0);
  for (auto* b : bones()) EXPECT_FALSE(b->useGravity());
  // The first of the eleven passes runs inside the call: a tenth of the way to the drift.
  const Vec3 drift = glm::normalize(start) * 2.0f;
  const Vec3 first = platform::lerp(start, drift, 0.1f);
  for (auto* b : bones()) EXPECT_NEAR(glm::length(b->velocity() - first), 0, 1e-4f);
  int frames = 1;
  while (death->IsBrakingInWater() && frames < 30) {
    step();
    if (death->IsBrakingInWater()) ++frames;
  }
  EXPECT_EQ(frames, 11);
  EXPECT_NEAR(glm::length(hips->velocity()), 2.0f, 0.3f);
}

// The fades close and open around the runner: the round fader's circle is centred where the
// runner's hips (0.4 above them) are on the screen, and follows it while the fade covers
// anything.
TEST_F(Running, TheFadesAreCentredOnTheRunnerAndFollowIt) {
  struct QuietUI : runner::UIManager {
    void InitUI() override {}
    using runner::UIManager::GameFadeOut;
    void fadeWith(platform::CanvasGroup& layer) { faderRound = &layer; }
  };
  platform::Input::setScreen({540, 960}, 160);
  auto& eye = engine().createNode("Eye");
  eye.setTag("MainCamera");
  auto& camera = eye.addComponent<platform::Camera>();
  auto& canvas = engine().createNode("Canvas");
  canvas.addComponent<platform::Canvas>();
  auto& layer = canvas.createChild("Fader");
  layer.addComponent<platform::UiRect>();
  auto& group = layer.addComponent<platform::CanvasGroup>();
  auto& fader = layer.createChild("Round").addComponent<platform::UiRoundFader>();
  auto& ui = engine().createNode("UI").addComponent<QuietUI>();
  ui.fadeWith(group);
  step();

  const kit::CharacterModel* model = body->Model();
  ASSERT_TRUE(model && model->Hips());
  eye.setPosition(chara->node().position() + Vec3(1.5f, 3, -8));
  eye.lookAt(chara->node().position() + Vec3(0, 0, 2));
  auto expectCentredOnTheRunner = [&](const char* when) {
    const Vec3 hips = model->Hips()->position();
    const Vec3 onScreen = camera.worldToScreenPoint(hips + Vec3(0, 0.4f, 0));
    ASSERT_GT(onScreen.z, 0) << when;
    EXPECT_FALSE(fader.centered) << when;
    EXPECT_NEAR(fader.center.x, onScreen.x, 1.0f) << when;
    EXPECT_NEAR(fader.center.y, onScreen.y, 1.0f) << when;
    EXPECT_GT(glm::distance(fader.center, platform::Vec2(270, 480)), 5.0f) << "off the screen's middle";
  };
  ui.GameFadeOut();
  expectCentredOnTheRunner("as the fade starts");
  // While it covers anything, the circle keeps to the runner as the runner (or the view) moves.
  fader.coverage = 0.5f;
  const platform::Vec2 before = fader.center;
  chara->node().setPosition(chara->node().position() + Vec3(0.8f, 0, 2));
  step();
  EXPECT_GT(glm::distance(fader.center, before), 5.0f) << "it moved with the runner";
  expectCentredOnTheRunner("a frame later");
}

}  // namespace
