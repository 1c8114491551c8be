// Slip Away tests. Singletons, the game-behaviour registry and the game and level lifecycle.
#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "platform/fx/haptics.h"
#include "platform/io/files.h"
#include "tests/kit/core/kit_fixture.h"

namespace kit_test {
namespace {

using Events = std::vector<std::string>;
using platform::HapticType;

// Checks who holds a singleton's slot, how behaviours filter repeated notices, and how the game
// manager takes a level from start to end. Loading a scene registers its behaviours, and the next
// step starts the game unless a UI manager is present to wait for a tap. The level manager's
// success or failure then ends the level, and a success is saved before the game end is signalled.
// Most tests compare the shared event log, so the order of calls matters as much as their number.
class Singletons : public KitTest {};

TEST_F(Singletons, TheFirstFillsTheSlotAndASecondRemovesItsNode) {
  ASSERT_FALSE(engine().scenes().loadNow("Twins", platform::LoadMode::Single));
  platform::Scene& s = *engine().scenes().loaded(0);
  auto* first = s.find("One")->getComponent<kit::LevelManagerBase>();
  EXPECT_EQ(kit::LevelManagerBase::Instance(), first);
  EXPECT_EQ(log.count("A singleton can only be instantiated once!"), 1);
  ASSERT_NE(s.find("Two"), nullptr);  // removed at the end of the frame
  step();
  EXPECT_EQ(s.find("Two"), nullptr);
  EXPECT_EQ(kit::LevelManagerBase::Instance(), first);  // the second's destruction left it alone
  // Destroying the holder, unlike destroying the duplicate, empties the slot, so Instance gives
  // null instead of a dangling pointer.
  engine().destroy(*s.find("One"));
  step();
  EXPECT_EQ(kit::LevelManagerBase::Instance(), nullptr);
}

class Behaviours : public KitTest {};

TEST_F(Behaviours, GuardFlagsIgnoreRepeatsOfTheCurrentState) {
  ASSERT_FALSE(engine().scenes().loadNow("Base", platform::LoadMode::Single));
  auto& b = engine().createNode("B").addComponent<RecordingBehaviour>();
  b.NotifyGameEnd();  // a fresh behaviour counts as ended: nothing
  b.NotifyLevelEnd();
  b.NotifyGameStart();
  b.NotifyGameStart();
  b.NotifyLevelStart();
  b.NotifyLevelEnd();
  b.NotifyLevelEnd();
  // Seven calls leave three events: the two early ends, the second game start and the second level
  // end are dropped.
  EXPECT_EQ(events(), (Events{"b:OnGameStart", "b:OnLevelStart", "b:OnLevelEnd"}));
  EXPECT_TRUE(b.isGameStarted);
  EXPECT_FALSE(b.isGameEnded);
  EXPECT_FALSE(b.isLevelStarted);
  EXPECT_TRUE(b.isLevelEnded);
}

TEST_F(Behaviours, DisableAndEnableAnnounceTheSameBehaviourAndKeepItsFlags) {
  ASSERT_FALSE(engine().scenes().loadNow("Base", platform::LoadMode::Single));
  auto& b = engine().createNode("B").addComponent<RecordingBehaviour>();
  b.NotifyGameStart();
  std::vector<std::pair<std::string, kit::GameBehaviour*>> seen;
  // Subscribed after the component was added, so its first enabling is not in the list and exactly
  // two entries are expected.
  auto on = kit::GameBehaviour::OnEnabling.subscribe(
      [&](kit::GameBehaviour& g) { seen.emplace_back("enabling", &g); });
  auto off = kit::GameBehaviour::OnDisabling.subscribe(
      [&](kit::GameBehaviour& g) { seen.emplace_back("disabling", &g); });
  b.setEnabled(false);
  b.setEnabled(true);
  // The signals are static and outlive the test, while the handlers refer to the local list. Left
  // subscribed, they would write to a dead object at the next announcement.
  kit::GameBehaviour::OnEnabling.unsubscribe(on);
  kit::GameBehaviour::OnDisabling.unsubscribe(off);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("disabling"), static_cast<kit::GameBehaviour*>(&b)));
  EXPECT_EQ(seen[1], std::make_pair(std::string("enabling"), static_cast<kit::GameBehaviour*>(&b)));
  EXPECT_TRUE(b.isGameStarted);
}

class GameLifecycle : public KitTest {};

TEST_F(GameLifecycle, WithoutAUIManagerTheGameStartsAtOnceInOrder) {
  ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  // Both level behaviours registered as they were enabled, in order.
  EXPECT_EQ(gm().gameBehaviours.size(), 2u);
  // There is still time to subscribe here, because loading only registers the behaviours and the
  // start waits for the step. The text logged shows whether the level had already started when the
  // signal fired.
  gm().OnGameStart.subscribe([&] {
    events().push_back(gm().IsLevelStarted() ? "OnGameStart(level started)" : "OnGameStart");
  });
  step();
  // Every behaviour hears the game start before any hears the level start, and the manager's own
  // signal comes last.
  EXPECT_EQ(events(), (Events{"first:OnGameStart", "second:OnGameStart", "first:OnLevelStart",
                              "second:OnLevelStart", "OnGameStart(level started)"}));
}

TEST_F(GameLifecycle, WithAUIManagerTheGameWaitsForTheTap) {
  ASSERT_FALSE(engine().scenes().loadNow("WithUI", platform::LoadMode::Single));
  step(10);
  EXPECT_EQ(events(), (Events{"ui:InitUI"}));
  EXPECT_FALSE(gm().IsLevelStarted());
  // The tap starts the level within the call, with no step needed before the checks.
  gm().UIManager_NotifyClickStartGame();
  EXPECT_TRUE(gm().IsLevelStarted());
  EXPECT_EQ(platform::Haptics::played(), (std::vector<HapticType>{HapticType::LightImpact}));
  kit::LevelManagerBase::Instance()->NotifyLevelFailed();
  EXPECT_EQ(events().back(), "ui:LevelFailed");
}

TEST_F(GameLifecycle, AFailureEndsTheLevelAndLeavesTheSaveAlone) {
  boot();
  const auto before = platform::readFile(kit::SaveManager::SavePath()).bytes;
  // This value differs from the file, so a save made on failure would change the bytes compared
  // below.
  kit::SaveManager::currentSave.currencyCount = 77;  // in memory only
  events().clear();
  kit::LevelManagerBase::Instance()->NotifyLevelFailed();
  EXPECT_FALSE(gm().IsLevelStarted());
  EXPECT_EQ(gm().Outcome(), kit::LevelOutcome::Failed);
  EXPECT_EQ(events(), (Events{"first:OnLevelEnd", "second:OnLevelEnd"}));  // the game goes on
  EXPECT_EQ(kit::SaveManager::currentSave.level, 1);
  EXPECT_EQ(platform::readFile(kit::SaveManager::SavePath()).bytes, before);
  EXPECT_EQ(platform::Haptics::played().back(), HapticType::Failure);
}

TEST_F(GameLifecycle, ASuccessIsOnDiskBeforeTheGameEnds) {
  boot();
  std::vector<std::string> order;
  kit::LevelManagerBase::Instance()->OnLevelComplete.subscribe([&] {
    // The level is still 1 here, so the signal comes before the level is raised and the file is
    // written. That is why the 120 coins added by this handler reach the disk.
    order.push_back("OnLevelComplete level=" + std::to_string(kit::SaveManager::currentSave.level));
    kit::SaveManager::currentSave.currencyCount += 120;  // the runner books its coins here
  });
  gm().OnGameEnd.subscribe([&] {
    // Wipes the record in memory, so level 2 and 120 coins can come only from the file.
    kit::SaveManager::currentSave = kit::GameData{};
    order.push_back("OnGameEnd file level=" + std::to_string(kit::SaveManager::LoadGame().level) +
                    " coins=" + std::to_string(kit::SaveManager::LoadGame().currencyCount));
  });
  kit::LevelManagerBase::Instance()->NotifyLevelComplete();
  EXPECT_EQ(order, (Events{"OnLevelComplete level=1", "OnGameEnd file level=2 coins=120"}));
  EXPECT_FALSE(gm().IsLevelStarted());
  EXPECT_EQ(gm().Outcome(), kit::LevelOutcome::Completed);
  EXPECT_EQ(platform::Haptics::played().back(), HapticType::Success);
  // The next life of the game scene reads the file and plays level 2.
  gm().RestartGame();
  step();
  EXPECT_NE(engine().scenes().find("SCN_Level_2"), nullptr);
  EXPECT_EQ(engine().scenes().find("SCN_Level_1"), nullptr);
}

TEST_F(GameLifecycle, AppPauseWritesOnlyAfterTheFirstSecond) {
  // The cases sit on both sides of the limit: 60 frames write nothing and 61 do, whether the app
  // pauses or resumes.
  struct Case {
    int frames;
    bool paused;
    bool written;
  } cases[] = {{60, true, false}, {60, false, false}, {61, true, true}, {61, false, true}};
  for (const Case& c : cases) {
    boot();  // a fresh life of the game scene
    // boot has already stepped one frame, so one fewer is stepped here to reach the exact count.
    step(c.frames - 1);
    // Removed just before the call, so a file found afterwards was written by the pause itself.
    std::filesystem::remove(kit::SaveManager::SavePath());
    engine().appPause(c.paused);
    EXPECT_EQ(std::filesystem::exists(kit::SaveManager::SavePath()), c.written)
        << c.frames << " frames, paused " << c.paused;
  }
  std::filesystem::remove(kit::SaveManager::SavePath());
  engine().appQuit();
  EXPECT_TRUE(std::filesystem::exists(kit::SaveManager::SavePath()));
}

TEST_F(GameLifecycle, DebugKeysPauseAndReload) {
  boot();
  input().pressKey(platform::Key::T);
  step();
  EXPECT_EQ(platform::Time::timeScale(), 0.0f);
  // The second press must work while the time scale is 0, so keys are still handled in a paused
  // game.
  input().pressKey(platform::Key::T);
  step();
  EXPECT_EQ(platform::Time::timeScale(), 1.0f);
  // A Ref turns false when its object is destroyed, so it can be tested after the reload, where a
  // plain pointer would dangle.
  platform::Ref<kit::GameManagerBase> before(&gm());
  input().pressKey(platform::Key::R);
  step();  // asks for the reload
  EXPECT_TRUE(before);
  step();  // the game scene arrives, with a new manager
  EXPECT_FALSE(before);
  EXPECT_NE(kit::GameManagerBase::Instance(), nullptr);
  // Game, base and level: the old three were replaced, not added to.
  EXPECT_EQ(engine().scenes().loadedCount(), 3);
}

TEST_F(GameLifecycle, ABroadcastSurvivesAHookThatDisablesAnotherBehaviour) {
  ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  platform::Scene* level = engine().scenes().find("SCN_Level_1");
  auto* first = level->find("First")->getComponent<RecordingBehaviour>();
  auto* second = level->find("Second")->getComponent<RecordingBehaviour>();
  // Set between the load and the first step, so it is in place when the game start is broadcast.
  first->onGameStartDo = [&] { second->setEnabled(false); };
  step();
  // The second left the registry during the walk; it is still told, once.
  EXPECT_EQ(gm().gameBehaviours.size(), 1u);
  EXPECT_EQ(std::count(events().begin(), events().end(), "second:OnGameStart"), 1);
  // The level start is a separate walk, begun after the second had left the registry, so it
  // reaches only the first.
  EXPECT_EQ(std::count(events().begin(), events().end(), "second:OnLevelStart"), 0);
}

}  // namespace
}  // namespace kit_test
