// Slip Away tests. Prefab overrides of fields that hold references (lists of references, lists
// of structs with references, single references): the final value of each field is bound, and
// nothing that an override replaced is left waiting to resolve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/scene/probe.h"
#include "tests/support/engine_fixture.h"

namespace scene_test {
namespace {

struct Part : platform::Component {
  std::string label;
  static void describe(platform::Fields<Part>& f) { f.add("label", &Part::label); }
};

struct Slot {
  platform::Ref<Part> part;
  int weight = 0;
  static void describe(platform::Fields<Slot>& f) {
    f.add("part", &Slot::part).add("weight", &Slot::weight);
  }
};

// Holds its parts the way a character body holds its models.
struct Rig : platform::Component {
  std::vector<platform::Ref<Part>> parts;
  std::vector<Slot> slots;
  platform::Ref<Part> anchor;
  static void describe(platform::Fields<Rig>& f) {
    f.add("parts", &Rig::parts).add("slots", &Rig::slots).add("anchor", &Rig::anchor);
  }
};

// "A B" for the parts, "A1 B2" for the slots; "-" for an empty reference.
std::string labelOf(const platform::Ref<Part>& p) { return p ? p->label : "-"; }
std::string labels(const std::vector<platform::Ref<Part>>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ' ';
    out += labelOf(p);
  }
  return out;
}
std::string labels(const std::vector<Slot>& slots) {
  std::string out;
  for (const auto& s : slots) {
    if (!out.empty()) out += ' ';
    out += labelOf(s.part) + std::to_string(s.weight);
  }
  return out;
}

class ReferenceOverrides : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().setBuildList({"RigOverrides", "RigBadOverride"});
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    registerProbes(r);
    r.add<Part>("Part");
    r.add<Rig>("Rig");
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }

  // Every reference of the rig points at a part of the rig's own instance, and reads as empty
  // once that part is gone (so each was bound to the live part, not to a stale copy).
  void expectOwnPartsAndNoneLeftOnceGone(platform::SceneNode& rigNode, const char* what) {
    SCOPED_TRACE(what);
    Rig* rig = rigNode.getComponent<Rig>();
    ASSERT_NE(rig, nullptr);
    platform::SceneNode* parts = rigNode.find("Parts");
    ASSERT_NE(parts, nullptr);
    auto own = [&](const platform::Ref<Part>& p) { return p && p->node().parent() == parts; };
    for (const auto& p : rig->parts) EXPECT_TRUE(own(p));
    for (const auto& s : rig->slots) EXPECT_TRUE(own(s.part));
    if (rig->anchor) {
      EXPECT_TRUE(own(rig->anchor));
    }
    engine().destroy(*parts);
    step();  // destruction happens at the end of the frame
    for (const auto& p : rig->parts) EXPECT_FALSE(p);
    for (const auto& s : rig->slots) EXPECT_FALSE(s.part);
    EXPECT_FALSE(rig->anchor);
  }
};

// Lists that an override makes longer (so the list moves), shorter or empty, and prefabs whose
// lists are overridden twice (inside a prefab, then again by the scene).
TEST_F(ReferenceOverrides, TheLastOverrideOfAListIsWhatResolves) {
  ASSERT_FALSE(engine().scenes().loadNow("RigOverrides", platform::LoadMode::Single));
  EXPECT_TRUE(log.warnings().empty());
  platform::Scene& s = *engine().scenes().loaded(0);
  struct Case {
    const char* rig;  // path of the node with the Rig
    const char* parts;
    const char* slots;
    const char* anchor;  // "" for none
  } cases[] = {
      {"Plain", "A B", "A1 B2", "A"},
      {"Longer", "C D E A", "E7 B8 C9", "E"},
      {"Shorter", "D", "", ""},
      {"Emptied", "", "A1 B2", "A"},
      {"Held/Rig", "C D E", "E5 D4 C3", "C"},
      {"Twice/Rig", "E B", "A6", "C"},
      {"Thrice/Rig", "A B C D E A B", "E5 D4 C3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rig);
    platform::SceneNode* node = s.find(c.rig);
    ASSERT_NE(node, nullptr);
    Rig* rig = node->getComponent<Rig>();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(labels(rig->parts), c.parts);
    EXPECT_EQ(labels(rig->slots), c.slots);
    EXPECT_EQ(rig->anchor ? rig->anchor->label : std::string(), c.anchor);
    expectOwnPartsAndNoneLeftOnceGone(*node, c.rig);
  }
}

// Instantiated from code, the prefab's own override inside it is what the instance gets, and a
// second instance is bound to its own parts.
TEST_F(ReferenceOverrides, InstancesMadeAtRunTimeBindTheirOwnOverriddenLists) {
  ASSERT_FALSE(engine().scenes().loadNow("RigOverrides", platform::LoadMode::Single));
  platform::SceneNode* first = engine().instantiate("prefabs/rig_holder.json");
  platform::SceneNode* second = engine().instantiate("prefabs/rig_holder.json");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (platform::SceneNode* holder : {first, second}) {
    Rig* rig = holder->find("Rig")->getComponent<Rig>();
    EXPECT_EQ(labels(rig->parts), "C D E");
    EXPECT_EQ(labels(rig->slots), "E5 D4 C3");
    EXPECT_EQ(rig->anchor->label, "C");
  }
  expectOwnPartsAndNoneLeftOnceGone(*first->find("Rig"), "first");
  expectOwnPartsAndNoneLeftOnceGone(*second->find("Rig"), "second");
}

// An override's own entries are still checked: one that resolves to nothing refuses the file and
// is named; the entries it replaced are not reported.
TEST_F(ReferenceOverrides, ABadEntryInAnOverrideIsNamedAndTheFileRefused) {
  auto error = engine().scenes().loadNow("RigBadOverride", platform::LoadMode::Single);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("RigBadOverride.json: "), std::string::npos) << *error;
  EXPECT_NE(error->find("overrides['Rig'] (Rig).parts[1]: reference 'Held/Rig/Parts/Z' resolves "
                        "to nothing"),
            std::string::npos)
      << *error;
  EXPECT_EQ(error->find("more problems"), std::string::npos) << *error;
  EXPECT_EQ(engine().scenes().loadedCount(), 0);
  EXPECT_EQ(engine().findFirst<Rig>(), nullptr);
}

}  // namespace
}  // namespace scene_test
