// Slip Away tests. The layout of the game scene's screens at a phone's 540x960: what a player
// must read is not covered by something else shown with it, a button's icon stands clear of its
// label, and the failed screen's card holds what is shown over the fallen runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/ui/economy.h"
#include "tests/kit/ui/screens_fixture.h"

namespace screens_test {
namespace {

// A node's rect on the screen, in pixels.
struct Box {
  float x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool contains(const Box& o) const { return x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1; }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "[" << b.x0 << "," << b.y0 << " .. " << b.x1 << "," << b.y1 << "]";
}

class LayoutTest : public ScreensTest {
 protected:
  void TearDown() override {
    kit::UIManagerBase::forcedScreenType.clear();
    ScreensTest::TearDown();
  }
  static Box boxOf(const platform::SceneNode& n) {
    const auto* rect = n.getComponent<platform::UiRect>();
    EXPECT_NE(rect, nullptr) << n.name();
    if (!rect) return {0, 0, 0, 0};
    platform::Vec3 c[4];
    rect->worldCorners(c);
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const platform::Vec3& p : c) {
      b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
  }
  Box boxAt(const std::string& path) { return boxOf(node(path)); }
  void openOn(const char* screenType) {
    kit::UIManagerBase::forcedScreenType = screenType;
    load();
    stepSeconds(1.5f);  // the intro's sets have played
  }
};

// With the keys spent the offer of three more keys comes in where the keys were: neither it, its
// button nor the decline link may lie over a chest (the last chest opened shows its prize's label
// at the bottom of its tile). Nor may the keys, nor the Next button of a room opened to the end.
TEST_F(LayoutTest, TheChestRoomsOfferButtonsAndKeysStayClearOfTheChests) {
  openOn("Screen_ChestRoom");
  kit::Screen_ChestRoom& room = *screens().chestRoom.get();
  ASSERT_EQ(room.Cells().size(), 9u);
  const std::string at = "UI/Screens/ChestRoom/";
  for (const char* below : {"KeyGroup", "Next"})
    for (const kit::UIChestRoomCell* cell : room.Cells())
      EXPECT_FALSE(boxAt(at + below).overlaps(boxOf(cell->node())))
          << below << " over " << cell->node().name();

  for (std::size_t i : {6u, 7u, 8u}) tap(middleOf(*room.Cells()[i]->BTN_cell));
  ASSERT_EQ(room.CurrentKeyCount(), 0);
  stepSeconds(room.delayToDisplaySkip + 1);
  for (const char* offer : {"MoreKeys/Label", "MoreKeys/Watch", "NoThanks"}) {
    ASSERT_TRUE(node(at + offer).activeInHierarchy()) << offer;
    for (const kit::UIChestRoomCell* cell : room.Cells())
      EXPECT_FALSE(boxAt(at + offer).overlaps(boxOf(cell->node())))
          << offer << " " << boxAt(at + offer) << " over " << cell->node().name() << " "
          << boxOf(cell->node());
  }
}

// Every button of the game scene that shows an icon beside its label keeps a gap between them (the
// label shrinks its text to its own rect, so the rects decide).
TEST_F(LayoutTest, AButtonsIconStandsClearOfItsLabel) {
  load();
  constexpr float kGap = 8;  // [Units: px]
  int pairs = 0;
  for (kit::UIButton* button : node("UI").getComponentsInChildren<kit::UIButton>(true)) {
    const platform::SceneNode& b = button->node();
    for (std::size_t i = 0; i < b.childCount(); ++i) {
      const platform::UiImage* icon = b.child(i)->getComponent<platform::UiImage>();
      if (!icon || icon->sprite.empty()) continue;
      for (std::size_t j = 0; j < b.childCount(); ++j) {
        if (!b.child(j)->getComponent<platform::UiText>()) continue;
        Box a = boxOf(*b.child(i)), t = boxOf(*b.child(j));
        a.x0 -= kGap, a.x1 += kGap;
        EXPECT_FALSE(a.overlaps(t))
            << b.name() << ": " << b.child(i)->name() << " " << boxOf(*b.child(i)) << " against "
            << b.child(j)->name() << " " << t;
        ++pairs;
      }
    }
  }
  EXPECT_GT(pairs, 0) << "no button with an icon and a label: the scene changed under the test";
}

// The failed screen shows over the runner where it fell (or where it stands, opened directly): its
// opaque card lies behind the title, the emoji, the hint and the button, so no part of the body
// shows between or through them.
TEST_F(LayoutTest, TheFailedScreensCardHoldsItsTitleEmojiHintAndButton) {
  openOn("Screen_LevelFailed");
  const std::string at = "UI/Screens/LevelFailed/";
  const Box card = boxAt(at + "Card");
  platform::SceneNode& screen = node("UI/Screens/LevelFailed");
  for (const char* part : {"Title", "Icon", "Hint", "TryAgain"}) {
    EXPECT_TRUE(card.contains(boxAt(at + part)))
        << part << " " << boxAt(at + part) << " outside " << card;
    EXPECT_LT(node(at + "Card").siblingIndex(), node(at + part).siblingIndex())
        << part << " is drawn first";
  }
  EXPECT_EQ(&screen, node(at + "Card").parent());
  EXPECT_EQ(node(at + "Card").getComponent<platform::UiImage>()->color.a, 1.0f)
      << "the body shows through";
}

}  // namespace
}  // namespace screens_test
