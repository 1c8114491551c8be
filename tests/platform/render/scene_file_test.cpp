// Slip Away tests. Render components and materials read from scene files; material tweens.
#include <gtest/gtest.h>

#include "platform/render/components.h"
#include "platform/render/material_tweens.h"
#include "platform/render/register.h"
#include "platform/tween/properties.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Rgba;

// Covers three things: what a scene file puts into render components, how a file with a bad
// material is refused, and when renderers share a material or hold their own. The first fixture
// loads named scenes from the test data folder and reads the results back from the live
// components. The second builds two renderers on one library material, changes it by tween, by
// property name or by adding its name again, and compares both renderers with the shared object.
// The copy test at the end needs no engine.
class RenderSceneFileTest : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override { platform::registerRenderComponents(r); }
  std::filesystem::path assetsRoot() const override { return TEST_DATA_DIR; }
  void SetUp() override {
    EngineTest::SetUp();
    // Lists every scene that the tests of this fixture load by name.
    engine().scenes().setBuildList({"level", "bad_material", "bad_material_key"});
  }
};

TEST_F(RenderSceneFileTest, LevelFileSetsEveryComponent) {
  // The load returns an optional error, so an empty result means success and a filled one carries
  // the text to print.
  auto error = engine().scenes().loadNow("level", platform::LoadMode::Single);
  ASSERT_FALSE(error) << *error;
  auto* camera = platform::Camera::main();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 50);
  EXPECT_FLOAT_EQ(camera->farClip, 300);
  ASSERT_NE(platform::Sun::main(), nullptr);
  EXPECT_FLOAT_EQ(platform::Sun::main()->shadowStrength, 0.4f);
  ASSERT_NE(platform::Sky::main(), nullptr);
  // Compares pointers, not colours: the sky must hold the library's own "Sky" object, so that
  // later changes to it are seen.
  EXPECT_EQ(platform::Sky::main()->material, engine().system<platform::Materials>().find("Sky"));
  auto* track = engine().findFirst<platform::TrackRibbon>();
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(track->isStatic);
  EXPECT_GT(track->mesh()->triangleCount(), 20u);
  EXPECT_NEAR(track->mesh()->bounds.size().x, 6, 0.5f);  // 4 wide, curving 2 to the side
  EXPECT_EQ(track->sharedMaterial()->mainColor(), Rgba(128 / 255.0f, 128 / 255.0f, 128 / 255.0f));
  auto* crate = engine().scenes().activeScene()->find("Crate")->getComponent<platform::MeshRenderer>();
  EXPECT_EQ(crate->shape(), platform::MeshShape::Cylinder);
  EXPECT_EQ(crate->sharedMaterial()->name(), "Default");
  const platform::Bounds b = crate->worldBounds();
  EXPECT_NEAR(b.center.y, 0.5f, 1e-4);
  EXPECT_NEAR(b.extents.y, 1, 1e-4);
}

TEST_F(RenderSceneFileTest, UnknownMaterialAndBadKeysAreRejectedByName) {
  // Each message starts at the node's name or at the key and is searched for as a substring, so
  // the text before it is left open.
  const std::pair<const char*, const char*> cases[] = {
      {"bad_material", "Crate' components[0] (MeshRenderer).material: unknown material 'NoSuchMaterial'"},
      {"bad_material_key", "material.colour: unknown material key 'colour'"}};
  for (auto [scene, message] : cases) {
    // Both loads run on one engine, so the second case also shows that a refused scene does not
    // hide the next error.
    auto error = engine().scenes().loadNow(scene, platform::LoadMode::Single);
    ASSERT_TRUE(error) << scene;
    EXPECT_NE(error->find(message), std::string::npos) << *error;
  }
}

class MaterialTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Test");
    shared = engine().system<platform::Materials>().add("Crowd", platform::ShaderKind::Toon);
    shared->setMainColor(Rgba(1, 0, 0));
    shared->setColor("_OutlineColor", Rgba(0.2f, 0, 0));
    // Walks over the addresses of the two members, so that assigning through r fills in a and b
    // themselves.
    for (auto* r : {&a, &b}) {
      *r = &engine().createNode("Person").addComponent<platform::MeshRenderer>();
      (*r)->setSharedMaterial(shared);
    }
  }
  platform::MaterialPtr shared;
  platform::MeshRenderer* a = nullptr;
  platform::MeshRenderer* b = nullptr;
};

TEST_F(MaterialTest, ColourTweenOnOneRendererLeavesTheOthersAndTheSharedMaterial) {
  platform::MaterialTweens::color(*a, "_Color", Rgba(0, 0, 1), 0.5f).setEase(platform::Ease::Linear);
  platform::MaterialTweens::color(*a, "_OutlineColor", Rgba(0, 0, 1), 0.5f).setEase(platform::Ease::Linear);
  // Runs past the 0.5 s of both tweens, so the end values are compared and the easing plays no
  // part. The tweens run together on one renderer, and neither may cancel the other.
  stepSeconds(0.6f);
  // Once tweened, a answers sharedMaterial() with its own material: blue here, while shared is
  // still red below.
  EXPECT_EQ(a->sharedMaterial()->mainColor(), Rgba(0, 0, 1));
  EXPECT_EQ(a->sharedMaterial()->color("_OutlineColor"), Rgba(0, 0, 1));
  EXPECT_EQ(b->sharedMaterial(), shared);
  EXPECT_EQ(shared->mainColor(), Rgba(1, 0, 0));
}

TEST_F(MaterialTest, SharedMaterialTweenReachesEveryUser) {
  platform::MaterialTweens::floatTo(shared, "_SwipeOpacity", 0, 0.2f);
  // Set after the tween is made, so a final 0 can only come from the tween's own writes.
  shared->setFloat("_SwipeOpacity", 1);
  stepSeconds(0.3f);
  EXPECT_FLOAT_EQ(a->sharedMaterial()->getFloat("_SwipeOpacity"), 0);
  EXPECT_FLOAT_EQ(b->sharedMaterial()->getFloat("_SwipeOpacity"), 0);
}

TEST_F(MaterialTest, NamedPropertiesReachTheRenderersOwnMaterial) {
  platform::Component* owner = nullptr;
  auto colour = platform::findColorProperty(a->node(), "_OutlineColor", &owner);
  ASSERT_TRUE(colour);
  EXPECT_EQ(owner, a);
  colour.set(Rgba(0, 1, 0));
  // The fixture never sets this float, yet the lookup has to find it by name, just as it finds the
  // colour that was set.
  auto opacity = platform::findFloatProperty(a->node(), "_SwipeOpacity", &owner);
  ASSERT_TRUE(opacity);
  opacity.set(0.25f);
  EXPECT_TRUE(a->hasOwnMaterial());
  EXPECT_EQ(a->material().color("_OutlineColor"), Rgba(0, 1, 0));
  EXPECT_FLOAT_EQ(a->material().getFloat("_SwipeOpacity"), 0.25f);
  EXPECT_EQ(shared->color("_OutlineColor"), Rgba(0.2f, 0, 0));
  // A name that is no property gives an empty result, which tests as false.
  EXPECT_FALSE(platform::findFloatProperty(a->node(), "speed", &owner));
}

TEST_F(MaterialTest, AddingANameAgainUpdatesTheMaterialItsUsersHold) {
  auto again = std::make_shared<platform::Material>("Crowd", platform::ShaderKind::Unlit);
  again->setMainColor(Rgba(0, 1, 0));
  // The library keeps the object it already has and takes over the new one's shader and colour, so
  // pointers held by renderers stay good.
  EXPECT_EQ(engine().system<platform::Materials>().add(again), shared);
  EXPECT_EQ(b->sharedMaterial()->shader(), platform::ShaderKind::Unlit);
  EXPECT_EQ(b->sharedMaterial()->mainColor(), Rgba(0, 1, 0));
}

TEST(MaterialCopyTest, CopyTakesShaderAndEveryPropertyButKeepsItsName) {
  platform::Material from("Night", platform::ShaderKind::Sky);
  from.setColor("_Color1", Rgba(0, 0, 0.2f));
  from.setFloat("_Glow", 2);
  from.setTexture("_MainTex", "Star");
  platform::Material to("Sky");
  const unsigned before = to.version();
  to.copyPropertiesFrom(from);
  EXPECT_EQ(to.name(), "Sky");
  EXPECT_EQ(to.shader(), platform::ShaderKind::Sky);
  EXPECT_EQ(to.color("_Color1"), Rgba(0, 0, 0.2f));
  EXPECT_FLOAT_EQ(to.getFloat("_Glow"), 2);
  EXPECT_EQ(to.texture("_MainTex"), "Star");
  // The version has to grow with the copy, so that a holder comparing versions can notice the
  // change.
  EXPECT_GT(to.version(), before);
  EXPECT_EQ(to.color("_Missing"), Rgba::clear());
  EXPECT_FALSE(to.transparent());
  // An alpha of 0.5 in the main colour is enough to make the material transparent; the shader is
  // not touched.
  to.setMainColor(Rgba(1, 1, 1, 0.5f));
  EXPECT_TRUE(to.transparent());
}

}  // namespace
