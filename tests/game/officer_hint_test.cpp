// Slip Away tests. The first officer's hint on the game scene with the real levels: on level 1
// it comes up once an attempt, as the first officer comes into view, over the crowd nearest him;
// on other levels never; a new attempt arms it again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/components.h"
#include "game/crowd.h"
#include "game/main_character.h"
#include "game/officer_hint.h"
#include "game/police.h"
#include "kit/core/game_manager_base.h"
#include "kit/core/save_manager.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

class OfficerHintTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    platform::Input::setScreen({540, 960}, 160);
    EngineTest::SetUp();
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
    platform::Input::setSource(nullptr);  // nobody taps: the run starts at once, unsteered
  }
  void TearDown() override {
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override { app::registerGameComponents(r); }
  std::filesystem::path assetsRoot() const override { return SLIPAWAY_ASSETS_DIR; }

  testing_support::TempFolder data;

  // The game scene on `level`, run until its HUD (and the hint on it) is up.
  game::OfficerHint* play(int level) {
    kit::SaveManager::currentSave.level = level;
    EXPECT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
    kit::SaveManager::currentSave.level = level;
    for (int i = 0; i < 600 && !hint(); ++i) step();
    return hint();
  }
  game::OfficerHint* hint() {
    auto all = engine().findAll<game::OfficerHint>();
    for (game::OfficerHint* h : all)
      if (h->node().activeInHierarchy()) return h;
    return nullptr;
  }
  // The distance from the runner to the nearest officer.
  static float nearestOfficer() {
    float best = 1e9f;
    const game::MainCharacter* chara = game::MainCharacter::Instance();
    for (const game::PoliceNPC* o : platform::Engine::current().findAll<game::PoliceNPC>())
      best = std::min(best, glm::distance(o->Position(), chara->Position()));
    return best;
  }
  struct Watch {
    int framesShown = 0;
    float firstShownAt = -1;  // the nearest officer's distance as it came up
    const game::CrowdTrigger* crowd = nullptr;
    int timesShown = 0;
  };
  // Runs `seconds` of the attempt, watching the hint.
  Watch watch(game::OfficerHint& h, float seconds) {
    Watch w;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      step();
      if (h.Showing()) {
        if (w.framesShown++ == 0) {
          w.firstShownAt = nearestOfficer();
          w.crowd = h.PointedCrowd();
        }
        EXPECT_GT(h.group->alpha, 0.0f);
      } else {
        EXPECT_EQ(h.group->alpha, 0.0f);
      }
      w.timesShown = std::max(w.timesShown, h.TimesShown());
    }
    return w;
  }
};

TEST_F(OfficerHintTest, OnLevelOneItComesUpOnceAsTheFirstOfficerComesIntoViewOverACrowd) {
  game::OfficerHint* h = play(1);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->group.get(), nullptr);
  ASSERT_TRUE(kit::GameManagerBase::Instance()->IsLevelStarted());
  EXPECT_FALSE(h->Showing()) << "the officer stands far down the road at the start";
  const Watch w = watch(*h, 30);
  EXPECT_EQ(w.timesShown, 1);
  ASSERT_GT(w.framesShown, 0);
  EXPECT_LE(w.firstShownAt, h->viewDistance + 0.5f) << "not before he is near enough to read";
  EXPECT_GT(w.firstShownAt, h->viewDistance - 3.0f) << "as he comes into view, not later";
  // Up for its time, then gone for the rest of the attempt.
  EXPECT_NEAR(w.framesShown / 60.0f, h->showFor, 0.05f);
  EXPECT_NE(w.crowd, nullptr) << "it points at a crowd";
}

TEST_F(OfficerHintTest, ANewAttemptOnLevelOneArmsItAgain) {
  game::OfficerHint* h = play(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(watch(*h, 30).timesShown, 1);
  h = play(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->TimesShown(), 0);
  EXPECT_EQ(watch(*h, 30).timesShown, 1);
}

TEST_F(OfficerHintTest, OtherLevelsNeverShowIt) {
  for (int level : {2, 3, 8}) {
    game::OfficerHint* h = play(level);
    ASSERT_NE(h, nullptr) << level;
    const Watch w = watch(*h, 25);
    EXPECT_EQ(w.framesShown, 0) << "level " << level;
  }
}

// On a phone of either shape the line stays whole on the screen and under the HUD, even with
// the runner steered to the far kerb, where the crowd it points at stands at the screen's edge.
TEST_F(OfficerHintTest, TheLineStaysWholeOnTheScreenAndUnderTheHud) {
  for (const platform::Vec2 screen : {platform::Vec2(540, 960), platform::Vec2(1170, 2532)}) {
    SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
    platform::Input::setScreen(screen, 160);
    game::OfficerHint* h = play(1);
    ASSERT_NE(h, nullptr);
    auto finger = std::make_shared<platform::ScriptedInput>();
    platform::Input::setSource(finger);
    const platform::Vec2 from(screen.x * 0.5f, screen.y * 0.25f);
    finger->touchDown(1, from);
    step();
    for (int k = 1; k <= 20; ++k) {
      finger->touchMove(1, from + platform::Vec2(screen.x * 0.02f * float(k), 0));
      step();
    }
    finger->touchUp(1, from + platform::Vec2(screen.x * 0.4f, 0));
    step();
    const auto* rect = h->node().getComponent<platform::UiRect>();
    ASSERT_NE(rect, nullptr);
    int checked = 0;
    for (int i = 0; i < 30 * 60 && checked < 60; ++i) {
      step();
      if (!h->Showing() || h->group->alpha < 0.5f) continue;
      ++checked;
      platform::Vec3 corners[4];
      rect->worldCorners(corners);
      for (const platform::Vec3& c : corners) {
        EXPECT_GE(c.x, -0.5f);
        EXPECT_LE(c.x, screen.x + 0.5f);
        EXPECT_LE(c.y, screen.y * (1.0f - h->hudClear) + 0.5f) << "over the HUD";
      }
    }
    EXPECT_GT(checked, 0) << "it showed";
    platform::Input::setSource(nullptr);
  }
}

}  // namespace
