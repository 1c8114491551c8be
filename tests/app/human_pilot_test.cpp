// Slip Away tests. The human pilot knows only what is on the screen, acts on it late, steers
// through the touches a finger makes, and plays the same run for the same seed.
#include "app/human_pilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/components.h"
#include "game/main_character.h"
#include "game/police.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/core/time.h"
#include "platform/io/data_folder.h"
#include "platform/nav/nav_agent.h"
#include "platform/render/components.h"
#include "runner/locomotion.h"
#include "runner/spline_follower.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/program_run.h"

namespace {

using platform::Vec3;

// A camera at the origin looking along +z on a phone's screen: what reads on it and what does
// not.
class HumanPilotSight : public testing_support::EngineTest {};

TEST_F(HumanPilotSight, OnlyWhatIsInsideTheViewAndLargeEnoughReads) {
  platform::Input::setScreen({540, 960}, 160);
  engine().scenes().createScene("Test");
  platform::SceneNode& node = engine().createNode("Camera");
  platform::Camera& camera = node.addComponent<platform::Camera>();
  struct Case {
    Vec3 foot;
    bool reads;
    const char* where;
  } cases[] = {
      {{0, -1, 10}, true, "ahead, in the middle"},
      {{2.5f, -1, 10}, true, "ahead, near the right edge"},
      {{0, -1, -10}, false, "behind the camera"},
      {{0, -1, 0.1f}, false, "closer than the near plane"},
      {{20, -1, 10}, false, "past the right edge"},
      {{-20, -1, 10}, false, "past the left edge"},
      {{0, 30, 10}, false, "above the top"},
      {{0, -1, 400}, false, "straight ahead but too far to read"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::HumanPilot::reads(camera, c.foot, 1.8f, 0.015f), c.reads) << c.where;
}

// A level played by the pilot, in the engine of the test.
class HumanPilotPlay : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
  }
  void TearDown() override {
    kit::Loader::levelOverride.reset();
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override { app::registerGameComponents(r); }

  // Level `level` under way with a pilot that reads every ring right, notices every officer at
  // once and aims true: only its lateness stands between a sight and what it does.
  std::shared_ptr<app::HumanPilot> play(int level) {
    platform::Input::setScreen({540, 960}, 160);
    kit::Loader::levelOverride = level;
    EXPECT_FALSE(engine().scenes().loadBuildList(engine().assetsRoot() / "build.json"));
    EXPECT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
    auto pilot = std::make_shared<app::HumanPilot>(7);
    pilot->lateChance = pilot->misreadChance = pilot->ringError = pilot->aimNoise = 0;
    platform::Input::setSource(pilot);
    for (int frame = 0; frame < 60 * 10 && !app::steerableRun(); ++frame) step();
    stepSeconds(1);
    return pilot;
  }
  // Where the runner is, and the track's directions there.
  struct Around {
    Vec3 at{0}, forward{0, 0, 1}, right{1, 0, 0};
  };
  static Around around() {
    Around a;
    const game::MainCharacter* chara = game::MainCharacter::Instance();
    const auto* follower = chara->node().getComponentInChildren<runner::CharacterSplineFollower>();
    a.at = chara->Position();
    a.forward = follower->SplineFlatForward;
    a.right = glm::cross(platform::axis::up, a.forward);
    return a;
  }
  static float lateral() {
    const Around a = around();
    const auto* follower = game::MainCharacter::Instance()->node().getComponentInChildren<runner::CharacterSplineFollower>();
    return glm::dot(a.at - follower->SplineCenter, a.right);
  }
  // Moves an officer (and its navigation agent) to `to`, watching a ring of `ring`.
  static void place(game::PoliceNPC& officer, const Vec3& to, float ring) {
    officer.detectionRadius = ring;
    if (platform::NavAgent* agent = officer.Agent()) agent->warp(to);
    officer.node().setPosition(to);
    officer.SetPosition(to);
    officer.SetVelocity(Vec3(0));
  }
  testing_support::TempFolder data;
};

// An officer the rules would flee from, but behind the camera or past the screen's edge, draws
// no reaction; brought into view it does, once the pilot's lateness has passed, and the
// runner moves away from it through the finger's drags.
TEST_F(HumanPilotPlay, ItMindsAnOfficerOnlyOnceItHasSeenItAndOnlyAfterItsLateness) {
  std::shared_ptr<app::HumanPilot> pilot = play(1);
  ASSERT_NE(app::steerableRun(), nullptr) << "the run is under way";
  const auto officers = engine().findAll<game::PoliceNPC>();
  ASSERT_FALSE(officers.empty());
  game::PoliceNPC& officer = *officers.front();
  // The other officers out of the way, far behind the start.
  for (game::PoliceNPC* other : officers)
    if (other != &officer) place(*other, around().at - around().forward * 200.0f, 0.1f);
  const platform::Camera* camera = platform::Camera::main();
  ASSERT_NE(camera, nullptr);

  struct Hidden {
    const char* where;
    Vec3 offset;  // from the runner: along its forward, up, and to its right
    float ring;
  } unseen[] = {
      // Its ring reaches to within a step of the runner: rule 1 would mind it, were it seen.
      {"behind the camera", {0, 0, 0}, 0},
      {"past the right edge", {40, 0, 10}, 39},
  };
  for (const Hidden& h : unseen) {
    const Around a = around();
    Vec3 to = a.at + a.right * h.offset.x + a.forward * h.offset.z;
    float ring = h.ring;
    if (h.offset == Vec3(0)) {  // behind the camera: its distance behind the runner, and more
      const float behind = glm::dot(a.at - camera->node().position(), a.forward) + 3;
      to = a.at - a.forward * behind;
      ring = behind - 1;
    }
    place(officer, to, ring);
    ASSERT_FALSE(app::HumanPilot::reads(*camera, officer.Position(), 1.8f, pilot->readable)) << h.where;
    int minded = 0;
    for (int frame = 0; frame < 60; ++frame) {
      step();
      minded += pilot->LastDecision().officer == &officer;
    }
    EXPECT_EQ(minded, 0) << "frames it minded the officer " << h.where;
  }

  // In view, ahead in the runner's way, its ring short of the runner for a while yet.
  place(officer, around().at + around().forward * 18.0f, 3);
  const float shown = platform::Time::realTime();
  ASSERT_TRUE(app::HumanPilot::reads(*camera, officer.Position(), 1.8f, pilot->readable));
  float minded = -1;
  float fastest = 0;
  for (int frame = 0; frame < 90 && minded < 0; ++frame) {
    step();
    if (pilot->LastDecision().officer == &officer) minded = platform::Time::realTime();
  }
  ASSERT_GE(minded, 0) << "it reacts to the officer it sees";
  EXPECT_GE(minded - shown, pilot->reaction - 1e-3f);
  EXPECT_LE(minded - shown, pilot->reaction + 2 * testing_support::kFrame);
  const app::HumanPilot::Rule rule = pilot->LastDecision().rule;
  EXPECT_TRUE(rule == app::HumanPilot::Rule::Hide || rule == app::HumanPilot::Rule::Dodge);
  // Its drags reach the game as touches and take the runner where it wants to be.
  const float wanted = pilot->LastDecision().wanted;
  const float before = std::abs(lateral() - wanted);
  for (int frame = 0; frame < 60; ++frame) {
    step();
    for (const platform::Touch& t : platform::Input::touches()) fastest = std::max(fastest, std::abs(t.deltaPosition.x));
  }
  EXPECT_GT(fastest, 0) << "the finger dragged";
  EXPECT_LE(fastest, 540 * testing_support::kFrame / pilot->fingerReach + 1e-3f) << "no faster than a finger";
  EXPECT_GT(before, 1.0f) << "it had somewhere to go: rule " << static_cast<int>(rule) << ", to " << wanted;
  EXPECT_LT(std::abs(lateral() - wanted), before - 0.5f) << "and went there";
}

// The same seed plays the same run, and its recording replays to the same summary; the seed
// is what tells runs apart.
TEST(HumanPilotRuns, TheSameSeedPlaysTheSameRunAndItsRecordingReplaysToIt) {
  testing_support::TempFolder scratch;
  auto play = [&](const std::string& name, const std::string& args) {
    const std::filesystem::path data = scratch.path() / name;
    std::filesystem::create_directories(data);
    const testing_support::ProgramRun r = testing_support::runProgram(
        SLIPAWAY_BINARY, args + " --data-dir " + data.string(), scratch.path() / (name + ".log"));
    EXPECT_EQ(r.code, 0) << args << r.err;
    return r.out;
  };
  const std::string recording = (scratch.path() / "run.replay").string();
  const std::string run = "--headless --pilot human --level 13 --seconds 40";
  const std::string first = play("a", run + " --seed 5 --record " + recording);
  ASSERT_NE(first.find("attempt level=13"), std::string::npos) << first;
  EXPECT_EQ(play("b", run + " --seed 5"), first);
  EXPECT_EQ(play("c", "--headless --replay " + recording), first);
  std::set<std::string> others;
  for (const char* seed : {"1", "2", "3"}) others.insert(play(std::string("s") + seed, run + " --seed " + seed));
  EXPECT_GT(others.size(), 1u) << "other seeds, other runs";
}

}  // namespace
