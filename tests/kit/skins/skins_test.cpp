// Slip Away tests. Skins: the skin of a level at the boundaries (levels per skin, the cycle,
// the first level's own rule), what each item kind writes, their order, the switch that keeps
// every material untouched, the empty list that turns the whole mechanism off, lists too short
// for a skin, and SkinModules showing the current skin's group.
#include "kit/skins/skins.h"

#include <gtest/gtest.h>

#include "kit/core/save_manager.h"
#include "kit/skins/register.h"
#include "platform/render/register.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Rgba;

// Builds a small scene with one skin item of each kind, lets the manager choose a skin from the
// saved level, and reads back what was written into two materials and a sun. Each skin has its own
// colour from shade, so a colour found on the ground tells which skin was applied. The saved level
// is global state, so the fixture keeps a copy and puts it back. Tests call build, may then change
// the items or lists, and only afterwards step, because the skin is applied during that first
// step.
Rgba shade(int i) { return Rgba(0.1f * static_cast<float>(i + 1), 0.2f, 0.3f, 1); }
// Gives the custom parameter a value that differs from the main colour of the same skin, so a
// write into the wrong property shows up. Alpha is kept.
Rgba half(Rgba c) { return Rgba(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a); }

class Skins : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerRenderComponents(r);
    kit::registerSkinComponents(r);
  }
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Skins");
    saved = kit::SaveManager::currentSave;
    // Some tests call TearDown and SetUp again in the middle, and node pointers from the previous
    // engine must not survive into the next build.
    groups.clear();
  }
  // Restores the save even after a failed check, so the level of one test does not leak into the
  // next.
  void TearDown() override {
    kit::SaveManager::currentSave = saved;
    EngineTest::TearDown();
  }

  // A manager with one item of each kind over `count` skins, and a SkinModules of `count`
  // groups; nothing starts until the next step.
  void build(int level, int perSkin, int count, bool changeSkin = true) {
    kit::SaveManager::currentSave.level = level;
    auto& lib = engine().system<platform::Materials>();
    ground = lib.add("TestGround");
    // Starting values such as 9, 8, 7 and 0.77 match no skin, so a target that still holds them
    // was not written to.
    ground->setMainColor(Rgba(9, 9, 9, 1));
    water = lib.add("TestWater");
    water->setMainColor(Rgba(8, 8, 8, 1));
    auto& root = engine().createNode("Skins");
    auto& sunNode = root.createChild("Sun");
    sun = &sunNode.addComponent<platform::Sun>();
    sun->color = Rgba(7, 7, 7, 1);
    sun->shadowStrength = 0.77f;
    auto& items = root.createChild("Items");
    auto& color = items.addComponent<kit::SkinItemColor>();
    // Four items share this material but write different properties: main colour, _Color1, _Glow
    // and _MainTex. The material replacement works on the water, so its full copy does not wipe
    // them.
    color.mat = ground;
    auto& custom = items.addComponent<kit::SkinItemCustomParam>();
    custom.mat = ground;
    custom.param = "Color1";
    auto& hdr = items.addComponent<kit::SkinItemCustomHDRParam>();
    hdr.mat = ground;
    hdr.param = "Glow";
    auto& light = items.addComponent<kit::SkinItemLightColor>();
    light.lightItem = sun;
    auto& replace = items.addComponent<kit::SkinItemReplaceMaterial>();
    replace.currentMaterial = water;
    auto& texture = items.addComponent<kit::SkinItemReplaceTexture>();
    texture.mat = ground;
    for (int i = 0; i < count; ++i) {
      color.skins.push_back(shade(i));
      custom.skins.push_back(half(shade(i)));
      // Above 1 on purpose: skin 2 gets 4.5 in red, which any clamping to the usual colour range
      // would cut down.
      hdr.skins.push_back(Rgba(2.5f + static_cast<float>(i), 1, 1, 1));
      light.skins.push_back(shade(i));
      light.shadowStrengths.push_back(0.1f * static_cast<float>(i));
      // These source materials are not added to the library; the item holds them only to be copied
      // from.
      auto m = std::make_shared<platform::Material>("TestWater" + std::to_string(i));
      m->setMainColor(shade(i));
      m->setFloat("_Wave", static_cast<float>(i));
      replace.mats.push_back(m);
      texture.texs.push_back("Picture" + std::to_string(i));
    }
    manager = &root.addComponent<kit::SkinManager>();
    manager->skinItems = {&color};
    manager->skinItemsCustomParam = {&custom};
    manager->skinItemsCustomHDRParam = {&hdr};
    manager->skinItemsLightColor = {&light};
    manager->skinItemsReplaceMaterialParam = {&replace};
    manager->skinItemsReplaceTextureParam = {&texture};
    // The switch and the levels per skin must be set before the first step, when the manager picks
    // its skin.
    manager->changeSkin = changeSkin;
    manager->changeSkinEveryLevel = perSkin;
    auto& modulesNode = engine().createNode("Modules");
    for (int i = 0; i < count; ++i) groups.push_back(&modulesNode.createChild("Group" + std::to_string(i)));
    modulesNode.setActive(false);  // created (as a scene file would) with its groups set
    modules = &modulesNode.addComponent<kit::SkinModules>();
    for (auto* g : groups) modules->parents.push_back(g);
    modulesNode.setActive(true);
  }
  // The skin whose values the materials and the sun hold now.
  int worn() const {
    // There is one group per skin, so the number of groups bounds the search. The comparison can
    // be exact because shade computes the same floats again. -1 means that the ground wears no
    // skin.
    for (int i = 0; i < static_cast<int>(groups.size()); ++i)
      if (ground->mainColor() == shade(i)) return i;
    return -1;
  }
  // Returns an index only when exactly one group is active: -1 stands for none and -2 for several,
  // and -2 stays once it is set. A comparison with the expected index thus also proves that the
  // others are hidden.
  int shownGroup() const {
    int shown = -1;
    for (int i = 0; i < static_cast<int>(groups.size()); ++i)
      if (groups[i]->activeSelf()) shown = shown == -1 ? i : -2;
    return shown;
  }

  // A copy of the whole save, taken in SetUp before build changes the level.
  kit::GameData saved;
  platform::MaterialPtr ground, water;
  // The raw pointers below lead into the current engine's scene and are valid only until TearDown;
  // build sets them anew.
  platform::Sun* sun = nullptr;
  kit::SkinManager* manager = nullptr;
  kit::SkinModules* modules = nullptr;
  std::vector<platform::SceneNode*> groups;
};

TEST_F(Skins, TheSkinFollowsTheLevelAcrossItsBoundaries) {
  const struct {
    // The index is level / perSkin in whole numbers, modulo count: level 14 gives 14 / 5 = 2,
    // level 15 gives 3, which wraps to 0. It is listed apart from worn because level 1 can make
    // them differ.
    int level, perSkin, count, index, worn;
  } cases[] = {
      {1, 5, 3, 0, 0},   {4, 5, 3, 0, 0},  {5, 5, 3, 1, 1},  {9, 5, 3, 1, 1},  {10, 5, 3, 2, 2},
      {14, 5, 3, 2, 2},  {15, 5, 3, 0, 0}, {19, 5, 3, 0, 0}, {20, 5, 3, 1, 1}, {2, 1, 3, 2, 2},
      {1, 1, 3, 1, 0},   // the first level computes skin 1 but wears skin 0
      {3, 2, 4, 1, 1},   {0, 0, 3, 0, 0},  // 0 levels per skin counts as 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.perSkin) + " a skin, " +
                 std::to_string(c.count) + " skins");
    // The bare calculation is checked first, so a failure here points at the formula and not at
    // the scene.
    EXPECT_EQ(kit::SkinManager::SkinOfLevel(c.level, c.perSkin, c.count), c.index);
    // Each case needs a fresh engine and fresh materials, or the colours of the previous case
    // could pass for those of this one. The framework's own TearDown then closes the last one.
    TearDown();
    SetUp();
    build(c.level, c.perSkin, c.count);
    step();
    EXPECT_EQ(manager->CurrentSkinIndex(), c.index);
    EXPECT_EQ(manager->DifferentColorsCount(), c.count);
    EXPECT_EQ(worn(), c.worn);
    // The groups follow the computed index, not the worn skin: at level 1 with one level per skin,
    // group 1 shows while the ground wears skin 0.
    EXPECT_EQ(shownGroup(), c.index) << "SkinModules shows the chosen skin's group";
  }
}

TEST_F(Skins, EachItemKindWritesItsSkinIntoItsMaterialOrLight) {
  build(10, 5, 3);
  step();
  ASSERT_EQ(manager->CurrentSkinIndex(), 2);
  EXPECT_EQ(ground->mainColor(), shade(2));
  EXPECT_EQ(ground->color("_Color1"), half(shade(2))) << "param Color1 addresses _Color1";
  EXPECT_FLOAT_EQ(ground->color("_Glow").r, 4.5f) << "high-dynamic-range values pass unclamped";
  EXPECT_EQ(sun->color, shade(2));
  // Strengths rise by 0.1 a skin, so skin 2 has 0.2.
  EXPECT_FLOAT_EQ(sun->shadowStrength, 0.2f);
  EXPECT_EQ(water->mainColor(), shade(2));
  EXPECT_FLOAT_EQ(water->getFloat("_Wave"), 2) << "every property of the skin's material is copied";
  EXPECT_EQ(water->name(), "TestWater") << "the material keeps its own name";
  EXPECT_EQ(ground->texture("_MainTex"), "Picture2");

  // The number in the name is the index counted from 0, so SetSkin1 applies shade(1), the second
  // skin.
  manager->SetSkin1();  // an editor button: applies, the chosen skin stays
  EXPECT_EQ(ground->mainColor(), shade(1));
  EXPECT_EQ(manager->CurrentSkinIndex(), 2);
  // Emptied so that the warning found below can only come from SetSkin3. With three skins the last
  // index is 2.
  log.clear();
  manager->SetSkin3();
  EXPECT_TRUE(log.contains("there is no skin 3 of 3"));
  EXPECT_EQ(ground->mainColor(), shade(1)) << "a skin that does not exist changes nothing";
}

TEST_F(Skins, WithoutTheSwitchOrWithoutReplaceMaterialsNothingIsTouched) {
  build(10, 5, 3, false);
  step();
  // Level 10 would give skin 2, so 0 shows that the choice was skipped altogether.
  EXPECT_EQ(manager->CurrentSkinIndex(), 0);
  EXPECT_EQ(ground->mainColor(), Rgba(9, 9, 9, 1));
  EXPECT_EQ(water->mainColor(), Rgba(8, 8, 8, 1));
  EXPECT_EQ(sun->color, Rgba(7, 7, 7, 1));
  EXPECT_EQ(shownGroup(), 0) << "the first group shows";

  TearDown();
  SetUp();
  build(10, 5, 3);
  // Cleared after build but before the step, so the manager already meets the empty list when it
  // starts. The other items still hold three skins each, yet the count of skins drops to 0.
  manager->skinItemsReplaceMaterialParam.clear();
  step();
  EXPECT_EQ(manager->CurrentSkinIndex(), 0);
  EXPECT_EQ(manager->DifferentColorsCount(), 0);
  EXPECT_EQ(ground->mainColor(), Rgba(9, 9, 9, 1)) << "the empty list turns everything off";
  EXPECT_FLOAT_EQ(sun->shadowStrength, 0.77f);
}

TEST_F(Skins, AnItemTooShortForTheSkinIsLeftOutWithAWarningAndTheOthersApply) {
  build(5, 5, 3);
  // Level 5 gives skin 1, and one entry covers only skin 0. The list is cut before the step so
  // that the first application meets the gap.
  engine().findFirst<kit::SkinItemColor>()->skins.resize(1);
  step();
  EXPECT_EQ(manager->CurrentSkinIndex(), 1);
  EXPECT_TRUE(log.contains("SkinItemColor on 'Skins/Items' has 1 entries, none for skin 1"));
  EXPECT_EQ(ground->mainColor(), Rgba(9, 9, 9, 1));
  // The water shows that one short item does not stop the rest of the skin from being applied.
  EXPECT_EQ(water->mainColor(), shade(1));
}

TEST_F(Skins, ReplacedMaterialsComeAfterColoursSoTheyWinOnTheSameMaterial) {
  build(5, 5, 3);
  // Points the replacement at the ground, so that it competes with the colour, parameter and
  // texture items for one material.
  engine().findFirst<kit::SkinItemReplaceMaterial>()->currentMaterial = ground;
  step();
  // The copied wave value proves that the replacement really reached the ground, without which the
  // next two checks would say nothing about order.
  EXPECT_FLOAT_EQ(ground->getFloat("_Wave"), 1);
  EXPECT_FALSE(ground->hasColor("_Color1")) << "the copy replaced what the custom param wrote";
  // The replacement copies every property, so a texture written before it would be lost as _Color1
  // was; finding Picture1 shows that the texture was written later.
  EXPECT_EQ(ground->texture("_MainTex"), "Picture1") << "textures come last of all";
}

}  // namespace
