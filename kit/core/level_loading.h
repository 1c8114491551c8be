// Slip Away. Turning the saved level number into a loaded level: the boot component (Loader)
// reads the save and asks for the base scene and the level; LevelGenerator names the level
// scene, looping over the existing levels in a fixed pseudo-random order past the last one.
// Both live in the game scene and act when it loads.
#pragma once

#include <optional>
#include <string>

#include "platform/core/signal.h"
#include "platform/scene/engine.h"

namespace kit {

class LevelGenerator : public platform::Component {
 public:
  std::string levelNamePrefix = "SCN_Level_";
  int seed = 1;            // added to the level number to seed the looping choice
  int minLevelToLoop = 1;  // lowest level scene used when looping
  int levelCount = 2;      // number of the last level scene
  std::string currentLevelName;  // the level scene last asked for
  platform::Signal<> OnLevelLoaded;

  // Chooses and loads the level scene for the save record's level, added to the loaded scenes.
  void LoadCurrentLevel();
  // The scene name for level number `level`. Past the last level the choice is a draw seeded
  // with level + seed, uniform over minLevelToLoop..levelCount; the shared generator's state is
  // restored afterwards. A minLevelToLoop above levelCount loops over the last level alone.
  std::string LevelSceneName(int level) const;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("levelNamePrefix", &T::levelNamePrefix)
        .add("seed", &T::seed)
        .add("minLevelToLoop", &T::minLevelToLoop)
        .add("levelCount", &T::levelCount);
  }

 protected:
  void onCreate() override;
  void onDestroy() override;

 private:
  void SceneManager_OnSceneLoaded(platform::Scene& scene, platform::LoadMode mode);
  bool subscribed_ = false;
};

class Loader : public platform::Component {
 public:
  platform::Ref<LevelGenerator> levelGenerator;

  // Set by the program's --level option: the first Loader of the run plays this level instead
  // of the saved one (what is saved afterwards follows the game's own rules).
  static inline std::optional<int> levelOverride;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("levelGenerator", &T::levelGenerator);
  }

 protected:
  void onCreate() override;
};

}  // namespace kit
