// Slip Away tests. The game scene's own screens, UI manager and fades, without a level: the
// game's assets with a copy of the game scene whose level loading is swapped for a bare level
// manager, so a test reaches the screens in one frame and drives them with touches.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/components.h"
#include "kit/core/game_manager_base.h"
#include "kit/core/level_manager_base.h"
#include "kit/core/save_manager.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/core/time.h"
#include "platform/fx/haptics.h"
#include "platform/io/data_folder.h"
#include "platform/scene/scene.h"
#include "platform/ui/events.h"
#include "runner/game_manager.h"
#include "runner/ui_manager.h"
#include "tests/support/engine_fixture.h"

namespace screens_test {

inline constexpr platform::Vec2 kScreen{540, 960};

class ScreensTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    makeAssets();
    platform::Input::setScreen(kScreen, 160);
    EngineTest::SetUp();
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
    platform::Haptics::clearRecord();
    reloads = 0;
    engine().scenes().onSceneLoaded.subscribe([this](platform::Scene& s, platform::LoadMode) {
      if (s.name() == "Game") ++reloads;
    });
  }
  void TearDown() override {
    platform::Time::setTimeScale(1);
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override { app::registerGameComponents(r); }
  std::filesystem::path assetsRoot() const override { return assets.path(); }

  // The game scene with the save record as given, after its first frame.
  void load(const kit::GameData& save = {}) {
    ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
    kit::SaveManager::currentSave = save;  // the boot component of the real scene would read it
    reloads = 0;
    step();
  }

  kit::UIManagerBase& ui() { return *kit::UIManagerBase::Instance(); }
  const kit::GameScreens& screens() { return ui().Screens(); }
  kit::GameManagerBase& gm() { return *kit::GameManagerBase::Instance(); }

  platform::SceneNode& node(const std::string& path) {
    platform::SceneNode* n = engine().scenes().activeScene()->find(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  std::string textAt(const std::string& path) {
    auto* t = node(path).getComponent<platform::UiText>();
    return t ? t->text : "(no text)";
  }

  // A finger's tap: down in one frame, up in the next.
  void tap(platform::Vec2 at) {
    input().touchDown(++finger_, at);
    step();
    input().touchUp(finger_, at);
    step();
  }
  // The middle of a button on the screen.
  platform::Vec2 middleOf(const kit::UIButton& button) {
    platform::Vec3 c[4];
    button.node().getComponent<platform::UiRect>()->worldCorners(c);
    return platform::Vec2((c[0] + c[2]) * 0.5f);
  }
  std::vector<kit::Screen*> shown() {
    std::vector<kit::Screen*> out;
    for (kit::Screen* s : kit::Screen::list())
      if (s->IsShown()) out.push_back(s);
    return out;
  }

  testing_support::TempFolder data;
  testing_support::TempFolder assets;
  int reloads = 0;

 private:
  // The game's content, with the game scene's level loading replaced by a level manager.
  void makeAssets() {
    const std::filesystem::path real(SLIPAWAY_ASSETS_DIR);
    std::filesystem::copy(real / "prefabs", assets.path() / "prefabs",
                          std::filesystem::copy_options::recursive);
    for (const char* folder : {"materials", "textures"})
      if (std::filesystem::exists(real / folder))
        std::filesystem::copy(real / folder, assets.path() / folder, std::filesystem::copy_options::recursive);
    std::filesystem::copy(real / "project.json", assets.path() / "project.json");
    std::filesystem::create_directories(assets.path() / "scenes");
    nlohmann::json scene = nlohmann::json::parse(std::ifstream(real / "scenes/Game.json"));
    auto& nodes = scene["nodes"];
    for (auto it = nodes.begin(); it != nodes.end();)
      it = (*it)["name"] == "Loading" ? nodes.erase(it) : it + 1;
    nodes.push_back({{"name", "Level"}, {"components", {{{"type", "LevelManagerBase"}}}}});
    std::ofstream(assets.path() / "scenes/Game.json") << scene.dump();
    std::ofstream(assets.path() / "build.json") << R"({"scenes": ["Game"]})";
  }
  int finger_ = 0;
};

}  // namespace screens_test
