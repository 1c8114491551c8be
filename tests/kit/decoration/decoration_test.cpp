// Slip Away tests. Decoration: the wrap of TweenAxisMoveLimit (and its one-sided test), the
// glide and jump back of TweenAxisMove, TweenPosition's six legs, TweenRotation's cycle of
// 2 x (delay + duration), legs of no length refused, and the small components: a world-axis
// spin, billboards, a position in a material, a random colour, one random child.
#include <gtest/gtest.h>

#include "kit/decoration/register.h"
#include "kit/decoration/scene_bits.h"
#include "kit/decoration/tweens.h"
#include "platform/core/random.h"
#include "platform/render/register.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec3;

bool near(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) { return glm::length(a - b) < tolerance; }

class Decoration : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerRenderComponents(r);
    kit::registerDecorationComponents(r);
  }
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Decoration");
  }
  // A component added to an inactive node, set up, then the node activated: as a scene loads.
  // Frames stepped until `done` holds (at most `most`).
  template <class F>
  int framesUntil(F&& done, int most) {
    for (int i = 1; i <= most; ++i) {
      step();
      if (done()) return i;
    }
    return most + 1;
  }
  template <class T, class F>
  T& place(platform::SceneNode& node, F&& setup) {
    node.setActive(false);
    T& c = node.addComponent<T>();
    setup(c);
    node.setActive(true);
    return c;
  }
};

TEST_F(Decoration, AxisMoveLimitWrapsPastTheEndOnlyWhateverTheDirection) {
  auto& right = engine().createNode("Right");
  auto& left = engine().createNode("Left");
  for (auto* n : {&right, &left}) {
    place<TweenAxisMoveLimit>(*n, [&](TweenAxisMoveLimit& c) {
      c._object = n;
      c._type = n == &right ? TweenAxisMoveLimit::ObjectType::Right : TweenAxisMoveLimit::ObjectType::Left;
      c._axisStart = 0;
      c._axisEnd = 10;
      c._speed = 5;
    });
    n->setPosition(Vec3(0, 1, 2));
  }
  float lowest = 0;
  bool wrapped = false;
  for (int i = 0; i < 60 * 3; ++i) {
    const float before = right.position().x;
    step();
    if (right.position().x < before) {
      wrapped = true;
      EXPECT_GT(before + 5.0f / 60.0f, 10) << "it wraps only once past the end";
      EXPECT_FLOAT_EQ(right.position().x, 0);
      EXPECT_FLOAT_EQ(right.position().y, 1) << "the other coordinates stay";
    }
    lowest = std::min(lowest, left.position().x);
  }
  EXPECT_TRUE(wrapped);
  EXPECT_NEAR(left.position().x, -15, 0.01f) << "leftwards never exceeds the end: no wrap, for ever";
}

TEST_F(Decoration, AxisMoveGlidesAlongItsAxisAndJumpsBackAndVoidStaysStill) {
  auto& glide = engine().createNode("Glide");
  glide.setPosition(Vec3(1, 2, 3));
  place<TweenAxisMove>(glide, [&](TweenAxisMove& c) {
    c._object = &glide;
    c._type = TweenAxisMove::ObjectType::Z;
    c._addToAxis = 4;
    c._duration = 1;
  });
  auto& still = engine().createNode("Still");
  still.setPosition(Vec3(5, 5, 5));
  place<TweenAxisMove>(still, [&](TweenAxisMove& c) {
    c._object = &still;
    c._addToAxis = 4;
  });
  float farthest = 0;
  bool back = false;
  for (int i = 0; i < 60 * 3 / 2; ++i) {
    const float before = glide.position().z;
    step();
    farthest = std::max(farthest, glide.position().z);
    if (glide.position().z < before) back = near(glide.position(), Vec3(1, 2, 3), 0.1f) || back;
    EXPECT_FLOAT_EQ(glide.position().x, 1);
  }
  EXPECT_NEAR(farthest, 7, 0.05f);
  EXPECT_TRUE(back) << "back where it was created, then again";
  EXPECT_GT(glide.position().z, 3.5f) << "the second glide is under way";
  EXPECT_TRUE(near(still.position(), Vec3(5, 5, 5)));
}

TEST_F(Decoration, TweenPositionVisitsItsFivePositionsAndComesHome) {
  auto& prop = engine().createNode("Prop");
  prop.setLocalPosition(Vec3(9, 0, 0));
  place<TweenPosition>(prop, [&](TweenPosition& c) {
    c.rt = &prop;
    c.duration = 0.5f;
    c.position1 = Vec3(1, 0, 0);
    c.position2 = Vec3(2, 0, 0);
    c.position3 = Vec3(3, 0, 0);
    c.position4 = Vec3(4, 0, 0);
    c.position5 = Vec3(5, 0, 0);
  });
  // Each leg ends on its stop, in order, within its duration (and the frame a chained leg
  // takes to begin).
  const float stops[] = {1, 2, 3, 4, 5, 9, 1};
  for (float x : stops) {
    const int frames = framesUntil([&] { return std::abs(prop.localPosition().x - x) < 1e-4f; }, 60);
    EXPECT_GE(frames, 25) << "towards " << x;
    EXPECT_LE(frames, 33) << "towards " << x;
  }
}

TEST_F(Decoration, TweenRotationWaitsBeforeEachLegSoACycleIsTwiceDelayPlusDuration) {
  auto& arrow = engine().createNode("Arrow");
  place<TweenRotation>(arrow, [&](TweenRotation& c) {
    c.rt = &arrow;
    c.rotation = Vec3(0, 0, 90);
    c.duration = 0.5f;
    c.delay = 0.25f;
  });
  // Out after 0.25 + 0.5 s, still for 0.25 s, home after 0.25 + 0.5 s more: 1.5 s a cycle.
  for (int cycle = 0; cycle < 2; ++cycle) {
    const int out = framesUntil([&] { return std::abs(arrow.localEulerAngles().z - 90) < 0.01f; }, 120);
    EXPECT_NEAR(out, 45, 3) << "cycle " << cycle;
    const int rest = framesUntil([&] { return std::abs(arrow.localEulerAngles().z - 90) > 0.01f; }, 120);
    EXPECT_NEAR(rest, 16, 2) << "the delay before the way back";
    const int home = framesUntil([&] { return std::abs(arrow.localEulerAngles().z) < 0.01f; }, 120);
    EXPECT_NEAR(home, 29, 2);
  }
}

TEST_F(Decoration, LegsOfNoLengthAreRefusedInsteadOfSpinningForEver) {
  auto& prop = engine().createNode("Prop");
  place<TweenPosition>(prop, [&](TweenPosition& c) {
    c.rt = &prop;
    c.duration = 0;
    c.position1 = Vec3(1, 0, 0);
  });
  step(3);
  EXPECT_TRUE(log.contains("TweenPosition on 'Prop' stays still"));
  EXPECT_TRUE(near(prop.localPosition(), Vec3(0)));
}

TEST_F(Decoration, RotateOverTimeTurnsAboutTheWorldAxisWhateverTheObjectsOwnTurn) {
  auto& prop = engine().createNode("Prop");
  prop.setEulerAngles(Vec3(90, 0, 0));  // its own z now points down
  prop.addComponent<kit::RotateOverTime>();
  const Vec3 right0 = prop.right();
  step(60);
  // 50 degrees about world z: the right axis (in the xy plane) turned by 50 in that plane.
  const Vec3 r = prop.right();
  EXPECT_NEAR(r.z, right0.z, 1e-3f);
  EXPECT_NEAR(glm::degrees(std::acos(glm::clamp(glm::dot(r, right0), -1.0f, 1.0f))), 50, 0.5f);
}

TEST_F(Decoration, SmallComponentsFaceTheCameraFeedMaterialsAndPickColoursAndChildren) {
  auto& camNode = engine().createNode("Camera");
  camNode.setEulerAngles(Vec3(20, 35, 30));  // rolled 30 degrees
  camNode.addComponent<platform::Camera>();
  auto& sprite = engine().createNode("Sprite");
  sprite.addComponent<kit::Billboard>();
  auto& mover = engine().createNode("Mover");
  mover.setPosition(Vec3(1, 2, 3));
  auto mat = std::make_shared<platform::Material>("Wind");
  mat->setVector("_Wind", platform::Vec4(9));
  place<kit::PositionToMatVector>(mover, [&](kit::PositionToMatVector& c) {
    c._transform = &mover;
    c._material = mat;
    c._matFloat = "_Wind";
  });
  auto& box = engine().createNode("Box");
  auto& renderer = box.addComponent<platform::MeshRenderer>();
  place<kit::AssignRandomColorAtStart>(box, [&](kit::AssignRandomColorAtStart& c) { c.mr = &renderer; });
  step();
  EXPECT_NEAR(glm::dot(sprite.forward(), camNode.forward()), 1, 1e-4f) << "parallel to the view";
  EXPECT_NEAR(sprite.right().y, 0, 1e-4f) << "upright: the camera's roll does not turn it";
  EXPECT_EQ(mat->vector("_Wind"), platform::Vec4(1, 2, 3, 0)) << "the fourth component is 0";
  ASSERT_TRUE(renderer.hasOwnMaterial());
  const platform::Rgba c = renderer.material().color("_BaseColor");
  const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  EXPECT_NEAR(mx, 0.95f, 1e-3f) << "value 0.95";
  EXPECT_NEAR((mx - mn) / mx, 0.9f, 1e-3f) << "saturation 0.9";
  EXPECT_FLOAT_EQ(c.a, 1);

  // One child of several shown, each child in turn over many draws; one child always.
  int seen[3] = {};
  for (int draw = 0; draw < 60; ++draw) {
    auto& parent = engine().createNode("Variants");
    parent.setActive(false);
    for (int i = 0; i < 3; ++i) {
      std::string name = "V";  // appended: GCC 12 warns of an overlap in "V" + to_string()
      name += std::to_string(i);
      parent.createChild(name);
    }
    parent.addComponent<kit::EnableRandomChild>();
    parent.setActive(true);
    int shown = 0;
    for (int i = 0; i < 3; ++i)
      if (parent.child(i)->activeSelf()) ++shown, ++seen[i];
    EXPECT_EQ(shown, 1);
  }
  for (int s : seen) EXPECT_GT(s, 5);
  auto& single = engine().createNode("Single");
  single.createChild("Only").setActive(false);
  single.addComponent<kit::EnableRandomChild>();
  EXPECT_TRUE(single.child(0)->activeSelf());
}

}  // namespace
