// Slip Away tests. The layout of the game scene's screens at a phone's 540x960: what a player
// must read is not covered by something else shown with it, a button's icon stands clear of its
// label, and the failed screen's card holds what is shown over the fallen runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/ui/economy.h"
#include "platform/ui/font.h"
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

// The glyphs a text draws, as one box on the screen (empty: nothing drawn).
std::optional<Box> inkOf(const platform::UiText& text) {
  const platform::Font* font = platform::Font::get(text.font);
  if (!font || text.text.empty()) return std::nullopt;
  const platform::UiRect& rect = *text.node().getComponent<platform::UiRect>();
  platform::TextStyle style;
  style.size = text.fontSize;
  style.align = text.alignment;
  style.wrap = text.wrap;
  style.shrinkToFit = text.shrinkToFit;
  style.minSize = text.minFontSize;
  style.lineSpacing = text.lineSpacing;
  const platform::TextLayout layout = font->layout(text.text, rect.size(), style);
  if (layout.glyphs.empty()) return std::nullopt;
  const platform::Mat4& m = text.node().localToWorld();
  std::optional<Box> ink;
  for (const platform::GlyphQuad& q : layout.glyphs)
    for (platform::Vec2 corner : {q.min, q.max}) {
      const platform::Vec4 p = m * platform::Vec4(rect.rectMin() + corner, 0, 1);
      if (!ink) ink = Box{p.x, p.y, p.x, p.y};
      ink->x0 = std::min(ink->x0, p.x), ink->y0 = std::min(ink->y0, p.y);
      ink->x1 = std::max(ink->x1, p.x), ink->y1 = std::max(ink->y1, p.y);
    }
  return ink;
}

// With a long level number and a big coin total, no text of a screen runs off the screen, into
// another text, or into the coin counter where the screen shows one (the level's title sits
// beside the counter at the top).
TEST_F(LayoutTest, TextsKeepClearOfEachOtherAndTheCoinCounterAndInsideTheScreen) {
  for (const char* type :
       {"Screen_Start", "Screen_LevelFailed", "Screen_LevelCompleted", "Screen_LevelCompleted_old",
        "Screen_LevelCompleted_ChestRoom", "Screen_ChestRoom", "Screen_RewardLoading",
        "Screen_RewardWon", "Screen_Debug_Rewarded"}) {
    SCOPED_TRACE(type);
    kit::UIManagerBase::forcedScreenType = type;
    load({128, 0, 987654, 0, 0});
    stepSeconds(1.5f);
    std::vector<kit::Screen*> on = shown();
    ASSERT_EQ(on.size(), 1u);
    platform::SceneNode* coins = nullptr;
    for (std::size_t i = 0; i < on[0]->node().childCount(); ++i)
      if (on[0]->node().child(i)->name() == "Coins") coins = on[0]->node().child(i);
    const Box screen = boxAt("UI/Screens");
    std::vector<std::pair<const platform::UiText*, Box>> inks;
    for (const platform::UiText* text : on[0]->node().getComponentsInChildren<platform::UiText>())
      if (const std::optional<Box> ink = inkOf(*text)) inks.emplace_back(text, *ink);
    EXPECT_GT(inks.size(), 1u);
    for (std::size_t i = 0; i < inks.size(); ++i) {
      const auto& [text, ink] = inks[i];
      EXPECT_TRUE(screen.contains(ink)) << text->text << " " << ink << " off the screen " << screen;
      if (coins && text->node().parent() != coins) {
        EXPECT_FALSE(ink.overlaps(boxOf(*coins)))
            << text->text << " " << ink << " runs into the counter";
      }
      for (std::size_t j = i + 1; j < inks.size(); ++j) {
        EXPECT_FALSE(ink.overlaps(inks[j].second)) << text->text << " " << ink << " runs into "
                                                   << inks[j].first->text << " " << inks[j].second;
      }
    }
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
