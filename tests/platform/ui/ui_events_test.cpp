// Slip Away tests. Layout with anchors, and pointer events from touches.
#include <gtest/gtest.h>

#include "platform/ui/events.h"
#include "platform/ui/register.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec2;
using platform::Vec3;

// Lays out anchored rects on a canvas, replays touches against them and compares corners, event
// order and property values with worked numbers. UiTest supplies a canvas at half scale, and
// UiPointerTest puts a button with a Recorder at its centre. The layout tests call
// UiSystem::layout() themselves after changing the screen or the tree, while the pointer tests
// queue a touch and call step(), so that press, move and release fall in separate frames. The
// scene file test builds on the bare engine fixture instead, because its content comes from a
// file.
class UiTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Test");
    // Both axes give the same ratio, 540/1080 and 960/1920, so the scale is 0.5 whichever axis it
    // is taken from.
    platform::Input::setScreen(Vec2(540, 960), 160);
    auto& c = engine().createNode("Canvas");
    canvas_ = &c.addComponent<platform::Canvas>();
    canvas_->referenceResolution = Vec2(1080, 1920);  // half the screen: a canvas unit is 0.5 px
  }
  // Makes a rect pinned to one point of its parent: with both anchors equal the anchored span is
  // zero, so sizeDelta is the whole size. The position is the offset from that anchor to the
  // rect's pivot, in canvas units.
  platform::SceneNode& rect(platform::SceneNode& parent, Vec2 anchor, Vec2 pivot, Vec2 size, Vec2 at) {
    auto& n = parent.createChild("Rect");
    auto& r = n.addComponent<platform::UiRect>();
    r.anchorMin = r.anchorMax = anchor;
    r.pivot = pivot;
    r.sizeDelta = size;
    r.setAnchoredPosition(at);
    return n;
  }
  platform::Canvas* canvas_ = nullptr;
};

TEST_F(UiTest, AnchoredRectsSitAtTheirCornersAndFollowAResize) {
  auto& topRight = rect(canvas_->node(), Vec2(1, 1), Vec2(1, 1), Vec2(200, 100), Vec2(-20, -20));
  engine().system<platform::UiSystem>().layout();  // anchors set in code apply at the next layout
  EXPECT_FLOAT_EQ(canvas_->scaleFactor(), 0.5f);
  // Its top-right corner is 20 canvas units (10 px) in from the screen's corner.
  Vec3 corners[4];
  // Index 0 is the bottom-left corner, 2 the top-right and 3 the bottom-right. At scale 0.5 the
  // right edge is 540 - 10 = 530, the top 960 - 10 = 950, and the left edge 530 - 200 * 0.5 = 430.
  topRight.getComponent<platform::UiRect>()->worldCorners(corners);
  EXPECT_NEAR(corners[2].x, 530, 1e-3);
  EXPECT_NEAR(corners[2].y, 950, 1e-3);
  EXPECT_NEAR(corners[0].x, 430, 1e-3);

  // The scale becomes 1, so the same 20 units are now 20 px: 1080 - 20 = 1060 and 1920 - 20 =
  // 1900. The anchored position is in canvas units and must not change.
  platform::Input::setScreen(Vec2(1080, 1920), 160);
  engine().system<platform::UiSystem>().layout();
  topRight.getComponent<platform::UiRect>()->worldCorners(corners);
  EXPECT_NEAR(corners[2].x, 1060, 1e-3);
  EXPECT_NEAR(corners[2].y, 1900, 1e-3);
  EXPECT_EQ(topRight.getComponent<platform::UiRect>()->anchoredPosition(), Vec2(-20, -20));
}

TEST_F(UiTest, StretchedRectTakesItsParentsSpanPlusItsSize) {
  auto& bar = canvas_->node().createChild("Bar");
  auto& r = bar.addComponent<platform::UiRect>();
  r.anchorMin = Vec2(0, 0);
  r.anchorMax = Vec2(1, 0);
  r.pivot = Vec2(0.5f, 0);
  r.sizeDelta = Vec2(-100, 150);
  // The anchors span the parent's full width, so x is 1080 - 100 = 980; vertically they coincide,
  // so y is sizeDelta's 150 alone.
  EXPECT_EQ(r.size(), Vec2(980, 150));
  // The inverse of size(): sizeDelta becomes 1000 - 1080 = -80, and the anchors stay as they are.
  r.setSize(Vec2(1000, 150));
  EXPECT_EQ(r.sizeDelta, Vec2(-80, 150));
}

// The layout keeps up with a tree that changes between passes: a rect added after the first
// pass, one inactive through a resize, one destroyed (with a new one in its place) all end where
// their anchors put them.
TEST_F(UiTest, RectsAddedHiddenOrReplacedBetweenLayoutsFollowTheirAnchors) {
  auto& ui = engine().system<platform::UiSystem>();
  auto& panel = canvas_->node().createChild("Panel");  // no rect of its own: a point at the centre
  // As large as the canvas and centred on it, so a child anchored to its corner should land where
  // a child of the canvas would.
  auto& full = rect(panel, Vec2(0.5f), Vec2(0.5f), Vec2(1080, 1920), Vec2(0));
  ui.layout();
  auto& added = rect(full, Vec2(1, 1), Vec2(1, 1), Vec2(200, 100), Vec2(-20, -20));
  auto& hidden = rect(canvas_->node(), Vec2(0, 0), Vec2(0, 0), Vec2(100, 100), Vec2(20, 20));
  auto& gone = rect(canvas_->node(), Vec2(1, 0), Vec2(1, 0), Vec2(100, 100), Vec2(0));
  ui.layout();
  hidden.setActive(false);
  engine().destroy(gone);
  engine().frame(testing_support::kFrame);
  auto& replaced = rect(canvas_->node(), Vec2(1, 0), Vec2(1, 0), Vec2(100, 100), Vec2(-20, 20));
  platform::Input::setScreen(Vec2(1080, 1920), 160);
  ui.layout();
  // The pass above ran while this rect was inactive, so another is needed. A corner kept from the
  // half-size screen would be at (10, 10), not (20, 20).
  hidden.setActive(true);
  ui.layout();
  auto corner = [](platform::SceneNode& n, int k) {
    Vec3 c[4];
    n.getComponent<platform::UiRect>()->worldCorners(c);
    return Vec2(c[k]);
  };
  EXPECT_LT(glm::distance(corner(added, 2), Vec2(1060, 1900)), 1e-3f);
  EXPECT_LT(glm::distance(corner(hidden, 0), Vec2(20, 20)), 1e-3f);
  EXPECT_LT(glm::distance(corner(replaced, 3), Vec2(1060, 20)), 1e-3f);
}

// Records what a handler received.
class Recorder : public platform::UiEventTrigger {
 public:
  std::vector<std::string> got;
  void onPointerDown(const platform::PointerEvent& e) override { got.push_back("down"); UiEventTrigger::onPointerDown(e); }
  // A release reaches the object that took the press even when the finger is elsewhere;
  // overPressed tells the two apart.
  void onPointerUp(const platform::PointerEvent& e) override { got.push_back(e.overPressed ? "up-over" : "up-away"); }
  void onPointerClick(const platform::PointerEvent&) override { got.push_back("click"); }
};

// The button's 200 units are 100 px, so it covers x 220..320 and y 430..530 around the screen's
// centre at (270, 480).
class UiPointerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    button_ = &rect(canvas_->node(), Vec2(0.5f), Vec2(0.5f), Vec2(200, 200), Vec2(0));
    button_->addComponent<platform::UiImage>();
    recorder_ = &button_->addComponent<Recorder>();
  }
  platform::SceneNode* button_ = nullptr;
  Recorder* recorder_ = nullptr;
};

// Shared by the whole file, so each case resets it before its press.
int pressSounds = 0;
void countPressSound() { ++pressSounds; }

// Also the press sound: once, in the frame a handler takes the press, never for a press that
// misses every handler.
TEST_F(UiPointerTest, ReleaseGoesToThePressedObjectWhereverTheFingerIsLifted) {
  struct Case {
    Vec2 press, release;
    std::vector<std::string> expected;
    int sounds;
  };
  const Case cases[] = {
      {{270, 480}, {275, 470}, {"down", "up-over", "click"}, 1},
      {{270, 480}, {20, 20}, {"down", "up-away"}, 1},
      {{20, 20}, {270, 480}, {}, 0},  // pressed outside: nothing of this button's
  };
  platform::UiSystem::setPressSound(&countPressSound);
  for (const Case& c : cases) {
    recorder_->got.clear();
    pressSounds = 0;
    input().touchDown(1, c.press);
    step();
    // Checked before the release and again after it, so a sound that came late or twice would fail
    // one of the two.
    EXPECT_EQ(pressSounds, c.sounds) << "as the press is taken";
    input().touchMove(1, c.release);
    step();
    input().touchUp(1, c.release);
    step();
    EXPECT_EQ(recorder_->got, c.expected) << c.press.x << "," << c.press.y;
    EXPECT_EQ(pressSounds, c.sounds) << "nothing more on the release";
  }
  // The hook is static and would outlast this fixture, so it is cleared for the tests that follow.
  platform::UiSystem::setPressSound(nullptr);
}

TEST_F(UiPointerTest, TopmostGraphicTakesThePressAndGroupsCanStopRaycasts) {
  auto& cover = rect(canvas_->node(), Vec2(0.5f), Vec2(0.5f), Vec2(400, 400), Vec2(0));
  // The cover has a graphic but no handler of its own, and still keeps the press from the button
  // beneath it.
  cover.addComponent<platform::UiImage>();
  auto& group = cover.addComponent<platform::CanvasGroup>();
  input().touchDown(1, Vec2(270, 480));
  step();
  EXPECT_TRUE(recorder_->got.empty());  // the later sibling draws on top and takes it
  input().touchUp(1, Vec2(270, 480));
  step();
  // With this off the cover is still drawn on top, but the press passes through to the button. The
  // second touch is never lifted, so "down" is the whole record.
  group.blocksRaycasts = false;
  input().touchDown(2, Vec2(270, 480));
  step();
  EXPECT_EQ(recorder_->got, std::vector<std::string>{"down"});
}

TEST_F(UiPointerTest, ButtonClicksOnceAndIgnoresPressesWhenNotInteractable) {
  auto& b = button_->addComponent<platform::UiButton>();
  // Switched off so that the recorder does not compete with the UiButton on the same node.
  button_->getComponent<Recorder>()->setEnabled(false);
  int clicks = 0;
  b.onClick.subscribe([&] { ++clicks; });
  auto tap = [&] {
    input().touchDown(1, Vec2(270, 480));
    step();
    input().touchUp(1, Vec2(270, 480));
    step();
  };
  tap();
  EXPECT_EQ(clicks, 1);
  b.interactable = false;
  tap();
  EXPECT_EQ(clicks, 1);
  b.interactable = true;
  // The button's own flag is back on, so it is the group alone that stops this tap.
  button_->addComponent<platform::CanvasGroup>().interactable = false;
  tap();
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, ToggleFlipsAndShowsItsGraphic) {
  button_->getComponent<Recorder>()->setEnabled(false);
  auto& check = button_->createChild("Check");
  auto& t = button_->addComponent<platform::UiToggle>();
  t.graphic = &check;
  std::vector<bool> changes;
  t.onValueChanged.subscribe([&](bool on) { changes.push_back(on); });
  step();
  // Two taps bring the toggle back to where it began. The first reported change is to false, so a
  // new toggle starts on.
  for (int i = 0; i < 2; ++i) {
    input().touchDown(1, Vec2(270, 480));
    step();
    input().touchUp(1, Vec2(270, 480));
    step();
    EXPECT_EQ(check.activeSelf(), t.isOn());
  }
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

// Registers the UI components so that a scene file can name them, and reads its files from the
// test data directory.
class UiSceneFileTest : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override { platform::registerUiComponents(r); }
  std::filesystem::path assetsRoot() const override { return TEST_DATA_DIR; }
};

TEST_F(UiSceneFileTest, UnknownPictureInAFileIsRejectedByName) {
  engine().scenes().setBuildList({"bad_picture"});
  auto error = engine().scenes().loadNow("bad_picture", platform::LoadMode::Single);
  // Stops here if the load succeeded, since the next line dereferences the error.
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("unknown picture 'NoSuchPicture'"), std::string::npos) << *error;
}

}  // namespace

#include "platform/ui/ui_tweens.h"

namespace {

TEST_F(UiTest, TypedTweensReachTheirEndValues) {
  auto& n = canvas_->node().createChild("Panel");
  auto& group = n.addComponent<platform::CanvasGroup>();
  auto& image = n.addComponent<platform::UiImage>();
  auto& label = n.createChild("Label").addComponent<platform::UiText>();
  image.fillMethod = platform::ImageFill::Radial;
  image.fillAmount = 0;
  platform::UiTweens::alpha(group, 0, 0.25f);
  platform::UiTweens::fill(image, 1, 0.25f);
  platform::UiTweens::color(label, platform::Rgba(1, 0, 0, 1), 0.25f);
  platform::UiTweens::alpha(image, 0.5f, 0.25f);
  // Runs past the 0.25 s of the tweens, so the values must stop exactly at their ends. All four
  // run together, two of them on the same image.
  stepSeconds(0.3f);
  EXPECT_FLOAT_EQ(group.alpha, 0);
  EXPECT_FLOAT_EQ(image.fillAmount, 1);
  EXPECT_EQ(label.color, platform::Rgba(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(image.color.a, 0.5f);
  EXPECT_EQ(image.color.r, 1);  // the alpha tween leaves the other channels
}

TEST_F(UiTest, NamedPropertiesOfUiComponents) {
  auto& n = canvas_->node().createChild("Panel");
  auto& group = n.addComponent<platform::CanvasGroup>();
  auto& image = n.addComponent<platform::UiImage>();
  platform::Component* owner = nullptr;
  // The lookup also reports through owner which component holds the property, which matters here
  // because both the group and the image have an alpha.
  platform::findFloatProperty(n, "alpha", &owner).set(0.3f);
  EXPECT_EQ(owner, &group);  // the group's alpha comes first on this node
  EXPECT_FLOAT_EQ(group.alpha, 0.3f);
  platform::findFloatProperty(n, "fill", &owner).set(0.7f);
  EXPECT_FLOAT_EQ(image.fillAmount, 0.7f);
  platform::findColorProperty(n, "color", &owner).set(platform::Rgba(0, 1, 0));
  EXPECT_EQ(image.color, platform::Rgba(0, 1, 0));
}

}  // namespace
