// Slip Away tests. The steering value from touches and from the pointer.
#include <gtest/gtest.h>

#include "kit/characters/swipe_input.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec2;

// A source that reports exactly the touches a test gives it.
struct FixedTouches : platform::InputSource {
  std::vector<platform::Touch> touches;
  bool held = false, wentDown = false;
  Vec2 pointer{0};
  void poll(platform::InputFrame& f, float) override {
    f.touches = touches;
    f.pointerHeld = held;
    f.pointerWentDown = wentDown;
    f.pointerPosition = pointer;
    // A press is reported for one poll only, while held and pointer stay as the test left them
    // until it changes them.
    wentDown = false;
  }
};

class Swipe : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The test keeps its own handle on the source, so it can change what the next poll reports.
    source = std::make_shared<FixedTouches>();
    platform::Input::setSource(source);
    scene = &engine().scenes().createScene("Input");
  }
  template <class T>
  T& make() {
    return scene->createNode("Input").addComponent<T>();
  }
  static platform::Touch touch(float dx, float dt, int id = 0) {
    platform::Touch t;
    t.id = id;
    // The vertical part is a constant 3, even for a resting finger, so any vertical movement
    // leaking into the steering value would show up in the tests.
    t.deltaPosition = {dx, 3};
    t.deltaTime = dt;
    t.phase = dx == 0 ? platform::TouchPhase::Stationary : platform::TouchPhase::Moved;
    return t;
  }
  std::shared_ptr<FixedTouches> source;
  platform::Scene* scene = nullptr;
};

TEST_F(Swipe, ValueTable) {
  // The expected values come to 0.0005 per pixel, scaled by frame time over touch time: 20 px
  // gives 0.01, and the same 20 px over two frames gives 0.005. A zero touch time would divide by
  // zero, hence the fixed ratio of 1.
  const float frame = testing_support::kFrame;
  struct Case {
    const char* what;
    std::vector<platform::Touch> touches;
    float expected;
  } cases[] = {
      {"a drag of 20 px in a frame", {touch(20, frame)}, 0.01f},
      {"a resting finger", {touch(0, frame)}, 0.0f},
      {"no finger", {}, 0.0f},
      {"zero delta time uses ratio 1", {touch(20, 0)}, 0.01f},
      {"a change over two frames is halved", {touch(20, 2 * frame)}, 0.005f},
      {"only the first finger steers", {touch(-40, frame), touch(400, frame, 1)}, -0.02f},
  };
  auto& swipe = make<kit::Input_DeltaSwipeX>();
  step();  // start: sensitivity taken
  // One component goes through all the cases in order, so a value carried over from the case
  // before would fail the next one.
  for (const Case& c : cases) {
    source->touches = c.touches;
    step();
    EXPECT_NEAR(swipe.Value(), c.expected, 1e-6f) << c.what;
  }
}

TEST_F(Swipe, LiftingTheFingerZeroesAtOnceEvenWhenSmoothing) {
  auto& swipe = make<kit::Input_DeltaSwipeX>();
  swipe.smoothing = true;
  swipe.smoothSpeed = 30;  // half way per 1/60 s frame
  step();
  source->touches = {touch(40, testing_support::kFrame)};
  step();
  // 40 px aims at 0.02, and half the way from zero is 0.01. Plain smoothing would leave 0.005
  // after the lift, so the exact zero below shows that lifting skips it.
  EXPECT_NEAR(swipe.Value(), 0.01f, 1e-6f);
  EXPECT_NEAR(swipe.targValue, 0.02f, 1e-6f);
  source->touches.clear();
  step();
  EXPECT_EQ(swipe.Value(), 0.0f);
}

// Through the touch tracker, as the window and the autopilot feed it: a finger that lifts where
// it was steers nothing in its lift frame, whatever it did in the frame before.
TEST_F(Swipe, ALiftedFingerSteersNothingThroughTheRealTouchPath) {
  for (const bool smoothing : {false, true}) {
    auto script = std::make_shared<platform::ScriptedInput>();
    platform::Input::setSource(script);
    auto& swipe = make<kit::Input_DeltaSwipeX>();
    swipe.smoothing = smoothing;
    swipe.smoothSpeed = 30;
    step();
    script->touchDown(0, {100, 300});
    step();
    script->touchMove(0, {140, 300});
    step();
    EXPECT_GT(swipe.Value(), 0.0f) << "smoothing " << smoothing;
    // The finger lifts at the point it last moved to, so the 40 px of the previous frame must not
    // be counted again.
    script->touchUp(0, {140, 300});
    step();
    EXPECT_EQ(swipe.Value(), 0.0f) << "smoothing " << smoothing;
    EXPECT_EQ(swipe.targValue, 0.0f) << "smoothing " << smoothing;
    // The component holds a singleton slot. Without destroying it and stepping, the one made in
    // the next round would be refused.
    engine().destroy(swipe.node());
    step();
  }
}

TEST_F(Swipe, TheOldSwipeAndTheStickUseThePointerAndTheDensity) {
  auto& stick = make<kit::Input_HorizontalStick>();
  step();
  platform::Input::setScreen({720, 1280}, 100);
  source->held = true;
  source->wentDown = true;
  source->pointer = {300, 500};
  step();
  // The press only sets the point that deflection is measured from, here x = 300.
  EXPECT_EQ(stick.Value(), 0.0f);
  source->pointer = {310, 500};  // 10 px x 100 dpi = 1000 of 3000
  step();
  EXPECT_NEAR(stick.Value(), 1.0f / 3, 1e-6f);
  source->pointer = {400, 500};  // well past full deflection
  step();
  // 100 px x 100 dpi is 10000, over three times the full 3000, so the value is clamped to 1.
  EXPECT_EQ(stick.Value(), 1.0f);
  platform::Input::setScreen({720, 1280}, 0);  // a screen that reports no density
  step();
  // The pointer is still 100 px away, but times a density of zero that gives no deflection and no
  // division by zero.
  EXPECT_EQ(stick.Value(), 0.0f);
  source->held = false;
  step();
  EXPECT_EQ(stick.Value(), 0.0f);
}

TEST_F(Swipe, TheOldSwipeSharesTheSwipeSlot) {
  auto& swipe = make<kit::Input_DeltaSwipeX>();
  EXPECT_EQ(kit::Input_DeltaSwipeX::Instance(), &swipe);
  auto& old = make<kit::Input_DeltaSwipeX_old>();
  // The second component is refused as it is added: it is logged and marked for destruction at
  // once, and the first keeps the slot.
  EXPECT_TRUE(log.contains("A singleton can only be instantiated once!"));
  EXPECT_TRUE(old.isBeingDestroyed());
  step();
  EXPECT_EQ(kit::Input_DeltaSwipeX::Instance(), &swipe);
}

TEST_F(Swipe, TheOldSwipeWithItsDefaultSmoothingNeverMoves) {
  auto& old = make<kit::Input_DeltaSwipeX_old>();  // the slot was empty and stays so
  EXPECT_EQ(kit::Input_DeltaSwipeX::Instance(), nullptr);
  // Only smoothing is switched on and the smoothing speed keeps its default. The target value then
  // rises with the drag while the value itself stays at zero, and both are checked.
  old.smoothing = true;
  step();
  platform::Input::setScreen({720, 1280}, 160);
  source->held = true;
  source->wentDown = true;
  source->pointer = {0, 0};
  step();
  for (int i = 1; i <= 5; ++i) {
    source->pointer = {20.0f * i, 0};
    step();
    EXPECT_EQ(old.Value(), 0.0f);
  }
  EXPECT_GT(old.targValue, 0.0f);
}

}  // namespace
