// Slip Away tests. The boot component and the level choice.
#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "platform/io/files.h"
#include "tests/kit/core/kit_fixture.h"

namespace kit_test {
namespace {

// Checks which level scene is chosen for a level number, and what the boot component loads and in
// what order. The choice tests put a lone generator in the base scene and ask it for names
// directly. The boot tests load the game scene and read the resulting scene list, the save in
// memory and the analytics file.
class LevelChoice : public KitTest {
 protected:
  // A generator with the defaults, alone in a scene.
  kit::LevelGenerator& generator() {
    EXPECT_FALSE(engine().scenes().loadNow("Base", platform::LoadMode::Single));
    return engine().createNode("Gen").addComponent<kit::LevelGenerator>();
  }
};

TEST_F(LevelChoice, NamesLevelsAndLoopsPastTheLast) {
  kit::LevelGenerator& g = generator();
  EXPECT_EQ(g.LevelSceneName(1), "SCN_Level_1");
  EXPECT_EQ(g.LevelSceneName(2), "SCN_Level_2");
  // Level 3's choice is the draw of a generator seeded with 3 + 1.
  platform::RandomGenerator expected(4);
  // The upper bound is left out, so range(1, 3) draws 1 or 2, the two level scenes accepted below.
  EXPECT_EQ(g.LevelSceneName(3), "SCN_Level_" + std::to_string(expected.range(1, 3)));
  int ones = 0;
  // Levels 3 to 202 make 200 draws, so about 100 should be level 1. The bounds allow 61 to 139,
  // and since each draw is seeded from its level the count does not vary between runs.
  for (int level = 3; level < 203; ++level) {
    std::string name = g.LevelSceneName(level);
    EXPECT_EQ(name, g.LevelSceneName(level)) << "level " << level << " must be stable";
    ASSERT_TRUE(name == "SCN_Level_1" || name == "SCN_Level_2") << name;
    ones += name == "SCN_Level_1";
  }
  EXPECT_GT(ones, 60);  // both levels come up
  EXPECT_LT(ones, 140);
  g.minLevelToLoop = 5;  // above the last level: only the last one loops
  EXPECT_EQ(g.LevelSceneName(9), "SCN_Level_2");
}

TEST_F(LevelChoice, TheChoiceLeavesTheSharedGeneratorUntouched) {
  kit::LevelGenerator& g = generator();
  platform::Random::initState(99);
  // The twin has the same seed and takes the same first draw. If choosing a level drew from the
  // shared generator or reseeded it, the five draws at the end would no longer match.
  platform::RandomGenerator twin(99);
  (void)platform::Random::value();
  (void)twin.value();
  (void)g.LevelSceneName(17);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(platform::Random::range(0, 1000), twin.range(0, 1000));
}

class Boot : public KitTest {};

TEST_F(Boot, ReadsTheSaveReportsTheStartAndLoadsBaseAndLevel) {
  kit::GameData saved;
  saved.level = 2;
  saved.currencyCount = 450;
  kit::SaveManager::currentSave = saved;
  ASSERT_TRUE(kit::SaveManager::SaveGame());
  // Clears the record in memory, so the equality after the load can hold only if boot read the
  // file.
  kit::SaveManager::ResetSave();
  int levelLoaded = 0;
  ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  EXPECT_EQ(kit::SaveManager::currentSave, saved);
  std::vector<std::string> names;
  for (int i = 0; i < engine().scenes().loadedCount(); ++i)
    names.push_back(engine().scenes().loaded(i)->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Game", "Base", "SCN_Level_2"}));
  auto lines = platform::readFile(data.path() / "analytics.jsonl");
  EXPECT_EQ(std::string(lines.bytes.begin(), lines.bytes.end()),
            "{\"event\":\"game_started\",\"level\":\"2\"}\n");
  // The level-loaded signal: once for the level scene, never for the base scene.
  auto* generator = engine().findFirst<kit::LevelGenerator>();
  // Subscribed after boot has loaded its own level, so the counter sees just the two loads below.
  generator->OnLevelLoaded.subscribe([&] { ++levelLoaded; });
  engine().scenes().load("Base", platform::LoadMode::Additive);
  step();
  EXPECT_EQ(levelLoaded, 0);
  engine().scenes().load("SCN_Level_2", platform::LoadMode::Additive);
  step();
  EXPECT_EQ(levelLoaded, 1);
}

TEST_F(Boot, WithOtherScenesLoadedTheBaseSceneIsNotAskedFor) {
  ASSERT_FALSE(engine().scenes().loadNow("Base", platform::LoadMode::Single));
  engine().scenes().load("Game", platform::LoadMode::Additive);
  // The additive load is carried out by the step. Base was there first, so it stays at the front
  // and appears once, and the reset save gives level 1.
  step();
  std::vector<std::string> names;
  for (int i = 0; i < engine().scenes().loadedCount(); ++i)
    names.push_back(engine().scenes().loaded(i)->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Base", "Game", "SCN_Level_1"}));
}

TEST_F(Boot, TheLevelOverrideAppliesToTheFirstBootOnly) {
  kit::Loader::levelOverride = 2;
  ASSERT_FALSE(engine().scenes().loadNow("Game", platform::LoadMode::Single));
  EXPECT_NE(engine().scenes().find("SCN_Level_2"), nullptr);
  EXPECT_EQ(kit::SaveManager::currentSave.level, 2);
  // Memory still says level 2 here. Level 1 after this load therefore shows that the second boot
  // went back to the file and did not use the override again.
  engine().scenes().load("Game", platform::LoadMode::Single);
  step();
  EXPECT_NE(engine().scenes().find("SCN_Level_1"), nullptr);  // the file still says 1
}

}  // namespace
}  // namespace kit_test
