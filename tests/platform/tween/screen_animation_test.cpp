// Slip Away tests. Screen animation sets from scene data (intro and exit, their callbacks and
// signals, values as placed, real time, bad data) and the star reveal.
#include "platform/tween/screen_animation.h"

#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/properties.h"
#include "platform/tween/register.h"
#include "tests/support/engine_fixture.h"

namespace tween_test {
namespace {

using namespace platform;

// Stands in for a canvas group: an "alpha" the sets can fade.
class TestGroup : public Component, public TweenableProperties {
 public:
  float alpha = 1;
  static void describe(Fields<TestGroup>& f) { f.add("alpha", &TestGroup::alpha); }
  // Sets reach a value by its name. An unknown name gives an empty property, and the two lambdas
  // hold `this`, so they may be used only while the component lives.
  FloatProperty floatProperty(std::string_view name) override {
    if (name != "alpha") return {};
    return {[this] { return alpha; }, [this](float a) { alpha = a; }};
  }
};

class ScreenSets : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The scene has to exist before a test instantiates a node tree into it.
    engine().scenes().createScene("Test");
  }
  void registerComponents(ComponentRegistry& r) override {
    registerTweenComponents(r);
    // The data names its components by string, so TestGroup must be registered before a file that
    // uses it is instantiated.
    r.add<TestGroup>("TestGroup");
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  // Builds a fresh screen and keeps its root in the fixture, so the tests can find child nodes
  // after this returns. Call it before using `root`, which is null until then.
  ScreenAnimation& screen() {
    root = engine().instantiate("screen.json");
    return *root->getComponent<ScreenAnimation>();
  }
  SceneNode* root = nullptr;
};

TEST_F(ScreenSets, IntroStartsFromItsFromValuesAndEndsAsPlaced) {
  ScreenAnimation& s = screen();
  int done = 0, signalled = 0;
  s.introFinished.subscribe([&] { ++signalled; });
  EXPECT_FLOAT_EQ(s.introDuration(), 0.7f);
  s.playIntro([&] { ++done; });
  SceneNode& title = *root->find("Title");
  SceneNode& panel = *root->find("Panel");
  auto& group = *root->getComponent<TestGroup>();
  // No step has run yet: playIntro() itself puts the from values in place, even for the panel
  // whose delay has not passed. Otherwise the placed values would show for a frame.
  EXPECT_EQ(title.localScale(), Vec3(0));
  EXPECT_EQ(panel.localPosition(), Vec3(10, -150, 0));
  EXPECT_EQ(group.alpha, 0);
  float biggest = 0;
  for (int i = 0; i < 9; ++i) {  // 0.15 s
    step();
    biggest = std::max(biggest, title.localScale().x);
  }
  EXPECT_EQ(panel.localPosition().y, -150);                           // its delay is 0.2 s
  EXPECT_NEAR(root->find("Badge")->localEulerAngles().z, 135, 0.5f);  // -360 + 135: a whole turn
  // 9 and 33 frames make 42, which at 60 a second is the 0.7 s of introDuration().
  for (int i = 0; i < 33; ++i) {
    step();
    biggest = std::max(biggest, title.localScale().x);
  }
  // The title is placed at scale 2, so a peak above 2.1 shows that the easing went beyond the end
  // before settling.
  EXPECT_GT(biggest, 2.1f);  // overshot on the way
  EXPECT_EQ(done, 1);
  EXPECT_EQ(signalled, 1);
  EXPECT_FLOAT_EQ(title.localScale().x, 2);
  EXPECT_LT(glm::length(panel.localPosition() - Vec3(10, 50, 0)), 1e-4f);
  EXPECT_FLOAT_EQ(group.alpha, 1);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(ScreenSets, ExitThenIntroComesBackToThePlacedValues) {
  ScreenAnimation& s = screen();
  bool out = false;
  s.playExit([&] { out = true; });
  // 13 frames are about 0.217 s, enough for the exit to end.
  step(13);
  EXPECT_TRUE(out);
  EXPECT_FLOAT_EQ(root->find("Title")->localScale().x, 0);
  // The exit has left the title at scale 0. The intro must still end at 2, so its end has to come
  // from the remembered placed value and not from the scale it finds now.
  s.playIntro();
  step(45);
  EXPECT_FLOAT_EQ(root->find("Title")->localScale().x, 2);
}

TEST_F(ScreenSets, ShowingPlaysTheIntroAndHidingStopsItWithoutItsCallback) {
  ScreenAnimation& s = screen();
  // Hidden before the flag is set, so that the setActive(true) below is what starts the intro.
  root->setActive(false);
  s.playIntroOnEnable = true;
  int signalled = 0;
  s.introFinished.subscribe([&] { ++signalled; });
  root->setActive(true);
  EXPECT_TRUE(s.isPlaying());
  step(5);
  root->setActive(false);
  EXPECT_FALSE(s.isPlaying());
  // The intro begins anew and runs to its end. One signal in total means the run cut short by
  // hiding gave none.
  root->setActive(true);
  step(60);
  EXPECT_EQ(signalled, 1);
}

TEST_F(ScreenSets, RunsInRealTimeThroughAPause) {
  ScreenAnimation& s = screen();
  bool done = false;
  // With the scale at 0 scaled time stands still, so a set that used it would not finish in these
  // 45 frames.
  Time::setTimeScale(0);
  s.playIntro([&] { done = true; });
  step(45);
  EXPECT_TRUE(done);
}

TEST_F(ScreenSets, ReplayingStopsTheRunningSetWithoutItsCallback) {
  ScreenAnimation& s = screen();
  int first = 0, second = 0;
  s.playIntro([&] { ++first; });
  step(5);
  // The exit takes over at frame 5. The 60 frames that follow would be enough for the intro too,
  // so `first` staying 0 shows it was dropped, not merely late.
  s.playExit([&] { ++second; });
  step(60);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(ScreenSets, MissingNodesAreReportedAndEmptySetsStillEnd) {
  ScreenAnimation& s = screen();
  s.exit.push_back({});
  s.exit.back().path = "Ghost";
  bool done = false;
  s.playExit([&] { done = true; });
  // The missing node is reported in the play call itself; the rest of the set still runs and ends
  // on time.
  EXPECT_TRUE(log.contains("no node 'Ghost'"));
  step(13);
  EXPECT_TRUE(done);
  s.exit.clear();
  done = false;
  s.playExit([&] { done = true; });
  EXPECT_FALSE(done);  // not inside the call
  // An empty set ends on the next frame, so a caller can rely on its callback coming after
  // playExit() has returned.
  step();
  EXPECT_TRUE(done);
}

TEST_F(ScreenSets, SetsThatNeverEndAreRefused) {
  // Bad data makes the whole instantiate fail with null, and the log gives the reason.
  EXPECT_EQ(engine().instantiate("endless.json"), nullptr);
  EXPECT_TRUE(log.contains("loops must be 1 or more"));
}

TEST_F(ScreenSets, StarsPopInOneAfterAnother) {
  SceneNode* row = engine().instantiate("stars.json");
  auto& stars = *row->getComponent<StarReveal>();
  std::vector<int> shown;
  int finished = 0;
  stars.starRevealed.subscribe([&](int n) { shown.push_back(n); });
  stars.finished.subscribe([&] { ++finished; });
  // Hides the stars and starts the reveal from the beginning.
  stars.reset();
  SceneNode& third = *row->find("Row/Star3");
  EXPECT_FALSE(row->find("Row/Star1")->activeSelf());
  step(6);  // 0.1 s
  EXPECT_TRUE(shown.empty());
  step(12);  // 0.3 s: the first is up
  EXPECT_EQ(shown, std::vector<int>{1});
  EXPECT_TRUE(row->find("Row/Star1")->activeSelf());
  EXPECT_FALSE(third.activeSelf());
  // 6, 12 and 60 frames make 78, or 1.3 s. starRevealed fires as a star appears, while `finished`
  // waits for the last pop to end, which is why it is still 0 here.
  step(60);  // 1.3 s: all three are up, the last one still popping
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(finished, 0);
  step(12);
  EXPECT_EQ(finished, 1);
  EXPECT_FLOAT_EQ(third.localScale().x, 1.5f);
  // A reset starts again from no stars; fewer stars leave the rest hidden.
  stars.setStarCount(2);
  // The new count is set before the reset, so the run that starts here already uses it.
  stars.reset();
  EXPECT_EQ(stars.revealedCount(), 0);
  EXPECT_FALSE(row->find("Row/Star1")->activeSelf());
  // 90 frames were enough for three stars in the first run, so the third would be up by now if the
  // count were ignored.
  step(90);
  EXPECT_EQ(stars.revealedCount(), 2);
  EXPECT_FALSE(third.activeSelf());
  // The second run must also end at the placed scale of 1.5, although the pops have changed the
  // scale since.
  EXPECT_FLOAT_EQ(row->find("Row/Star2")->localScale().x, 1.5f);
}

}  // namespace
}  // namespace tween_test
