// Slip Away tests. Scene events: calls wired in scene and prefab files, invoked in order, and
// the files that wire them wrongly refused with the file and the entry named.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/scene/scene_event.h"
#include "tests/support/engine_fixture.h"

namespace scene_event_test {
namespace {

// Lists of method calls held in a component are read from scene files or wired in code, then
// invoked, and the tests check which methods ran and in what order. The lamps' methods append
// their label and method name to the log returned here, while lit keeps the net effect per lamp.
// Switch holds the list under test. The log is static and outlives an engine, so SetUp empties it,
// and a test that looks up nodes with at() must call load() first.
std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

struct Lamp : platform::Component {
  std::string label;
  int lit = 0;
  // Virtual, so a call made through &Lamp::TurnOn still runs the override when the object is a
  // BigLamp.
  virtual void TurnOn() {
    ++lit;
    calls().push_back(label + ".TurnOn");
  }
  void TurnOff() {
    --lit;
    calls().push_back(label + ".TurnOff");
  }
  int Count() {  // a result is dropped
    calls().push_back(label + ".Count");
    return lit;
  }
  // A template on the registered type, so BigLamp can reuse it without a describe of its own. The
  // order of the method entries matters to the last test, whose expected message lists them as
  // TurnOn, TurnOff, Count.
  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("label", &T::label)
        .method("TurnOn", &T::TurnOn)
        .method("TurnOff", &T::TurnOff)
        .method("Count", &T::Count);
  }
};

// Found by the base type's name, and its override is what runs.
struct BigLamp : Lamp {
  void TurnOn() override {
    // Steps by ten where the base steps by one, so lit alone tells which version ran.
    lit += 10;
    calls().push_back(label + ".TurnOn(big)");
  }
};

// Describes a field but no methods, which is why a call that names Switch as its component is
// refused with "it has: none".
struct Switch : platform::Component {
  platform::SceneEvent onPress;
  static void describe(platform::Fields<Switch>& f) { f.add("onPress", &Switch::onPress); }
};

// Kept outside the fixture so that the engines built by hand in the last test can register the
// same types.
void registerTypes(platform::ComponentRegistry& r) {
  r.add<Lamp>("Lamp");
  r.add<BigLamp>("BigLamp");
  r.add<Switch>("Switch");
}

class SceneEvents : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    calls().clear();
    engine().scenes().setBuildList({"Events"});
  }
  void registerComponents(platform::ComponentRegistry& r) override { registerTypes(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  void load() {
    auto error = engine().scenes().loadNow("Events", platform::LoadMode::Single);
    ASSERT_FALSE(error) << *error;
  }
  // The path must name a node that holds a T, because the result is dereferenced. EXPECT_NE is
  // used since ASSERT_NE returns no value and so needs a void function.
  template <class T>
  T& at(const char* path) {
    platform::SceneNode* n = engine().scenes().loaded(0)->find(path);
    EXPECT_NE(n, nullptr) << path;
    return *n->getComponent<T>();
  }
};

TEST_F(SceneEvents, WiredInASceneFileAndCalledInListOrder) {
  load();
  Switch& s = at<Switch>("Switch");
  ASSERT_EQ(s.onPress.size(), 4u);
  // Entry 1 is wired to lamp B under the base name, yet the log below shows "(big)": the name
  // finds the component, and the object's real type decides which body runs.
  EXPECT_EQ(s.onPress.call(1).component, "Lamp");
  EXPECT_EQ(s.onPress.call(3).method, "TurnOff");
  EXPECT_TRUE(calls().empty());  // loading calls nothing
  s.onPress.invoke();
  EXPECT_EQ(calls(), (std::vector<std::string>{"A.TurnOn", "B.TurnOn(big)", "A.Count", "A.TurnOff"}));
  // A gets +1 from TurnOn, nothing from Count and -1 from TurnOff, which leaves 0. B gets a single
  // +10.
  EXPECT_EQ(at<Lamp>("Lamps/A").lit, 0);
  EXPECT_EQ(at<Lamp>("Lamps/B").lit, 10);
  at<Switch>("Silent").onPress.invoke();  // no list: nothing, no complaint
  EXPECT_EQ(calls().size(), 4u);

  // A disabled listener is still called; a destroyed one is skipped.
  calls().clear();
  at<Lamp>("Lamps/B").setEnabled(false);
  // Three of the four entries point at A. The destruction takes effect at the end of the frame, so
  // step() has to run before the second invoke.
  engine().destroy(at<Lamp>("Lamps/A"));
  step();
  s.onPress.invoke();
  EXPECT_EQ(calls(), (std::vector<std::string>{"B.TurnOn(big)"}));
  EXPECT_TRUE(log.warnings().empty());
}

TEST_F(SceneEvents, PrefabCallsStayInsideTheirInstanceAndOverridesReplaceTheList) {
  load();
  at<Switch>("Left").onPress.invoke();
  at<Switch>("Right").onPress.invoke();
  EXPECT_EQ(at<Lamp>("Left/Bulb").lit, 1);
  // Had the override been added to the prefab's list instead of replacing it, the prefab's TurnOn
  // would have brought the sum to -1.
  EXPECT_EQ(at<Lamp>("Right/Bulb").lit, -2);  // the override's two calls, not the prefab's one
  // Instantiated at run time, the prefab's calls reach the new instance's own bulb.
  platform::SceneNode* third = engine().instantiate("prefabs/lamp_switch.json");
  ASSERT_NE(third, nullptr);
  third->getComponent<Switch>()->onPress.invoke();
  EXPECT_EQ(third->find("Bulb")->getComponent<Lamp>()->lit, 1);
  // Would read 2 if the new instance's call had been bound to Left's bulb.
  EXPECT_EQ(at<Lamp>("Left/Bulb").lit, 1);
}

TEST_F(SceneEvents, CodeWiresByNameAndListenersMayChangeTheListWhileCalled) {
  auto& node = engine().createNode("Desk");
  auto& lamp = node.addComponent<BigLamp>();
  lamp.label = "desk";
  auto& s = node.addComponent<Switch>();
  EXPECT_TRUE(s.onPress.add(lamp, "TurnOff"));
  EXPECT_FALSE(s.onPress.add(lamp, "Explode"));
  EXPECT_TRUE(log.contains("'BigLamp' has no method 'Explode' that scenes may call"));
  EXPECT_FALSE(s.onPress.add(s, "TurnOn"));
  // The two refused calls were not stored.
  EXPECT_EQ(s.onPress.size(), 1u);

  // A listener that empties the list: the calls after it are not made, and nothing breaks.
  struct Clearer : platform::Component {
    // Not owned. It points at the very event that invokes Clear, and must be set before that
    // invoke.
    platform::SceneEvent* list = nullptr;
    void Clear() {
      calls().push_back("clear");
      list->clear();
    }
    static void describe(platform::Fields<Clearer>& f) { f.method("Clear", &Clearer::Clear); }
  };
  engine().registry().add<Clearer>("Clearer");
  auto& clearer = node.addComponent<Clearer>();
  clearer.list = &s.onPress;
  ASSERT_TRUE(s.onPress.add(clearer, "Clear"));
  // Wired after Clear to make the check meaningful: an invoke that walked a copy of the list taken
  // at the start would still log this call.
  ASSERT_TRUE(s.onPress.add(lamp, "TurnOn"));
  s.onPress.invoke();
  EXPECT_EQ(calls(), (std::vector<std::string>{"desk.TurnOff", "clear"}));
  EXPECT_TRUE(s.onPress.empty());
}

TEST_F(SceneEvents, BadCallsAreRefusedWithTheFileAndTheEntry) {
  // onPress is pasted into the scene as raw JSON, and expected is a part of the message. In the
  // second case the first entry is valid, so the reported index has to be 1.
  struct Case {
    const char* onPress;
    const char* expected;
  } cases[] = {
      {R"([{"target": "Lamp", "component": "Lamp", "method": "Explode"}])",
       "nodes[1] 'Switch' components[0] (Switch).onPress[0]: 'Lamp' has no method 'Explode' "
       "that scenes may call (it has: TurnOn, TurnOff, Count)"},
      {R"([{"target": "Lamp", "component": "Lamp", "method": "TurnOn"},
           {"target": "Lamp", "component": "Switch", "method": "TurnOn"}])",
       "(Switch).onPress[1]: 'Switch' has no method 'TurnOn' that scenes may call (it has: none)"},
      {R"([{"target": "Lamp", "component": "Lantern", "method": "TurnOn"}])",
       "(Switch).onPress[0]: unknown component type 'Lantern'"},
      {R"([{"target": "Nowhere", "component": "Lamp", "method": "TurnOn"}])",
       "(Switch).onPress[0]: reference 'Nowhere' resolves to nothing"},
      {R"([{"target": "Switch", "component": "Lamp", "method": "TurnOn"}])",
       "(Switch).onPress[0]: reference 'Switch': the node has no Lamp"},
      {R"([{"target": "Lamp", "method": "TurnOn"}])",
       "(Switch).onPress[0]: a call needs \"component\" as a string"},
      {R"([{"target": "Lamp", "component": "Lamp", "method": "TurnOn", "args": [1]}])",
       "(Switch).onPress[0]: unknown key 'args' in a call"},
      {R"({"target": "Lamp", "component": "Lamp", "method": "TurnOn"})",
       "(Switch).onPress: expected a list of calls"},
  };
  testing_support::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "scenes");
  std::ofstream(folder.path() / "project.json") << R"({"layers": ["Default"]})";
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "Bad" + std::to_string(index++);
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // engine reads it. Switch is the second node, hence "nodes[1]" in the first expected text.
    std::ofstream(folder.path() / "scenes" / (name + ".json"))
        << R"({"nodes": [{"name": "Lamp", "components": [{"type": "Lamp"}]},
                         {"name": "Switch", "components": [{"type": "Switch", "onPress": )"
        << c.onPress << "}]}]}";
    // The fixture goes down before the fresh engine is built and comes back after the inner block
    // has destroyed it, so the two do not overlap.
    TearDown();
    {
      platform::Engine fresh(folder.path());
      registerTypes(fresh.registry());
      fresh.scenes().setBuildList({name});
      auto error = fresh.scenes().loadNow(name, platform::LoadMode::Single);
      ASSERT_TRUE(error.has_value()) << c.onPress;
      EXPECT_NE(error->find(name + ".json: "), std::string::npos) << *error;
      EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
      EXPECT_EQ(fresh.scenes().loadedCount(), 0);
    }
    SetUp();
  }
}

}  // namespace
}  // namespace scene_event_test
