// Slip Away tests. Scene and prefab files: fields, references, prefab overrides, rejections.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform/scene/probe.h"
#include "tests/support/engine_fixture.h"

namespace scene_test {
namespace {

class SceneFiles : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Probe::log().clear();
    engine().scenes().setBuildList({"Boot", "Base", "Level", "Broken", "WithPrefab", "Bad"});
  }
  void registerComponents(platform::ComponentRegistry& r) override { registerProbes(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
};

TEST_F(SceneFiles, FieldsNodePropertiesAndReferences) {
  ASSERT_FALSE(engine().scenes().loadNow("Level", platform::LoadMode::Single));
  platform::Scene& s = *engine().scenes().loaded(0);
  platform::SceneNode* managers = s.find("Managers");
  ASSERT_NE(managers, nullptr);
  EXPECT_EQ(managers->layer(), 8);
  EXPECT_EQ(managers->tag(), "Finish");
  EXPECT_EQ(managers->position(), platform::Vec3(1, 2, 3));
  EXPECT_NEAR(managers->forward().x, 1.0f, 1e-5f);  // 90 degrees about y turns z onto x
  EXPECT_EQ(managers->localScale(), platform::Vec3(2));
  Probe* p = managers->getComponent<Probe>();
  EXPECT_EQ(p->count, 4);
  EXPECT_FLOAT_EQ(p->speed, 2.5f);
  EXPECT_FLOAT_EQ(p->tint.g, 128.0f / 255.0f);
  EXPECT_EQ(p->mode, Mode::Loud);
  EXPECT_EQ(p->items, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(p->partner.get(), s.find("Managers/Helper")->getComponent<Probe>());
  EXPECT_EQ(p->target.get(), s.find("Track"));
  EXPECT_EQ(p->scene.name, "Base");
  EXPECT_FALSE(managers->getComponent<Marker>()->enabled());
}

TEST_F(SceneFiles, PrefabInstancesWithOverridesAndTheirOwnReferences) {
  ASSERT_FALSE(engine().scenes().loadNow("WithPrefab", platform::LoadMode::Single));
  platform::Scene& s = *engine().scenes().loaded(0);
  platform::SceneNode* hero = s.find("Hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->tag(), "Player");
  EXPECT_EQ(hero->position(), platform::Vec3(0, 0, 5));
  Probe* runner = hero->getComponent<Probe>();
  EXPECT_EQ(runner->count, 9);
  EXPECT_EQ(runner->target.get(), hero);  // "." is the instance's own root
  EXPECT_EQ(runner->partner.get(), hero->find("Body")->getComponent<Probe>());
  EXPECT_EQ(runner->partner->name, "HeroBody");
  EXPECT_EQ(hero->find("Body")->layer(), 9);
  EXPECT_EQ(hero->getComponent<Marker>()->value, 3);
  // The second instance keeps the prefab's own name and values, and its references are its own.
  platform::SceneNode* plain = s.find("Runner");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getComponent<Probe>()->partner->name, "Body");
  EXPECT_EQ(plain->getComponent<Probe>()->partner.get(), plain->find("Body")->getComponent<Probe>());
  EXPECT_EQ(s.find("Watcher")->getComponent<Probe>()->partner->name, "HeroBody");
}

TEST_F(SceneFiles, InstantiateAtRunTime) {
  ASSERT_FALSE(engine().scenes().loadNow("Base", platform::LoadMode::Single));
  Probe::log().clear();
  platform::SceneNode* n =
      engine().instantiate("prefabs/runner.json", platform::Vec3(4, 0, 0), platform::identity());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->position(), platform::Vec3(4, 0, 0));
  EXPECT_EQ(Probe::log(), (std::vector<std::string>{"Runner:created", "Runner:enabled", "Body:created",
                                                    "Body:enabled"}));
  EXPECT_EQ(engine().instantiate("prefabs/missing.json"), nullptr);
  EXPECT_TRUE(log.contains("prefabs/missing.json"));
}

// Each bad file is written to a scratch assets folder and must be refused with a message that
// names the file and the entry; nothing of it may stay loaded.
TEST_F(SceneFiles, BadFilesAreRejectedWithTheFileAndTheEntry) {
  struct Case {
    const char* content;
    const char* expected;
  } cases[] = {
      {R"({"nodes": [{"name": "X", "components": [{"type": "NoSuchThing"}]}]})",
       "nodes[0] 'X' components[0] (NoSuchThing): unknown component type 'NoSuchThing'"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "cnt": 1}]}]})",
       "components[0] (Probe).cnt: unknown field 'cnt'"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "count": "two"}]}]})",
       "(Probe).count: expected an integer, got \"two\""},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "mode": "Quiet"}]}]})",
       "(Probe).mode: expected one of Calm, Loud, got \"Quiet\""},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "partner": "Nowhere"}]}]})",
       "(Probe).partner: reference 'Nowhere' resolves to nothing"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "partner": "Y"}]}, {"name": "Y"}]})",
       "reference 'Y': the node has no component of the referenced type"},
      {R"({"nodes": [{"name": "X", "position": [1, 2]}]})", "'X'.position: expected a list of 3 numbers"},
      {R"({"nodes": [{"name": "X", "layer": "Nope"}]})", "unknown layer \"Nope\""},
      {R"({"nodes": [{"name": "X", "colour": 1}]})", "unknown node key 'colour'"},
      {R"({"nodes": [{"prefab": "prefabs/runner.json", "overrides": {"Legs": {}}}]})",
       "overrides['Legs']: no node 'Legs' in the prefab"},
      {R"({"nodes": [{"prefab": "prefabs/loop.json"}]})", "nested deeper than 16"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "scene": "Nowhere"}]}]})",
       "(Probe).scene: scene 'Nowhere' is not in the build list"},
      {R"({"nodes": [)", "not valid JSON"},
      {R"({"things": []})", "expected an object with a list \"nodes\""},
  };
  testing_support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "scenes");
  std::filesystem::create_directories(folder.path() / "prefabs");
  std::filesystem::copy(std::filesystem::path(TEST_DATA_DIR) / "assets/prefabs/runner.json",
                        folder.path() / "prefabs/runner.json");
  std::ofstream(folder.path() / "prefabs/loop.json") << R"({"prefab": "prefabs/loop.json"})";
  std::ofstream(folder.path() / "project.json") << R"({"layers": ["Default"]})";
  std::ofstream(folder.path() / "scenes/Elsewhere.json") << R"({"nodes": []})";
  int index = 0;
  for (const Case& c : cases) {
    // A fresh engine per case: parsed files are cached for the engine's life.
    std::string name = "Bad" + std::to_string(index++);
    std::ofstream(folder.path() / "scenes" / (name + ".json")) << c.content;
    TearDown();
    {
      platform::Engine fresh(folder.path());
      registerProbes(fresh.registry());
      fresh.scenes().setBuildList({name, "Elsewhere"});
      auto error = fresh.scenes().loadNow(name, platform::LoadMode::Single);
      ASSERT_TRUE(error.has_value()) << c.content;
      EXPECT_NE(error->find(".json: "), std::string::npos) << *error;
      EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
      EXPECT_EQ(fresh.scenes().loadedCount(), 0);
      EXPECT_EQ(fresh.findFirst<Probe>(), nullptr);
      EXPECT_EQ(fresh.scenes().validateAll().size(), 1u);
    }
    SetUp();
  }
}

}  // namespace
}  // namespace scene_test
