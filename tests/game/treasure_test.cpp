// Slip Away tests. Treasures on the fixture level: five chests on the runner's line at z = 8, 10,
// ..., 16, the green crowd A around z = 30. Picking up stacks them on the runner's container with
// a life each; hiding fades them with the runner; a surviving hit throws the top one off as a
// free physics object; the finish cashes 50 points each.
#include "platform/physics/collider.h"
#include "tests/game/stealth_level.h"

namespace stealth {
namespace {

const Vec3 kInA{0, 0, 29};
const Vec3 kOutside{0, 0, 20};

class Treasures : public StealthLevel {
 protected:
  void SetUp() override {
    StealthLevel::SetUp();
    load("Stealth");
    for (int i = 1; i <= 5; ++i) {
      chests.push_back(find<game::Treasure>("Treasures/T" + std::to_string(i)));
      ASSERT_NE(chests.back(), nullptr);
    }
    crowdColor = find<game::CrowdTrigger>("CrowdA")->CrowdColor();
    runnerCollider = chara->Body()->node().getComponent<platform::Collider>();
    ASSERT_NE(runnerCollider, nullptr);
  }
  // The runner walks into chest i where it lies.
  void pickUp(int i) {
    holdAt(chests[i]->node().position(), 3);
    ASSERT_TRUE(chests[i]->HasTriggered()) << "chest " << i;
  }
  // The runner's collider touches chest i wherever the runner is.
  void touch(int i) { platform::ComponentEvents::triggerEnter(*chests[i], *runnerCollider); }
  // Every part of a chest's look has `color` as its main colour.
  ::testing::AssertionResult wears(game::Treasure& t, const Rgba& color) {
    for (auto* r : t.node().getComponentsInChildren<platform::MeshRenderer>(true))
      if (!near(r->material().mainColor(), color))
        return ::testing::AssertionFailure() << r->node().path() << " wears " << str(r->material().mainColor());
    return ::testing::AssertionSuccess();
  }
  platform::SceneNode& container() { return *stack().treasureContainer; }

  std::vector<game::Treasure*> chests;
  Rgba crowdColor;
  platform::Collider* runnerCollider = nullptr;
};

class TreasureStacking : public Treasures, public ::testing::WithParamInterface<float> {};

TEST_P(TreasureStacking, ThreeChestsStackAtZeroOneAndTwoOfTheirHeights) {
  const float scaleY = GetParam();
  container().setLocalScale({1, scaleY, 1});
  const auto chimes = platform::Audio::started("Pickup");
  for (int i = 0; i < 3; ++i) pickUp(i);
  step();
  ASSERT_EQ(stack().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    game::Treasure& t = *chests[i];
    EXPECT_EQ(t.node().parent(), &container());
    const Vec3 offset = t.node().position() - container().position();
    EXPECT_NEAR(glm::dot(offset, container().up()), t.Height() * static_cast<float>(i), 0.01f)
        << "chest " << i << " sits " << i << " of its own heights above the container";
    EXPECT_NEAR(glm::length(offset - container().up() * glm::dot(offset, container().up())), 0, 0.01f);
  }
  EXPECT_FLOAT_EQ(chara->Life(), 4) << "a life each";
  EXPECT_EQ(platform::Audio::started("Pickup") - chimes, 3u) << "a chime each";
  EXPECT_TRUE(animator().getBool("IsHolding"));
  EXPECT_EQ(haptics(), std::vector<platform::HapticType>(3, platform::HapticType::LightImpact));
  // Still trigger volumes on kinematic bodies while carried.
  EXPECT_TRUE(chests[0]->OwnCollider()->isTrigger());
  EXPECT_TRUE(chests[0]->Rb()->isKinematic());
}

INSTANTIATE_TEST_SUITE_P(ContainerScale, TreasureStacking, ::testing::Values(1.0f, 2.0f));

TEST_F(Treasures, AChestTouchedTwiceIsAddedOnceAndOnlyThePlayerPicksUp) {
  const auto chimes = platform::Audio::started("Pickup");
  touch(0);
  touch(0);
  EXPECT_EQ(stack().Count(), 1);
  EXPECT_FLOAT_EQ(chara->Life(), 2);
  EXPECT_EQ(platform::Audio::started("Pickup") - chimes, 1u);

  // The runner's death trigger is not the player's body.
  auto* trigger = node("Runner/Body/DeathTrigger")->getComponent<platform::Collider>();
  platform::ComponentEvents::triggerEnter(*chests[1], *trigger);
  EXPECT_EQ(stack().Count(), 1);
  EXPECT_FALSE(chests[1]->HasTriggered());
}

TEST_F(Treasures, CarriedChestsTakeTheCrowdColourWithTheRunnerAndComeBackWithIt) {
  pickUp(0);                 // carried before the hide
  holdAt(kInA, 2);           // hidden
  touch(1);                  // picked up while hidden
  holdAt(kInA, 40);
  EXPECT_TRUE(wears(*chests[0], crowdColor));
  EXPECT_TRUE(wears(*chests[1], crowdColor)) << "fades over the last hide's duration";
  EXPECT_TRUE(near(chests[2]->Renderer()->material().mainColor(), chests[2]->BaseColor()))
      << "one still lying on the track is not the runner's";

  holdAt(kOutside, 40);
  EXPECT_TRUE(near(chests[0]->Renderer()->material().mainColor(), chests[0]->BaseColor()));
  EXPECT_TRUE(near(chests[1]->Renderer()->material().mainColor(), chests[1]->BaseColor()));
  EXPECT_TRUE(near(chests[1]->Renderer()->material().color("_OutlineColor"), chests[1]->BaseOutlineColor()));
  // Each part of the chest has its own colours back (gold bands stay gold).
  auto* band = node("Runner/Body/TreasureStack/T2/Look/BandLeft")->getComponent<platform::MeshRenderer>();
  EXPECT_FALSE(near(band->material().mainColor(), chests[1]->BaseColor()));
}

TEST_F(Treasures, AChestThrownOffWhileHiddenKeepsTheCrowdColour) {
  pickUp(0);
  pickUp(1);
  holdAt(kInA, 40);
  chara->Hit(1);  // the top one, chest 1, flies off
  ASSERT_TRUE(chests[1]->IsEjected());
  holdAt(kOutside, 40);
  EXPECT_TRUE(wears(*chests[1], crowdColor)) << "not re-coloured once thrown off";
  EXPECT_TRUE(near(chests[0]->Renderer()->material().mainColor(), chests[0]->BaseColor()))
      << "the one still carried came back";
}

TEST_F(Treasures, ASurvivedHitThrowsTheTopChestOffAsAFreePhysicsObject) {
  pickUp(0);
  pickUp(1);
  game::Treasure& top = *chests[1];
  const Vec3 before = top.node().position();
  chara->Hit(1);
  EXPECT_FLOAT_EQ(chara->Life(), 2);
  EXPECT_EQ(stack().Count(), 1);
  EXPECT_TRUE(animator().getBool("IsHolding")) << "one still carried";
  EXPECT_EQ(top.node().parent(), nullptr);
  EXPECT_LT(glm::distance(top.node().position(), before), 0.01f) << "detached where it was";
  EXPECT_FALSE(top.OwnCollider()->isTrigger());
  EXPECT_EQ(top.node().layer(), 0);
  EXPECT_FALSE(top.Rb()->isKinematic());

  holdAt(chara->Position(), 12);
  const Vec3 flown = top.node().position();
  EXPECT_GT(flown.y, before.y + 0.3f) << "pushed up from below";
  EXPECT_LT(flown.x, before.x) << "and away from its +x side";

  // Lying on the ground again, it is an ordinary object: no second pickup.
  touch(1);
  EXPECT_EQ(stack().Count(), 1);

  // Losing the last lets go of the stack; a new pickup takes it up again.
  chara->Hit(1);
  EXPECT_EQ(stack().Count(), 0);
  EXPECT_FALSE(animator().getBool("IsHolding"));
  pickUp(2);
  EXPECT_TRUE(animator().getBool("IsHolding"));
}

// On the track a chest floats above the road, a size larger, turning, under its glow; once it
// is picked up, and again when a hit throws it off, it is its own size at its own place with the
// glow off, so that the stack stands as before.
TEST_F(Treasures, ALyingChestFloatsUnderItsGlowAndOffTheTrackItIsItsOwnSizeWithoutIt) {
  game::Treasure& chest = *chests[0];
  platform::SceneNode* look = chest.look.get();
  platform::SceneNode* glow = chest.glow.get();
  ASSERT_NE(look, nullptr);
  ASSERT_NE(glow, nullptr);
  // The prefab's own pose of the look, before the first frame moves it.
  const Vec3 ownScale(0.8f);
  step(20);
  EXPECT_TRUE(glow->activeInHierarchy());
  EXPECT_GT(look->localPosition().y, chest.hover - chest.bob - 0.01f) << "lifted off the road";
  EXPECT_NEAR(look->localScale().x, ownScale.x * chest.lyingScale, 1e-3f);
  const platform::Quat turned = look->localRotation();
  step(10);
  EXPECT_LT(std::abs(glm::dot(turned, look->localRotation())), 0.9999f) << "it turns";

  auto settled = [&](const char* when) {
    EXPECT_FALSE(glow->activeInHierarchy()) << when;
    EXPECT_NEAR(look->localPosition().y, 0.0f, 1e-4f) << when;
    EXPECT_NEAR(look->localScale().x, ownScale.x, 1e-4f) << when;
  };
  pickUp(0);
  settled("carried");
  pickUp(1);
  const float stacked = chests[1]->node().localPosition().y;
  EXPECT_NEAR(stacked, chest.Height() / chests[1]->node().parent()->lossyScale().y, 1e-3f)
      << "the second stands one chest's height up, as before";
  step(30);
  settled("carried, later");
  chara->Hit(1);
  chara->Hit(1);
  ASSERT_TRUE(chest.IsEjected());
  step(30);
  settled("thrown off");
}

TEST_F(Treasures, FiveChestsAreCashedAs250InStepsOf50) {
  for (int i = 0; i < 5; ++i) pickUp(i);
  stack().GetScore();
  EXPECT_EQ(runner::GameManager::Instance()->score, 250);
  EXPECT_EQ(HoldAtStart::scoresShown, (std::vector<int>{50, 100, 150, 200, 250}));
  EXPECT_EQ(stack().Count(), 5) << "cashing leaves the stack as it is";
}

TEST_F(Treasures, ASurvivedHitWithAnEmptyStackThrowsNothingAndSaysSo) {
  chara->AddLife(2);  // a total life above 1 allows it
  log.clear();
  chara->Hit(1);
  EXPECT_FLOAT_EQ(chara->Life(), 2);
  EXPECT_FALSE(chara->IsDead);
  EXPECT_EQ(stack().Count(), 0);
  EXPECT_FALSE(animator().getBool("IsHolding"));
  EXPECT_EQ(log.warnings().size(), 1u);
  EXPECT_TRUE(log.contains("no treasure to throw off"));
  // The stack works on afterwards.
  pickUp(0);
  chara->Hit(1);
  EXPECT_TRUE(chests[0]->IsEjected());
}

}  // namespace
}  // namespace stealth
