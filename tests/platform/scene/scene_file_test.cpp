// Slip Away tests. Scene and prefab files: fields, references, prefab overrides, rejections.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/scene/scene_file.h"
#include "tests/platform/scene/probe.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"

namespace scene_test {
namespace {

// Tests that need their own content call TearDown(), build a local Engine on a scratch folder and
// end with SetUp(). That last call matters because gtest runs TearDown() once more after the body
// and expects a fixture that is set up.
class SceneFiles : public testing_support::EngineTest {
 protected:
  // The base SetUp() has to run first, since engine() is used right after it. The probe log is a
  // static shared by the whole program, so entries from an earlier test would otherwise still be
  // in it.
  void SetUp() override {
    EngineTest::SetUp();
    Probe::log().clear();
    // A scene has to be in this list to be loaded by name, and also to be named by a SceneName
    // field: Level's probe names "Base", and a name outside the list is refused (see the "Nowhere"
    // case below).
    engine().scenes().setBuildList({"Boot", "Base", "Level", "Broken", "WithPrefab", "Bad"});
  }
  void registerComponents(platform::ComponentRegistry& r) override { registerProbes(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
};

// Each check reads back one kind of value from the Level file. loadNow() returns an optional
// error, so ASSERT_FALSE means that the load succeeded.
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
  // A channel is a byte divided by 255: 128 gives about 0.50196. Dividing by 256 would give 0.5
  // and fail here.
  EXPECT_FLOAT_EQ(p->tint.g, 128.0f / 255.0f);
  EXPECT_EQ(p->mode, Mode::Loud);
  // The values are deliberately out of order, so a loader that sorted or reversed the list would
  // be noticed.
  EXPECT_EQ(p->items, (std::vector<int>{3, 1, 2}));
  // References are compared by address. The path goes from the scene's root nodes, and a
  // Ref<Probe> ends at the component on that node, while the Ref<SceneNode> below ends at the node
  // itself.
  EXPECT_EQ(p->partner.get(), s.find("Managers/Helper")->getComponent<Probe>());
  EXPECT_EQ(p->target.get(), s.find("Track"));
  EXPECT_EQ(p->scene.name, "Base");
  EXPECT_FALSE(managers->getComponent<Marker>()->enabled());
}

// The scene places the same prefab twice, as "Hero" with overrides and as "Runner" without, so a
// value leaking from one instance into the other would show.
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
  // The partner is the probe on the child "Body", so this name shows that an override reached a
  // node below the prefab's root.
  EXPECT_EQ(runner->partner->name, "HeroBody");
  EXPECT_EQ(hero->find("Body")->layer(), 9);
  EXPECT_EQ(hero->getComponent<Marker>()->value, 3);
  // The second instance keeps the prefab's own name and values, and its references are its own.
  platform::SceneNode* plain = s.find("Runner");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getComponent<Probe>()->partner->name, "Body");
  EXPECT_EQ(plain->getComponent<Probe>()->partner.get(), plain->find("Body")->getComponent<Probe>());
  // A node outside the instance can refer into it. The overridden name "HeroBody" tells that it
  // was bound to Hero's Body and not to the one in Runner.
  EXPECT_EQ(s.find("Watcher")->getComponent<Probe>()->partner->name, "HeroBody");
}

TEST_F(SceneFiles, InstantiateAtRunTime) {
  ASSERT_FALSE(engine().scenes().loadNow("Base", platform::LoadMode::Single));
  // Loading Base may already have recorded steps, and the log is compared as a whole below, so it
  // has to start empty here.
  Probe::log().clear();
  platform::SceneNode* n =
      engine().instantiate("prefabs/runner.json", platform::Vec3(4, 0, 0), platform::identity());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->position(), platform::Vec3(4, 0, 0));
  // The order is part of the contract: a probe is created and enabled before its child's probe is
  // created. No "started" entry is expected, as no frame has run since the instance was made.
  EXPECT_EQ(Probe::log(), (std::vector<std::string>{"Runner:created", "Runner:enabled", "Body:created",
                                                    "Body:enabled"}));
  // instantiate() has no error to return, so a failure shows as a null pointer plus a logged
  // message that names the file.
  EXPECT_EQ(engine().instantiate("prefabs/missing.json"), nullptr);
  EXPECT_TRUE(log.contains("prefabs/missing.json"));
}

// Each bad file is written to a scratch assets folder and must be refused with a message that
// names the file and the entry; nothing of it may stay loaded.
TEST_F(SceneFiles, BadFilesAreRejectedWithTheFileAndTheEntry) {
  // `expected` is searched for inside the message, so a case may give only the part that matters
  // to it. In the nesting case chain0 is level 1 and chain16 is level 17, the first one past the
  // limit of 16, which is why the message names chain16.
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
      {R"({"nodes": [{"prefab": "prefabs/loop.json"}]})",
       "nodes[0]: prefab 'prefabs/loop.json' includes itself (prefabs/loop.json -> prefabs/loop.json)"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "scene": "Nowhere"}]}]})",
       "(Probe).scene: scene 'Nowhere' is not in the build list"},
      {R"({"nodes": [)", "not valid JSON"},
      {R"({"things": []})", "expected an object with a list \"nodes\""},
      // Content the game cannot load: refused before anything is built.
      {R"({"nodes": [{"name": "Ok"}, {"prefab": "prefabs/ping.json"}]})",
       "nodes[1]: prefab 'prefabs/ping.json' includes itself (prefabs/ping.json -> "
       "prefabs/pong.json -> prefabs/ping.json)"},
      {R"({"nodes": [{"prefab": "prefabs/chain0.json"}]})",
       "nodes[0]: prefab 'prefabs/chain16.json' is nested deeper than 16"},
      {R"({"nodes": [{"name": "A"}, {"name": "B", "children": [{"prefab": "prefabs/bomb0.json"}]}]})",
       "nodes[1]: the scene expands to 1111113 nodes with its prefabs, more than the 250000 "
       "allowed (this entry places 1111112)"},
      {R"({"nodes": [{"name": "X", "children": [{"prefab": "prefabs/missing.json"}]}]})",
       "nodes[0]: prefab 'prefabs/missing.json': "},
      {R"({"nodes": [{"prefab": "prefabs"}]})", "prefabs: cannot be read (not a regular file)"},
      // A number a float cannot hold used to become infinity (undefined behaviour).
      {R"({"nodes": [{"name": "X", "position": [1e300, 0, 0]}]})",
       "'X'.position: number out of range: 1e+300"},
      {R"({"nodes": [{"name": "X", "scale": -1e39}]})", "'X'.scale: number out of range"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "speed": 1e300}]}]})",
       "(Probe).speed: number out of range"},
      {R"({"nodes": [{"name": "X", "components": [{"type": "Probe", "count": 18446744073709551615}]}]})",
       "(Probe).count: integer out of range: 18446744073709551615"},
      // A layer number that only fits after wrapping to 32 bits.
      {R"({"nodes": [{"name": "X", "layer": 4294967304}]})", "unknown layer 4294967304"},
  };
  // One scratch folder serves all the cases. The prefabs are written once, and each case adds a
  // scene file under a name of its own.
  testing_support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "scenes");
  std::filesystem::create_directories(folder.path() / "prefabs");
  // The "Legs" case needs a prefab that loads properly, so that the only problem left is the
  // override's unknown node.
  std::filesystem::copy(std::filesystem::path(TEST_DATA_DIR) / "assets/prefabs/runner.json",
                        folder.path() / "prefabs/runner.json");
  std::ofstream(folder.path() / "prefabs/loop.json") << R"({"prefab": "prefabs/loop.json"})";
  // A prefab that includes itself through another.
  std::ofstream(folder.path() / "prefabs/ping.json")
      << R"({"name": "Ping", "children": [{"prefab": "prefabs/pong.json"}]})";
  std::ofstream(folder.path() / "prefabs/pong.json")
      << R"({"name": "Pong", "children": [{"name": "Ball"}, {"prefab": "prefabs/ping.json"}]})";
  // Seventeen prefabs, each placing the next.
  for (int i = 0; i <= 16; ++i)
    std::ofstream(folder.path() / "prefabs" / ("chain" + std::to_string(i) + ".json"))
        << R"({"name": "C", "children": [{"prefab": "prefabs/chain)" << i + 1 << R"(.json"}]})";
  // Seven small prefabs that each place ten of the next: 1,111,111 nodes.
  for (int i = 0; i < 7; ++i) {
    std::string children;
    // The `i < 6` condition leaves bomb6 without children, which ends the chain. The sum is 1 + 10
    // + 100 + ... + 1,000,000 = 1,111,111 nodes. The scene in the case adds A and B, giving
    // 1,111,113 in total, and the entry for B places itself and the prefab, 1,111,112.
    for (int k = 0; i < 6 && k < 10; ++k)
      children += std::string(k ? ", " : "") + R"({"prefab": "prefabs/bomb)" + std::to_string(i + 1) + R"(.json"})";
    std::ofstream(folder.path() / "prefabs" / ("bomb" + std::to_string(i) + ".json"))
        << R"({"name": "B", "children": [)" << children << "]}";
  }
  // With no layer called "Nope" here, that case fails on the name. The numeric case uses
  // 4294967304, which is 2^32 + 8 and would turn into 8 if it were cut to 32 bits.
  std::ofstream(folder.path() / "project.json") << R"({"layers": ["Default"]})";
  // A valid second scene in the build list, so that validateAll() below has something to pass as
  // well as something to report.
  std::ofstream(folder.path() / "scenes/Elsewhere.json") << R"({"nodes": []})";
  int index = 0;
  for (const Case& c : cases) {
    // A fresh engine per case: parsed files are cached for the engine's life.
    std::string name = "Bad" + std::to_string(index++);
    std::ofstream(folder.path() / "scenes" / (name + ".json")) << c.content;
    // The fixture is taken down before `fresh` is built, and set up again only after the inner
    // block has destroyed `fresh`. Keep the two calls paired around the block.
    TearDown();
    {
      platform::Engine fresh(folder.path());
      registerProbes(fresh.registry());
      fresh.scenes().setBuildList({name, "Elsewhere"});
      auto error = fresh.scenes().loadNow(name, platform::LoadMode::Single);
      ASSERT_TRUE(error.has_value()) << c.content;
      // The expected texts leave out the file name, so its presence is checked separately here.
      EXPECT_NE(error->find(".json: "), std::string::npos) << *error;
      EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
      EXPECT_EQ(fresh.scenes().loadedCount(), 0);
      // Some cases hold a valid node or a known component next to the bad entry; even then no
      // probe may be found afterwards.
      EXPECT_EQ(fresh.findFirst<Probe>(), nullptr);
      // Exactly one problem for the two scenes in the list: the bad one is reported once and
      // Elsewhere not at all.
      EXPECT_EQ(fresh.scenes().validateAll().size(), 1u);
    }
    SetUp();
  }
}

// Files that are no content: a pipe (opening it would wait for a writer forever), a file
// larger than any scene (refused before it is read) and a scene of too many nodes.
TEST_F(SceneFiles, PipesHugeFilesAndTooManyNodesAreRefusedWithoutReading) {
  testing_support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "scenes");
  const auto scenes = folder.path() / "scenes";
  // mkfifo() returns 0 on success. Without this check a failed call would leave no file, and the
  // case would be testing an absent file instead.
  ASSERT_EQ(mkfifo((scenes / "Pipe.json").c_str(), 0600), 0);
  std::ofstream(scenes / "Huge.json") << R"({"nodes": [)";
  // The limit is 64 * 1024 * 1024 = 67108864 bytes, so the file has 67108865, the figure in the
  // expected message. Growing the file this way takes hardly any disk space.
  std::filesystem::resize_file(scenes / "Huge.json",
                               platform::SceneManager::kMaxContentBytes + 1);  // sparse
  {
    // The inner scope closes the stream, so the whole file is on disk before an engine reads it.
    std::ofstream many(scenes / "Many.json");
    many << R"({"nodes": [{})";
    // One node is written before the loop and kMaxNodes in it, 250001 in all. Indices start at 0,
    // so nodes[250000] is the first one over the limit.
    for (std::uint64_t i = 0; i < platform::kMaxNodes; ++i) many << ",{}";
    many << "]}";
  }
  struct Case {
    const char* scene;
    const char* expected;
  } cases[] = {
      {"Pipe", "Pipe.json: cannot be read (not a regular file)"},
      {"Huge", "Huge.json: cannot be read (67108865 bytes, more than the 64 MB a content file may hold)"},
      {"Many", "Many.json: nodes[250000]: the scene expands to 250001 nodes with its prefabs, more "
               "than the 250000 allowed"},
      {"Absent", "Absent.json: cannot be read (no such file)"},
  };
  TearDown();
  for (const Case& c : cases) {
    platform::Engine fresh(folder.path());
    // No components are registered, because none of these files gets as far as describing one.
    fresh.scenes().setBuildList({"Pipe", "Huge", "Many", "Absent"});
    auto error = fresh.scenes().loadNow(c.scene, platform::LoadMode::Single);
    ASSERT_TRUE(error.has_value()) << c.scene;
    EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
    EXPECT_EQ(fresh.scenes().loadedCount(), 0);
  }
  SetUp();
}

// Content names its files relative to the content folder, and nothing outside it is read: a
// prefab named by a path that climbs out or by an absolute one is refused (the outside file is
// a good prefab, so reading it would load), the message naming the scene file and the path; an
// instance made at run time from such a path is refused too.
TEST_F(SceneFiles, PrefabsOutsideTheContentFolderAreRefusedUnread) {
  testing_support::TempFolder folder;
  // The content root is a subfolder of the scratch folder, so outside.json can lie next to it, out
  // of the root but still within the scratch folder.
  const auto root = folder.path() / "assets";
  std::filesystem::create_directories(root / "scenes");
  std::filesystem::create_directories(root / "prefabs");
  const auto outside = folder.path() / "outside.json";
  std::ofstream(outside) << R"({ "name": "Outsider" })";
  std::ofstream(root / "prefabs" / "inside.json") << R"({ "name": "Insider" })";
  struct Case {
    const char* scene;
    // A std::string and not a literal, since the absolute path is known only when the test runs.
    std::string prefab;
    std::string says;
  };
  const Case cases[] = {
      {"Up", "../outside.json", "leads outside the content folder"},
      {"Around", "prefabs/../../outside.json", "leads outside the content folder"},
      {"Absolute", outside.string(), "is an absolute path"},
  };
  TearDown();
  {
    platform::Engine fresh(root);
    std::vector<std::string> names{"Inside"};
    // The "./" step makes the path unusual without leaving the root, so the check has to go by
    // where a path leads and not refuse every dotted one.
    std::ofstream(root / "scenes" / "Inside.json") << R"({ "nodes": [ { "prefab": "prefabs/./inside.json" } ] })";
    for (const Case& c : cases) {
      names.push_back(c.scene);
      // dump() writes the path as a quoted JSON string and escapes what needs it, so the scene
      // stays valid JSON whatever the scratch folder is called.
      std::ofstream(root / "scenes" / (std::string(c.scene) + ".json"))
          << R"({ "nodes": [ { "prefab": )" << platform::Json(c.prefab).dump() << " } ] }";
    }
    fresh.scenes().setBuildList(names);
    ASSERT_FALSE(fresh.scenes().loadNow("Inside", platform::LoadMode::Single)) << "a path that stays inside is fine";
    for (const Case& c : cases) {
      // One engine serves all these cases, which works because each scene has its own file and its
      // own name in the build list.
      auto error = fresh.scenes().loadNow(c.scene, platform::LoadMode::Single);
      ASSERT_TRUE(error.has_value()) << c.scene;
      EXPECT_NE(error->find(std::string(c.scene) + ".json"), std::string::npos) << *error;
      EXPECT_NE(error->find(c.prefab), std::string::npos) << *error;
      EXPECT_NE(error->find(c.says), std::string::npos) << *error;
      // "Outsider" occurs only inside the outside file, so finding it in the message would mean
      // that the file had been read.
      EXPECT_EQ(error->find("Outsider"), std::string::npos) << *error;
    }
    // Loading a good scene again shows that the refusals left the engine usable, and gives the
    // instantiate() call below a loaded scene to work in.
    ASSERT_FALSE(fresh.scenes().loadNow("Inside", platform::LoadMode::Single));
    // This local capture hides the fixture's `log`, which belongs to the part already torn down.
    testing_support::LogCapture log;
    EXPECT_EQ(fresh.instantiate("../outside.json", nullptr), nullptr);
    EXPECT_TRUE(log.contains("leads outside the content folder"));
  }
  SetUp();
}

// Messages quote what the file holds cut to a readable length, however long it is, and count
// the problems past the first.
TEST_F(SceneFiles, MessagesQuoteLongValuesCutAndCountTheRest) {
  testing_support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "scenes");
  const std::string longName(100000, 'n'), longValue(100000, 'v');
  std::string nodes;
  // Each of these nodes has one unknown key, which makes 1000 problems. The bad count in the first
  // node is reported in full, and these are the "1000 more" of the message.
  for (int i = 0; i < 1000; ++i) nodes += R"(, {"name": "X", "oops": 1})";
  std::ofstream(folder.path() / "scenes/Long.json")
      << R"({"nodes": [{"name": ")" << longName << R"(", "components": [{"type": "Probe", "count": ")"
      << longValue << R"("}]})" << nodes << "]}";
  TearDown();
  {
    platform::Engine fresh(folder.path());
    // Probe has to be known, or the first problem would be an unknown component type and not the
    // overlong count.
    registerProbes(fresh.registry());
    fresh.scenes().setBuildList({"Long"});
    auto error = fresh.scenes().loadNow("Long", platform::LoadMode::Single);
    ASSERT_TRUE(error.has_value());
    // The two quoted values hold 200,000 characters together, so staying under 1000 is possible
    // only if both are cut. The substr() keeps a failing test's own output short.
    EXPECT_LT(error->size(), 1000u) << error->substr(0, 2000);
    EXPECT_NE(error->find("nodes[0] 'nnnn"), std::string::npos) << *error;
    // The name is cut with "..." inside its quotes, and the rest of the path follows whole, so the
    // entry can still be located.
    EXPECT_NE(error->find("...' components[0] (Probe).count: expected an integer, got \"vvv"),
              std::string::npos) << *error;
    EXPECT_NE(error->find("(and 1000 more problems)"), std::string::npos) << *error;
  }
  SetUp();
}

// An instance made while the game runs meets the same limits: a prefab that includes itself
// or expands too far is refused with a message, and nothing of it is left behind.
TEST_F(SceneFiles, InstancesThatIncludeThemselvesOrExpandTooFarAreRefused) {
  testing_support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "scenes");
  std::filesystem::create_directories(folder.path() / "prefabs");
  // An empty scene gives instances a place to go and makes any leftover node visible in
  // rootCount().
  std::ofstream(folder.path() / "scenes/Empty.json") << R"({"nodes": []})";
  std::ofstream(folder.path() / "prefabs/a.json") << R"({"name": "A", "children": [{"prefab": "prefabs/b.json"}]})";
  std::ofstream(folder.path() / "prefabs/b.json") << R"({"name": "B", "children": [{"prefab": "prefabs/a.json"}]})";
  for (int i = 0; i < 7; ++i) {  // ten of ten of ... : 1,111,111 nodes
    std::string children;
    for (int k = 0; i < 6 && k < 10; ++k)
      children += std::string(k ? ", " : "") + R"({"prefab": "prefabs/bomb)" + std::to_string(i + 1) + R"(.json"})";
    std::ofstream(folder.path() / "prefabs" / ("bomb" + std::to_string(i) + ".json"))
        << R"({"name": "B", "children": [)" << children << "]}";
  }
  TearDown();
  {
    platform::Engine fresh(folder.path());
    testing_support::LogCapture captured;
    fresh.scenes().setBuildList({"Empty"});
    ASSERT_FALSE(fresh.scenes().loadNow("Empty", platform::LoadMode::Single));
    EXPECT_EQ(fresh.instantiate("prefabs/a.json"), nullptr);
    EXPECT_TRUE(captured.contains("prefab 'prefabs/a.json' includes itself (prefabs/a.json -> "
                                  "prefabs/b.json -> prefabs/a.json)"));
    // The count is the prefab's alone, 1,111,111, as no scene nodes are added to it here.
    EXPECT_EQ(fresh.instantiate("prefabs/bomb0.json"), nullptr);
    EXPECT_TRUE(captured.contains("instantiate: 'prefabs/bomb0.json': it expands to 1111111 nodes "
                                  "with its prefabs, more than the 250000 allowed"));
    // Both refused instances must have left the scene as it was, without even a root node.
    EXPECT_EQ(fresh.scenes().loaded(0)->rootCount(), 0u);
    // The same family of prefabs entered further down gives 1111 nodes, well under the limit. It
    // loads, so the refusal above comes from the size and not from the nesting.
    platform::SceneNode* four = fresh.instantiate("prefabs/bomb3.json");  // 1 + 10 + 100 + 1000
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(fresh.scenes().loaded(0)->rootCount(), 1u);
    EXPECT_EQ(four->childCount(), 10u);
  }
  SetUp();
}

}  // namespace
}  // namespace scene_test
