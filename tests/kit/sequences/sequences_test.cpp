// Slip Away tests. The timed-tap gauge: its grading table with every border, the swing placed
// on the wheel, one tap per run, the stops with and without an announcement, the shrink-out and
// a restart while a shrink-out waits; the tap-fast gauge: taps, the drain from full to empty,
// the clamps at both ends, the haptics, and its hand and gauge coming and going.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/sequences/register.h"
#include "kit/sequences/tap_fast.h"
#include "kit/sequences/timed_tap.h"
#include "platform/fx/haptics.h"
#include "platform/fx/register.h"
#include "platform/scene/scene_node.h"
#include "platform/ui/register.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/signal_recorder.h"

namespace {

using Colors = kit::TimedTapSequence::TimedTapColors;
using platform::Vec2;
using platform::Vec3;

// Checks two touch gauges, partly as plain functions fed with numbers and partly as components
// running inside an engine. The function tests call GradeOf and Step directly, so borders and
// clamps need no scene. The Gauges fixture supplies the engine, a screen and an empty haptic
// record; its tests build nodes, let one step run so the components set themselves up, then call
// StartSequence, send touches and advance time. Results are read from the sequence, from the UI
// nodes and from recorded signals or haptics, so the order build, step, start, touch has to be
// kept.
TEST(TimedTapGrade, BandsAreSymmetricAndBordersGoToTheBetterColour) {
  // NaN compares false with everything, so a grading chain must be written so that it falls
  // through to Red, not into a better band.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float angle;
    // The expected grade depends on the distance from 45 degrees: up to 5 is Green, 15 LightGreen,
    // 25 Yellow, 35 Orange, and beyond that Red. 39.99 is 5.01 away, hence LightGreen, while 40
    // itself still counts as Green.
    Colors grade;
  } cases[] = {
      {45, Colors::Green},       {40, Colors::Green},      {50, Colors::Green},
      {39.99f, Colors::LightGreen}, {50.01f, Colors::LightGreen}, {30, Colors::LightGreen},
      {60, Colors::LightGreen},  {29.99f, Colors::Yellow}, {60.01f, Colors::Yellow},
      {20, Colors::Yellow},      {70, Colors::Yellow},     {19.99f, Colors::Orange},
      {70.01f, Colors::Orange},  {10, Colors::Orange},     {80, Colors::Orange},
      {9.99f, Colors::Red},      {80.01f, Colors::Red},    {5, Colors::Red},
      {90, Colors::Red},         {-30, Colors::Red},       {nan, Colors::Red},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kit::TimedTapSequence::GradeOf(c.angle), c.grade) << "at " << c.angle << " degrees";
}

class Gauges : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerUiComponents(r);
    platform::registerFxComponents(r);
    kit::registerSequenceComponents(r);
  }
  // The base SetUp has to come first, since engine() is used right after it. The haptic record is
  // static and outlives a test, so it is emptied here; otherwise the count of medium impacts would
  // include those of earlier tests.
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Gauges");
    platform::Input::setScreen(Vec2(1080, 1920), 160);
    platform::Haptics::clearRecord();
  }

  // The wheel at the canvas's middle, the arrow 300 units above it, inside a group.
  void buildTimedTap() {
    auto& canvasNode = engine().createNode("Canvas");
    canvasNode.addComponent<platform::Canvas>();
    auto& gaugeNode = canvasNode.createChild("Gauge");
    gaugeNode.addComponent<platform::UiRect>();
    group = &gaugeNode.addComponent<platform::CanvasGroup>();
    auto& wheelNode = gaugeNode.createChild("Wheel");
    wheel = &wheelNode.addComponent<platform::UiImage>();
    auto& arrowNode = wheelNode.createChild("Arrow");
    // This offset is the radius of the swing: the UI is expected to measure it as
    // startArrowDistance and to keep the arrow that far from the wheel's middle at every angle
    // tested.
    arrowNode.setLocalPosition(Vec3(0, 300, 0));
    arrow = &arrowNode.addComponent<platform::UiImage>();
    auto& logic = engine().createNode("TimedTap");
    // The UI and the sequence sit on the same node and the test never hands one to the other. All
    // of the UI's references and its curve are filled in before the first step.
    ui = &logic.addComponent<kit::TimedTapSequenceUI>();
    ui->img_circle = wheel;
    ui->img_arrow = arrow;
    ui->group = group;
    // A straight ramp from -1 to 1 over two seconds of curve time, from time 1 on.
    ui->arrowCurve = kit::AnimationCurve{{{1, -1}, {3, 1}}, kit::CurveWrap::Clamp, kit::CurveWrap::Clamp,
                                         kit::CurveShape::Linear};
    tap = &logic.addComponent<kit::TimedTapSequence>();
    // One frame lets the components set themselves up: after it the wheel is hidden and the
    // arrow's distance has been measured. Tests can call StartSequence straight away.
    step();
  }
  // Press and release each get their own frame, so a tap costs two frames of swing before the
  // caller looks at the result.
  void tapOnce() {
    input().touchDown(1, Vec2(500, 500));
    step();
    input().touchUp(1, Vec2(500, 500));
    step();
  }

  platform::CanvasGroup* group = nullptr;
  platform::UiImage* wheel = nullptr;
  platform::UiImage* arrow = nullptr;
  kit::TimedTapSequenceUI* ui = nullptr;
  kit::TimedTapSequence* tap = nullptr;
};

TEST_F(Gauges, TheWheelWaitsHiddenAndTheArrowSwingsAlongTheCurveFromItsFirstFrame) {
  buildTimedTap();
  EXPECT_FALSE(wheel->node().activeSelf());
  EXPECT_FLOAT_EQ(ui->startArrowDistance, 300);
  tap->StartSequence(1.0f);
  EXPECT_TRUE(wheel->node().activeSelf());
  // Checked before any frame has run: StartSequence itself must put the group at scale 0, or the
  // gauge would flash at full size before growing.
  EXPECT_FLOAT_EQ(group->node().localScale().x, 0);
  stepSeconds(1.0f);  // curve time 2: value 0, so 5 + 42.5 = 47.5 degrees
  // The ramp moves the arrow 42.5 degrees a second here, so one degree of tolerance allows for
  // about 0.024 s of frame rounding.
  EXPECT_NEAR(ui->CurrentAngle(), 47.5f, 1.0f);
  // The angle is measured clockwise from up, so x takes the sine and y the cosine. At 47.5 degrees
  // the direction is about (0.74, 0.68).
  const float a = ui->CurrentAngle() * platform::kDegToRad;
  const Vec3 direction(std::sin(a), std::cos(a), 0);
  // These are world positions, which include the group's scale. The distance of 300 can only be
  // compared once the gauge has grown back to full size; at half scale it would be 150.
  const Vec3 offset = arrow->node().position() - wheel->node().position();
  EXPECT_NEAR(glm::length(offset - direction * 300.0f), 0, 0.05f) << "on the circle, along the angle";
  EXPECT_NEAR(glm::dot(arrow->node().up(), direction), 1, 1e-4f) << "pointing outwards";
  EXPECT_GT(direction.x, 0.6f) << "past 45 degrees the arrow leans right (clockwise from up)";
  EXPECT_NEAR(group->node().localScale().x, 1, 1e-3f) << "grown in over displayDuration";
  EXPECT_NEAR(group->alpha, 1, 1e-3f);
}

TEST_F(Gauges, OneTapGradesTheAngleAndLaterTapsAreIgnored) {
  buildTimedTap();
  // Attached before the run starts, so an announcement made too early would be counted as well.
  testing_support::SignalRecorder<Colors> stops(tap->OnSequenceStopped);
  tap->StartSequence(1.0f);
  // One second brings the arrow to about 47.5 degrees, inside the Green band of 40 to 50. The 2.5
  // degrees left before the border are about 0.06 s of swing, which the tap has to fit into.
  stepSeconds(1.0f);
  tapOnce();
  // An assertion that ends the test, because reading call(0) makes no sense when nothing was
  // recorded.
  ASSERT_EQ(stops.count(), 1u);
  EXPECT_EQ(std::get<0>(stops.call(0)), Colors::Green);
  EXPECT_EQ(tap->tapedColor, Colors::Green);
  EXPECT_FALSE(tap->IsSequenceStarted());
  const float frozen = ui->CurrentAngle();
  tapOnce();
  stepSeconds(0.3f);
  EXPECT_EQ(stops.count(), 1u) << "taps while stopped count for nothing";
  EXPECT_FLOAT_EQ(ui->CurrentAngle(), frozen) << "the arrow freezes where it was";
}

TEST_F(Gauges, StoppingWithoutATapAnnouncesThePreviousGradeAndAStopAtTheGamesEndAnnouncesNothing) {
  buildTimedTap();
  testing_support::SignalRecorder<Colors> stops(tap->OnSequenceStopped);
  tap->StartSequence(1.0f);
  // A few frames without touches, so the sequence still holds its initial grade when it is
  // stopped.
  step(3);
  tap->StopSequence();
  ASSERT_EQ(stops.count(), 1u);
  EXPECT_EQ(std::get<0>(stops.call(0)), Colors::Red) << "Red before any tap";
  tap->StartSequence(1.0f);
  stepSeconds(0.3f);  // about 5 + 42.5 * 0.7: Yellow
  tapOnce();
  ASSERT_EQ(stops.count(), 2u);
  const Colors graded = std::get<0>(stops.call(1));
  // The expected grade is worked out from the angle at which the arrow froze, so the test does not
  // depend on the exact frame in which the tap lands.
  EXPECT_EQ(graded, kit::TimedTapSequence::GradeOf(ui->CurrentAngle()));
  tap->StartSequence(1.0f);
  step(2);
  tap->StopSequence();
  ASSERT_EQ(stops.count(), 3u);
  EXPECT_EQ(std::get<0>(stops.call(2)), graded) << "the last tap's grade again";
  // A fourth run, stopped with the flag set. The count must stay at 3, yet the run has to end just
  // like the others.
  tap->StartSequence(1.0f);
  step(2);
  tap->StopSequence(true);
  EXPECT_EQ(stops.count(), 3u) << "a stop at the game's end says nothing";
  EXPECT_FALSE(tap->IsSequenceStarted());
}

TEST_F(Gauges, TheGaugeShrinksAwayAfterTheDelayAndARestartCancelsAWaitingShrink) {
  buildTimedTap();
  tap->StartSequence(1.0f);
  // Long enough for the gauge to finish growing, so the next checks see only the effect of the
  // stop.
  stepSeconds(1.2f);
  tap->StopSequence();
  stepSeconds(0.4f);
  EXPECT_NEAR(group->node().localScale().x, 1, 1e-3f) << "still whole within hideDelay";
  // Now 1.6 s after the stop, both the delay and the shrink must be over.
  stepSeconds(1.2f);
  EXPECT_NEAR(group->node().localScale().x, 0, 1e-3f);
  EXPECT_NEAR(group->alpha, 0, 1e-3f);
  EXPECT_TRUE(wheel->node().activeSelf()) << "the wheel's object stays active";

  tap->StartSequence(1.0f);
  stepSeconds(0.2f);
  tap->StopSequence();
  stepSeconds(0.2f);
  tap->StartSequence(1.0f);  // before the shrink that the stop asked for
  // Longer than the 1.6 s in which a stop's shrink was shown to complete above, so a shrink left
  // over from the old stop would have shown by now.
  stepSeconds(2.0f);
  EXPECT_NEAR(group->node().localScale().x, 1, 1e-3f) << "the new run is not shrunk by the old stop";
  // After two seconds the curve has reached its last key at time 3 and clamps there. Reaching the
  // end does not finish a run; it stays open for a tap or a stop.
  EXPECT_TRUE(tap->IsSequenceStarted());
}

// ---- Tap-fast --------------------------------------------------------------------------------

float step(float p, bool tapped, float dt) { return kit::TapFastSequence::Step(p, tapped, dt, 0.1f, 0.1f, 0.3f); }

TEST(TapFastGauge, AFullGaugeEmptiesInAboutFourPointSixSeconds) {
  // dp/dt = -(0.1 + 0.3 p): from 1 to 0 takes ln(4) / 0.3 = 4.62 s.
  float p = 1, t = 0;
  // The limit of 10 seconds ends the loop if the gauge never reaches 0, so a broken drain fails
  // the check below and does not hang.
  while (p > 0 && t < 10) {
    p = step(p, false, 1.0f / 60.0f);
    t += 1.0f / 60.0f;
  }
  // Integrating dp / (0.1 + 0.3 p) from 0 to 1 gives ln(0.4 / 0.1) / 0.3. The tolerance of 0.05 s
  // is three of these frames.
  EXPECT_NEAR(t, std::log(4.0f) / 0.3f, 0.05f);
  EXPECT_NEAR((1 - step(1, false, 0.01f)) / 0.01f, 0.4f, 0.005f) << "0.4 a second when full";
  // At 0.05 the rate is 0.1 + 0.3 * 0.05 = 0.115. The constant part is what lets the gauge reach
  // 0; a purely proportional drain would only creep towards it.
  EXPECT_NEAR((0.05f - step(0.05f, false, 0.01f)) / 0.01f, 0.115f, 0.005f) << "near 0.1 when nearly empty";
}

TEST(TapFastGauge, TheFillStaysWithinZeroAndOneWhateverTheTapsAndTheFrameTime) {
  const struct {
    float from;
    bool tapped;
    // A frame time of 0 leaves out the drain and shows the tap alone. With 5 s from 0.2, a drain
    // of 0.16 a second would take off 0.8, so the clamp has to catch it.
    float dt;
    float expected;
  } cases[] = {
      {1.0f, true, 0.0f, 1.0f},    // a tap on a full gauge is lost
      {0.95f, true, 0.0f, 1.0f},   // clamped in the same frame
      {0.0f, false, 0.1f, 0.0f},   // empty stays empty
      {0.2f, false, 5.0f, 0.0f},   // a long frame never goes below 0
      {0.0f, true, 0.0f, 0.1f},    // one tap adds tapBonusPercent
  };
  for (const auto& c : cases)
    EXPECT_NEAR(step(c.from, c.tapped, c.dt), c.expected, 1e-6f)
        << "from " << c.from << (c.tapped ? " with" : " without") << " a tap over " << c.dt << " s";
}

TEST_F(Gauges, TapsFillTheGaugeWithAMediumHapticEachAndItsCameraAndUiComeAndGo) {
  auto& canvasNode = engine().createNode("Canvas");
  canvasNode.addComponent<platform::Canvas>();
  auto& container = canvasNode.createChild("TapFast");
  container.addComponent<platform::UiRect>();
  auto& handNode = container.createChild("Hand");
  auto& handGroup = handNode.addComponent<platform::CanvasGroup>();
  auto& hand = handNode.addComponent<platform::UiImage>();
  auto& gaugeNode = container.createChild("Gauge");
  auto& gaugeGroup = gaugeNode.addComponent<platform::CanvasGroup>();
  auto& fill = gaugeNode.createChild("Fill").addComponent<platform::UiImage>();
  fill.fillMethod = platform::ImageFill::Vertical;
  auto& camNode = engine().createNode("TapFastCam");
  auto& cam = camNode.addComponent<platform::VirtualCamera>();
  // Switched off by hand, so finding it active after StartSequence proves that the sequence turned
  // it on.
  camNode.setActive(false);
  auto& logic = engine().createNode("Logic");
  auto& ui = logic.addComponent<kit::TapFastSequenceUI>();
  ui.tapFastContainer = &container;
  ui.groupHand = &handGroup;
  ui.groupGauge = &gaugeGroup;
  ui.img_hand = &hand;
  ui.img_filled = &fill;
  auto& seq = logic.addComponent<kit::TapFastSequence>();
  seq.vCamTapFast = &cam;
  step();
  EXPECT_FLOAT_EQ(fill.fillAmount, 0) << "empty before the first frame";

  ui.OnHUDStartDisplay();
  seq.StartSequence();
  EXPECT_TRUE(camNode.activeSelf());
  EXPECT_TRUE(ui.IsSequenceStarted());
  for (int i = 0; i < 5; ++i) {
    input().touchDown(1, Vec2(500, 500));
    step();
    input().touchUp(1, Vec2(500, 500));
    step();
  }
  // Exactly five: a press counts once, and neither the release nor the frame after it adds
  // another.
  EXPECT_EQ(std::count(platform::Haptics::played().begin(), platform::Haptics::played().end(),
                       platform::HapticType::MediumImpact),
            5);
  // Five taps of 0.1, drained for ten frames at about 0.1 to 0.25 a second.
  EXPECT_GT(seq.CurrentTapPercent(), 0.45f);
  // Without any drain the sum would be 0.5. Ten frames of a sixtieth at no more than 0.25 a second
  // lose at most 0.042, which leaves about 0.458, above the lower bound.
  EXPECT_LT(seq.CurrentTapPercent(), 0.5f);
  EXPECT_FLOAT_EQ(fill.fillAmount, seq.CurrentTapPercent());
  stepSeconds(1.0f);
  // Even from 0.5, one second of drain leaves about 0.28, so the bound holds for every start value
  // the checks above let through.
  EXPECT_LT(seq.CurrentTapPercent(), 0.3f) << "it drains between taps";

  seq.StopSequence();
  EXPECT_FALSE(camNode.activeSelf());
  EXPECT_FALSE(ui.IsSequenceStarted());
  stepSeconds(0.2f);
  EXPECT_TRUE(container.activeSelf()) << "the hand is still fading";
  stepSeconds(0.2f);
  EXPECT_FALSE(container.activeSelf());
  EXPECT_NEAR(gaugeGroup.alpha, 0, 1e-3f);
  // The gauge is still partly full here, so half a second of drain, at least 0.05, would be
  // noticed.
  const float kept = seq.CurrentTapPercent();
  stepSeconds(0.5f);
  EXPECT_FLOAT_EQ(seq.CurrentTapPercent(), kept) << "a stopped gauge neither fills nor drains";

  // Shown again right after a stop: the old fade must not put the new show away.
  ui.OnHUDStartDisplay();
  seq.StartSequence();
  seq.StopSequence();
  // Shorter than the 0.2 s at which the container was still active above, so the fade is caught
  // halfway when the gauge is shown again.
  stepSeconds(0.1f);
  ui.OnHUDStartDisplay();
  seq.StartSequence();
  // Past the 0.4 s by which a stop had put the container away, so a fade that was not cancelled
  // would have hidden it.
  stepSeconds(0.5f);
  EXPECT_TRUE(container.activeSelf());
  EXPECT_NEAR(handGroup.alpha, 1, 1e-3f);
}

}  // namespace
