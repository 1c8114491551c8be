// Slip Away tests. A fresh engine with the kit's components, a scratch data folder, and small
// test components: a game behaviour that records its hooks and a UI manager that records calls.
#pragma once

#include <string>
#include <vector>

#include "kit/core/game_behaviour.h"
#include "kit/core/game_manager_base.h"
#include "kit/core/level_loading.h"
#include "kit/core/register.h"
#include "kit/core/level_manager_base.h"
#include "kit/core/save_manager.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/io/data_folder.h"
#include "tests/support/engine_fixture.h"

namespace kit_test {

// Gives each kit test a fresh engine and one shared event log. The log is a single list for the
// whole process: the recording components append to it and SetUp empties it, so a test reads its
// own calls in the order they happened. SetUp also points saves at the scratch folder, resets the
// save in memory and loads the build list, after which boot can load the game scene by name.
inline std::vector<std::string>& events() {
  static std::vector<std::string> log;
  return log;
}

struct RecordingBehaviour : kit::GameBehaviour {
  std::string name = "b";
  std::function<void()> onGameStartDo;
  template <class T>
  static void describe(platform::Fields<T>& f) { f.add("name", &T::name); }
  void OnGameStart() override {
    events().push_back(name + ":OnGameStart");
    // Runs after the event is logged, so a test's callback finds this hook already in the log. The
    // check is needed because calling an empty std::function throws.
    if (onGameStartDo) onGameStartDo();
  }
  void OnGameEnd() override { events().push_back(name + ":OnGameEnd"); }
  void OnLevelStart() override { events().push_back(name + ":OnLevelStart"); }
  void OnLevelEnd() override { events().push_back(name + ":OnLevelEnd"); }
  using GameBehaviour::isGameEnded;
  using GameBehaviour::isGameStarted;
  using GameBehaviour::isLevelEnded;
  using GameBehaviour::isLevelStarted;
};

struct RecordingUIManager : kit::UIManagerBase {
  void InitUI() override { events().push_back("ui:InitUI"); }
  void GameManager_NotifyLevelFailed() override { events().push_back("ui:LevelFailed"); }
};

class KitTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    events().clear();
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
  }
  void TearDown() override {
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
    // The override is static and would otherwise choose the level in the next test's boot.
    kit::Loader::levelOverride.reset();
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    kit::registerKitCoreComponents(r);
    r.add<RecordingBehaviour>("RecordingBehaviour");
    r.add<RecordingUIManager>("RecordingUIManager");
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  // Loads the game scene as the program does and steps one frame (starts run).
  void boot() {
    ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
    step();
  }
  // Dereferences the singleton without a check, so call it only once a scene with a game manager
  // is loaded.
  kit::GameManagerBase& gm() { return *kit::GameManagerBase::Instance(); }
  testing_support::TempFolder data;
};

}  // namespace kit_test
