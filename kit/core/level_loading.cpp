// Slip Away. Boot and level choice.
#include "kit/core/level_loading.h"

#include <algorithm>
#include <cstdint>

#include "kit/core/save_manager.h"
#include "platform/analytics/analytics.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace kit {

// Loader puts the save record in memory, then asks LevelGenerator for the level, which turns the
// record's level number into a scene name and loads that scene. The scene-loaded subscription made
// here lasts until onDestroy and raises OnLevelLoaded once the requested scene arrives.
void LevelGenerator::onCreate() {
  platform::Engine::current().scenes().onSceneLoaded.subscribe(
      this, &LevelGenerator::SceneManager_OnSceneLoaded);
  subscribed_ = true;
}

void LevelGenerator::onDestroy() {
  if (subscribed_)
    platform::Engine::current().scenes().onSceneLoaded.unsubscribe(
        this, &LevelGenerator::SceneManager_OnSceneLoaded);
  subscribed_ = false;
}

void LevelGenerator::SceneManager_OnSceneLoaded(platform::Scene& scene, platform::LoadMode) {
  // Other scenes loading are heard here too, so the name decides; before the first request it is
  // empty and nothing matches.
  if (!currentLevelName.empty() && scene.name() == currentLevelName) OnLevelLoaded.raise();
}

std::string LevelGenerator::LevelSceneName(int level) const {
  int number = level;
  if (level > levelCount) {
    const platform::Random::State saved = platform::Random::state();
    // Wraps instead of overflowing for absurd level numbers.
    const auto mixed = static_cast<std::int32_t>(static_cast<std::uint32_t>(level) +
                                                 static_cast<std::uint32_t>(seed));
    platform::Random::initState(mixed);
    // With levelCount 2 and seed 1, level 5 seeds with 6 and draws from range(1, 3), giving 1 or
    // 2, and the same one each time level 5 is played.
    const int low = std::min(minLevelToLoop, levelCount);
    number = platform::Random::range(low, levelCount + 1);
    platform::Random::setState(saved);
  }
  return levelNamePrefix + std::to_string(number);
}

void LevelGenerator::LoadCurrentLevel() {
  // Stored before the load, because the loaded handler compares against it.
  currentLevelName = LevelSceneName(SaveManager::currentSave.level);
  platform::Engine::current().scenes().load(currentLevelName, platform::LoadMode::Additive);
}

void Loader::onCreate() {
  SaveManager::currentSave = SaveManager::LoadGame();
  // Replaces only the level, keeping the record's other values, and is cleared so that the next
  // Loader goes by the save.
  if (levelOverride) {
    SaveManager::currentSave.level = *levelOverride;
    levelOverride.reset();
  }
  platform::Analytics::gameStarted(std::to_string(SaveManager::currentSave.level));
  auto& scenes = platform::Engine::current().scenes();
  if (scenes.loadedCount() == 1) scenes.load(1, platform::LoadMode::Additive);
  if (LevelGenerator* generator = levelGenerator.get()) {
    generator->LoadCurrentLevel();
  } else {
    platform::Log::error("Loader on '" + node().path() + "' has no level generator to ask");
  }
}

}  // namespace kit
