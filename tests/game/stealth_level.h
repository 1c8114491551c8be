// Slip Away tests. A fixture level of the stealth game played headless: the game's runner,
// crowds, officers and treasures from their prefabs on a straight track, with a start screen
// stand-in that holds the game until the test starts it and records the score shown.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/components.h"
#include "game/crowd.h"
#include "game/death_collider.h"
#include "game/main_character.h"
#include "game/police.h"
#include "game/treasure.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "kit/core/save_manager.h"
#include "platform/audio/audio.h"
#include "platform/core/random.h"
#include "platform/fx/haptics.h"
#include "platform/io/data_folder.h"
#include "platform/physics/rigid_body.h"
#include "runner/game_manager.h"
#include "runner/locomotion.h"
#include "runner/ui_manager.h"
#include "tests/support/engine_fixture.h"

namespace stealth {

using platform::Rgba;
using platform::Vec3;

// Holds the game at its start screen (the test taps) and records every score shown.
class HoldAtStart : public runner::UIManager {
 public:
  static inline std::vector<int> scoresShown;
  void InitUI() override {}
  void GameManager_NotifyLevelFailed() override {}
  void UpdateScore(int score) override { scoresShown.push_back(score); }
  void GameManager_DisplayEndLevelScore(int, int, float) override {}
};

inline bool near(const Rgba& a, const Rgba& b, float eps = 0.01f) {
  return std::abs(a.r - b.r) < eps && std::abs(a.g - b.g) < eps && std::abs(a.b - b.b) < eps;
}
inline std::string str(const Rgba& c) {
  std::ostringstream out;
  out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  return out.str();
}

class StealthLevel : public testing_support::EngineTest {
 protected:
  // Loads a fixture level ("Stealth" or "Police") and runs its first frame; not started.
  void load(const std::string& scene) {
    platform::DataFolder::setOverride(data.path());
    kit::SaveManager::ResetSave();
    platform::Random::initState(7);
    HoldAtStart::scoresShown.clear();
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
    auto error = engine().scenes().loadNow(scene, platform::LoadMode::Single);
    ASSERT_FALSE(error) << *error;
    chara = game::MainCharacter::Instance();
    ASSERT_NE(chara, nullptr);
    run = chara->locomotion.get();
    ASSERT_NE(run, nullptr);
    step();
    platform::Haptics::clearRecord();
  }
  void TearDown() override {
    EngineTest::TearDown();
    platform::DataFolder::clearOverride();
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    app::registerGameComponents(r);
    r.add<HoldAtStart>("HoldAtStart");
  }
  std::filesystem::path assetsRoot() const override { return STEALTH_ASSETS_DIR; }

  // The start screen's tap.
  void startGame() { runner::GameManager::Instance()->UIManager_NotifyClickStartGame(); }

  // Puts the runner's feet at `at`, at rest.
  void place(const Vec3& at) {
    chara->SetPosition(at);
    chara->SetVelocity(Vec3(0));
  }
  // Steps frames with the runner held at `at` before each.
  void holdAt(const Vec3& at, int frames) {
    for (int i = 0; i < frames; ++i) {
      place(at);
      step();
    }
  }

  template <class T>
  T* find(const std::string& path) {
    for (int i = 0; i < engine().scenes().loadedCount(); ++i)
      if (platform::SceneNode* n = engine().scenes().loaded(i)->find(path)) return n->getComponent<T>();
    return nullptr;
  }
  platform::SceneNode* node(const std::string& path) {
    for (int i = 0; i < engine().scenes().loadedCount(); ++i)
      if (platform::SceneNode* n = engine().scenes().loaded(i)->find(path)) return n;
    return nullptr;
  }
  platform::Animator& animator() { return *chara->AnimController(); }
  game::TreasureManager& stack() { return *game::TreasureManager::Instance(); }
  platform::ParticleSystem& spy() { return *chara->spyEmoji; }
  platform::ParticleSystem& cool() { return *chara->coolEmoji; }
  // Emoji particles alive now (one per emoji shown and not yet gone).
  std::size_t emojisShown() { return spy().particleCount() + cool().particleCount(); }
  // The main renderer's current colours.
  Rgba bodyColor() { return chara->Renderer()->material().mainColor(); }
  Rgba outlineColor() { return chara->Renderer()->material().color("_OutlineColor"); }
  std::vector<platform::HapticType> haptics() { return platform::Haptics::played(); }

  testing_support::TempFolder data;
  game::MainCharacter* chara = nullptr;
  runner::CharacterLocomotion* run = nullptr;
};

}  // namespace stealth
