// Slip Away tests. The autopilot plays with a finger's touches: it weaves across the strip of a
// real level and never drags faster than a finger can.
#include "app/autopilot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/components.h"
#include "game/main_character.h"
#include "kit/core/level_loading.h"
#include "kit/effects/pools.h"
#include "kit/ui/pause_menu.h"
#include "platform/core/time.h"
#include "kit/core/save_manager.h"
#include "platform/io/data_folder.h"
#include "runner/spline_follower.h"
#include "tests/support/engine_fixture.h"

namespace {

class AutopilotTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
  }
  void TearDown() override {
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override { app::registerGameComponents(r); }
  testing_support::TempFolder data;
};

TEST_F(AutopilotTest, ItWeavesAcrossTheStripWithAFingersDrags) {
  platform::Input::setScreen({540, 960}, 160);
  ASSERT_FALSE(engine().scenes().loadBuildList(engine().assetsRoot() / "build.json"));
  ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  platform::Input::setSource(std::make_shared<app::Autopilot>());
  const float reach = 540 * testing_support::kFrame / 0.25f;  // a screen width in 0.25 s
  float fastest = 0, least = 0, most = 0;
  int touched = 0;
  for (int frame = 0; frame < 60 * 20; ++frame) {
    step();
    for (const platform::Touch& t : platform::Input::touches()) {
      fastest = std::max(fastest, std::abs(t.deltaPosition.x));
      ++touched;
    }
    game::MainCharacter* chara = game::MainCharacter::Instance();
    auto* follower = chara ? chara->node().getComponentInChildren<runner::CharacterSplineFollower>()
                           : nullptr;
    if (!follower || !follower->HasProjected) continue;
    const platform::Vec3 right = glm::cross(platform::axis::up, follower->SplineFlatForward);
    const float lateral = glm::dot(chara->Position() - follower->SplineCenter, right);
    least = std::min(least, lateral);
    most = std::max(most, lateral);
  }
  EXPECT_GT(touched, 60 * 15) << "the finger is down nearly all the time";
  EXPECT_LE(fastest, reach + 1e-3f);
  EXPECT_LT(least, -1.0f) << "it swings to the left";
  EXPECT_GT(most, 1.0f) << "and to the right";
  EXPECT_GT(least, -3.8f) << "within the strip";
  EXPECT_LT(most, 3.8f);
}

// A window that loses the focus pauses the run; the autopilot resumes it as a player would.
TEST_F(AutopilotTest, ItResumesARunThatWasPaused) {
  platform::Input::setScreen({540, 960}, 160);
  ASSERT_FALSE(engine().scenes().loadBuildList(engine().assetsRoot() / "build.json"));
  ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  platform::Input::setSource(std::make_shared<app::Autopilot>());
  stepSeconds(3);
  auto& menu = *engine().findFirst<kit::UIPauseMenu>();
  engine().appPause(true);
  step();
  ASSERT_TRUE(menu.IsPaused());
  engine().appPause(false);
  stepSeconds(3);
  EXPECT_FALSE(menu.IsPaused());
  EXPECT_EQ(platform::Time::timeScale(), 1.0f);
}

// Effects of the stealth game come from the level's pools: a sparkle where a chest is picked up,
// a burst where an officer's leap lands its hit.
TEST_F(AutopilotTest, PickupsAndHitsPlayTheirEffects) {
  struct Case {
    int level;
    bool autopilot;
    const char* tag;
  } cases[] = {{1, true, "PickupSparkle"}, {3, false, "HitBurst"}};
  for (const Case& c : cases) {
    kit::Loader::levelOverride = c.level;
    ASSERT_FALSE(engine().scenes().loadBuildList(engine().assetsRoot() / "build.json"));
    ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
    platform::Input::setSource(c.autopilot ? std::make_shared<app::Autopilot>() : nullptr);
    int played = 0;
    for (int frame = 0; frame < 60 * 40 && played == 0; ++frame) {
      step();
      kit::PoolManager* pools = kit::PoolManager::Instance();
      if (!pools || !pools->poolDictionnary.count(c.tag)) continue;
      for (const auto& copy : pools->poolDictionnary.at(c.tag))
        if (copy && copy->activeSelf()) ++played;
    }
    EXPECT_GT(played, 0) << c.tag << " on level " << c.level;
  }
  kit::Loader::levelOverride.reset();
}

}  // namespace

// The attempts let go are spread evenly and are the same in every run.
TEST(AutopilotLapses, AShareOfTheAttemptsIsLetGo) {
  for (const float share : {0.0f, 0.1f, 0.5f, 1.0f}) {
    int lapsed = 0;
    for (long attempt = 0; attempt < 1000; ++attempt) lapsed += app::Autopilot::lapses(attempt, share);
    EXPECT_NEAR(lapsed, 1000 * share, 40) << share;
  }
  EXPECT_EQ(app::Autopilot::lapses(17, 0.5f), app::Autopilot::lapses(17, 0.5f));
}
