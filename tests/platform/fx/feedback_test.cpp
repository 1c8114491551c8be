// Slip Away tests. Feedback sets: the screen fade and its readable state, slow motion, property
// fades, haptics (recorded in order, forwarded to the device), delays and scene data.
#include "platform/fx/feedback.h"

#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "platform/tween/properties.h"
#include "tests/platform/fx/fx_fixture.h"

namespace fx_test {
namespace {

using namespace platform;

// A component with an animatable "alpha", as a canvas group has.
class Fader : public Component, public TweenableProperties {
 public:
  float alpha = 1;
  // Returns a getter and setter bound to this component, so the pair is usable only while the
  // component lives. Any name but "alpha" yields an empty FloatProperty, which the "glow" part of
  // the property fade test relies on.
  FloatProperty floatProperty(std::string_view name) override {
    if (name != "alpha") return {};
    return {[this] { return alpha; }, [this](float a) { alpha = a; }};
  }
};

class Feedbacks : public FxTest {
 protected:
  FeedbackSet& set(std::vector<Feedback> list) {
    auto& s = node("Set").addComponent<FeedbackSet>();
    s.feedbacks = std::move(list);
    return s;
  }
  const ScreenFade& fade() { return engine().system<FeedbackSystem>().fade(); }
  // The kind is left at its default, which has to be the screen fade for the fade tests to hold.
  // Linear easing keeps coverage in proportion to time, so the expected values can be worked out
  // by hand.
  static Feedback fadeOf(FadeDirection direction, float duration) {
    Feedback f;
    f.direction = direction;
    f.duration = duration;
    f.ease = Ease::Linear;
    return f;
  }
};

TEST_F(Feedbacks, FadeInOpensAroundThePointOverItsDuration) {
  FeedbackSet& in = set({fadeOf(FadeDirection::In, 1)});
  EXPECT_EQ(in.feedback(0).duration, 1);
  in.play({1, 2, 3});
  EXPECT_EQ(fade().coverage, 1);
  EXPECT_EQ(fade().center, Vec3(1, 2, 3));
  // Half of the one second duration, so a step is 1/60 s; the other step counts in these tests
  // build on that.
  step(30);
  EXPECT_NEAR(fade().coverage, 0.5f, 1e-3f);
  EXPECT_TRUE(in.isPlaying());
  step(30);
  EXPECT_EQ(fade().coverage, 0);
  EXPECT_FALSE(fade().active);
  EXPECT_FALSE(in.isPlaying());
}

TEST_F(Feedbacks, FadeOutRunsInRealTimeAndStaysClosed) {
  FeedbackSet& out = set({fadeOf(FadeDirection::Out, 0.5f)});
  // With scaled time standing still, the fade can advance only if it runs on unscaled time.
  Time::setTimeScale(0);
  out.play({0, 0, 0}, 0.8f);  // intensity: how far it closes
  step(15);
  // 15 steps are 0.25 s, half of the duration: 0.5 * 0.8 = 0.4. The next 30 steps run past the
  // end, where coverage must hold at 0.8.
  EXPECT_NEAR(fade().coverage, 0.4f, 1e-3f);
  step(30);
  EXPECT_FLOAT_EQ(fade().coverage, 0.8f);
  EXPECT_EQ(fade().direction, FadeDirection::Out);
}

// The test reads "during" after 15 steps (0.25 s), inside the 0.5 s effect, and "after" at 35
// steps (about 0.58 s), beyond its end.
struct SlowCase {
  const char* name;
  float intensity;
  bool pausedMeanwhile;
  float during, after;
};

class SlowMotion : public Feedbacks, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowMotion, TimeScaleForTheDurationThenBack) {
  const SlowCase& c = GetParam();
  Feedback f;
  f.kind = FeedbackKind::SlowMotion;
  // Intensity blends from normal speed towards this scale: the "Half" case gives 1 + (0.2 - 1) *
  // 0.5 = 0.6.
  f.timeScale = 0.2f;
  f.duration = 0.5f;
  set({f}).play({0, 0, 0}, c.intensity);
  step(15);
  EXPECT_NEAR(Time::timeScale(), c.during, 1e-5f);
  if (c.pausedMeanwhile) Time::setTimeScale(0);  // the debug pause takes over
  step(20);
  // The effect gives back scale 1 at its end only if nobody else changed the scale meanwhile; a
  // pause at 0 must survive it.
  EXPECT_NEAR(Time::timeScale(), c.after, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowMotion,
                         ::testing::Values(SlowCase{"Full", 1, false, 0.2f, 1},
                                           SlowCase{"Half", 0.5f, false, 0.6f, 1},
                                           SlowCase{"PauseIsKept", 1, true, 0.2f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Feedbacks, PropertyFadeGoesThroughTheNamedProperty) {
  SceneNode& flag = node("Flag");
  Fader& fader = flag.addComponent<Fader>();
  Feedback f;
  f.kind = FeedbackKind::PropertyFade;
  f.target = &flag;
  f.from = 1;
  f.to = 0;
  f.duration = 0.5f;
  f.ease = Ease::Linear;
  FeedbackSet& s = set({f});
  s.play({0, 0, 0}, 0.5f);
  step(15);
  // Intensity shortens the way from 1 to 0 by half, so the fade ends at 0.5 and is at 0.75 midway.
  EXPECT_NEAR(fader.alpha, 0.75f, 1e-3f);
  step(20);
  EXPECT_FLOAT_EQ(fader.alpha, 0.5f);
  EXPECT_FALSE(s.isPlaying());
  // A target without the property is reported and skipped.
  s.feedbacks[0].property = "glow";
  s.play();
  EXPECT_TRUE(log.contains("has no property 'glow'"));
}

TEST_F(Feedbacks, HapticsAreRecordedInOrderAndForwardedToTheDevice) {
  std::vector<HapticType> device;
  Haptics::setDevicePlayer([&](HapticType t) { device.push_back(t); });
  Feedback late, early;
  late.kind = early.kind = FeedbackKind::Haptic;
  late.haptic = HapticType::Success;
  late.delay = 0.3f;
  early.haptic = HapticType::MediumImpact;
  // The delayed one comes first in the list, so the order recorded below follows firing time, not
  // list position. Its 0.3 s are 18 steps: not yet due after 10, fired by 20.
  FeedbackSet& s = set({late, early});
  s.play();
  EXPECT_EQ(Haptics::played(), std::vector<HapticType>{HapticType::MediumImpact});
  step(10);
  EXPECT_EQ(Haptics::played().size(), 1u);
  step(10);
  const std::vector<HapticType> both{HapticType::MediumImpact, HapticType::Success};
  EXPECT_EQ(Haptics::played(), both);
  EXPECT_EQ(device, both);
  s.play({0, 0, 0}, 0);  // no intensity, no haptic
  step(30);
  EXPECT_EQ(Haptics::played().size(), 2u);
  // The player's vibration switch off: recorded, but the device stays still.
  Haptics::setEnabled(false);
  Haptics::play(HapticType::LightImpact);
  Haptics::setEnabled(true);
  EXPECT_EQ(Haptics::played().size(), 3u);
  EXPECT_EQ(device, both);
  // The player captures the local vector by reference, so it must be removed before the test
  // returns.
  Haptics::setDevicePlayer(nullptr);
}

TEST_F(Feedbacks, StopDropsWhatHasNotFired) {
  Feedback f;
  f.kind = FeedbackKind::Haptic;
  f.delay = 0.2f;
  FeedbackSet& s = set({f});
  s.play();
  step(5);
  // The delay is 12 steps, so the stop at step 5 comes before the haptic is due, and the 20 steps
  // after it pass that moment.
  s.stop();
  step(20);
  EXPECT_TRUE(Haptics::played().empty());
}

TEST_F(Feedbacks, SceneDataGivesTheSetAndItsDurations) {
  SceneNode* n = engine().instantiate("fade.json");
  ASSERT_NE(n, nullptr);
  auto* s = n->getComponent<FeedbackSet>();
  ASSERT_EQ(s->feedbackCount(), 2u);
  EXPECT_FLOAT_EQ(s->feedback(0).duration, 0.6f);
  EXPECT_FLOAT_EQ(s->totalDuration(), 1.1f);
  s->playFeedback(0, {0, 1, 0});
  EXPECT_EQ(fade().center, Vec3(0, 1, 0));
  step(60);
  EXPECT_TRUE(Haptics::played().empty());  // only the first feedback was played
}

}  // namespace
}  // namespace fx_test
