// Slip Away tests. Tween timing (duration, delay, loops, time bases), complete / rewind / kill,
// punches, sequences, easings and targets that die mid-tween.
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace tween_test {
namespace {

using namespace platform;

// Steps the engine at 60 frames a second and checks where tweens have brought a value, a node's
// transform or a count of callbacks. Each test starts with a scene, one node and a float at 0;
// tweens are made on behalf of that node, so they can be found, rewound, killed or ended through
// it. Tween handles report through valid() whether the tween still exists. Parameterised suites
// build on the same fixture for timing, rotation and punches, and the easing functions are tested
// on their own without an engine.
class Tweening : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Test");
    node = &engine().createNode("Node");
  }
  // A float tween of `value` on behalf of the node.
  Tween floatTween(float end, float duration) {
    // The getter supplies the start value and the setter receives each new one. Linear easing
    // replaces the default so that expected values are plain fractions of the time passed.
    return Tweens::floatTo(
               *node, [this] { return value; }, [this](float v) { value = v; }, end, duration)
        .setEase(Ease::Linear);
  }
  SceneNode* node = nullptr;
  float value = 0;
};

// One run of a tween from 0 to 1. Duration and delay are in seconds, -1 loops means endless, and
// `expected` is the value after `frames` frames. With a time scale of 0.5, 90 frames are 0.75 s; a
// delay of 0.5 s leaves 0.25 s of a 1 s tween, so 0.25.
struct TimingCase {
  const char* name;
  float duration, delay;
  int loops;
  LoopMode mode;
  bool realTime;
  float timeScale;
  int frames;
  float expected;
  bool finished;
};

class TweenTiming : public Tweening, public ::testing::WithParamInterface<TimingCase> {};

// Loops are counted the same way: 45 frames are 0.75 s, which is one loop of 0.5 s and half of the
// next. Restart is then half way up and Yoyo half way back down, both at 0.5.
TEST_P(TweenTiming, ValueAfterFrames) {
  const TimingCase& c = GetParam();
  int completions = 0;
  Tween t = floatTween(1, c.duration)
                .setDelay(c.delay)
                .setLoops(c.loops, c.mode)
                .setRealTime(c.realTime)
                .onComplete([&] { ++completions; });
  Time::setTimeScale(c.timeScale);
  step(c.frames);
  EXPECT_NEAR(value, c.expected, 1e-3f);
  EXPECT_EQ(completions, c.finished ? 1 : 0);
  // The handle stops being valid once the tween completes, so validity must be the opposite of
  // `finished`.
  EXPECT_EQ(t.valid(), !c.finished);
}

// 60 frames are one second.
INSTANTIATE_TEST_SUITE_P(
    Cases, TweenTiming,
    ::testing::Values(
        TimingCase{"Half", 1, 0, 1, LoopMode::Restart, false, 1, 30, 0.5f, false},
        TimingCase{"Whole", 1, 0, 1, LoopMode::Restart, false, 1, 60, 1.0f, true},
        TimingCase{"ZeroDurationEndsOnFirstUpdate", 0, 0, 1, LoopMode::Restart, false, 1, 1, 1,
                   true},
        TimingCase{"InsideDelay", 1, 0.5f, 1, LoopMode::Restart, false, 1, 24, 0, false},
        TimingCase{"AfterDelay", 1, 0.5f, 1, LoopMode::Restart, false, 1, 60, 0.5f, false},
        TimingCase{"SecondRestartLoop", 0.5f, 0, 2, LoopMode::Restart, false, 1, 45, 0.5f, false},
        TimingCase{"YoyoOnTheWayBack", 0.5f, 0, 2, LoopMode::Yoyo, false, 1, 45, 0.5f, false},
        TimingCase{"YoyoEvenEndsAtStart", 0.5f, 0, 2, LoopMode::Yoyo, false, 1, 60, 0, true},
        TimingCase{"YoyoOddEndsAtEnd", 0.5f, 0, 3, LoopMode::Yoyo, false, 1, 90, 1, true},
        TimingCase{"EndlessNeverEnds", 0.5f, 0, -1, LoopMode::Restart, false, 1, 105, 0.5f, false},
        TimingCase{"ScaledUnderPause", 1, 0, 1, LoopMode::Restart, false, 0, 30, 0, false},
        TimingCase{"RealTimeUnderPause", 1, 0, 1, LoopMode::Restart, true, 0, 30, 0.5f, false},
        TimingCase{"ScaledAtHalfSpeed", 1, 0, 1, LoopMode::Restart, false, 0.5f, 60, 0.5f, false},
        TimingCase{"RealTimeAtHalfSpeed", 1, 0, 1, LoopMode::Restart, true, 0.5f, 30, 0.5f, false},
        TimingCase{"DelayIsScaledToo", 1, 0.5f, 1, LoopMode::Restart, false, 0.5f, 90, 0.25f,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tweening, StartValueIsTakenWhenTheDelayEnds) {
  // The delay is 30 frames. After 60 frames the tween is half way from 0.5 to 1, which is 0.75; a
  // start value read when the tween was made would give 0.5.
  floatTween(1, 1).setDelay(0.5f);
  step(10);
  value = 0.5f;  // changed during the delay
  step(50);      // 0.5 s into the tween
  EXPECT_NEAR(value, 0.75f, 1e-3f);
}

TEST_F(Tweening, DefaultEasingIsOutQuad) {
  // No easing is set here. Out-quad at half time is 1 - 0.5 * 0.5 = 0.75, where linear would give
  // 0.5.
  Tweens::floatTo(
      *node, [this] { return value; }, [this](float v) { value = v; }, 1, 1);
  step(30);
  EXPECT_NEAR(value, 0.75f, 1e-3f);
}

TEST_F(Tweening, CompleteByIdJumpsToTheEndWithoutCallbacks) {
  float other = 0;
  int callbacks = 0;
  // Id 0 is the awkward case: if 0 also stood for "no id", completing it would catch the untagged
  // tween below as well.
  floatTween(8, 2).setId(0).onComplete([&] { ++callbacks; });
  Tween untagged = Tweens::floatTo(
      *node, [&] { return other; }, [&](float v) { other = v; }, 8, 2);
  step(30);
  EXPECT_EQ(Tweens::complete(0), 1);  // id 0 is an id; the tween without one is left alone
  EXPECT_FLOAT_EQ(value, 8);
  EXPECT_TRUE(untagged.valid());
  // Long enough for both two-second tweens. The untagged one reaches its end by itself, and the
  // completed one must not call back late.
  step(200);
  EXPECT_EQ(callbacks, 0);
  EXPECT_FLOAT_EQ(other, 8);
}

TEST_F(Tweening, CompleteOfAYoyoEndsWhereItsLastLoopEnds) {
  // The second loop runs back, so the tween as a whole ends at its start. Completing it gives 0,
  // not the end value 1.
  floatTween(1, 1).setLoops(2, LoopMode::Yoyo).setId(3);
  step(20);
  Tweens::complete(3);
  EXPECT_FLOAT_EQ(value, 0);
}

TEST_F(Tweening, RewindGoesBackBeforeTheDelayAndPauses) {
  node->setLocalPosition({0, 0, 0});
  Tween t = Tweens::moveLocal(*node, {10, 0, 0}, 1).setDelay(0.5f).setEase(Ease::Linear);
  // One second is the 0.5 s delay and 0.5 s of the move, so x is 5 of 10.
  step(60);  // half way
  ASSERT_NEAR(node->localPosition().x, 5, 1e-3f);
  EXPECT_EQ(Tweens::rewindTarget(*node), 1);
  EXPECT_FLOAT_EQ(node->localPosition().x, 0);
  step(60);
  EXPECT_FLOAT_EQ(node->localPosition().x, 0);  // paused
  // Rewinding leaves the tween alive but paused; it needs play() to move again. 15 frames then lie
  // inside the delay, and 45 more bring it to the half way point once again.
  t.play();
  step(15);
  EXPECT_FLOAT_EQ(node->localPosition().x, 0);  // the delay runs again
  step(45);
  EXPECT_NEAR(node->localPosition().x, 5, 1e-3f);
}

TEST_F(Tweening, KillByTargetStopsOnlyThatTarget) {
  SceneNode& other = engine().createNode("Other");
  Tweens::moveLocal(*node, {1, 0, 0}, 1);
  Tween kept = Tweens::moveLocal(other, {1, 0, 0}, 1);
  step(10);
  // Killing must leave the node where the tween had brought it, neither at the start nor at the
  // end, so the position is noted first.
  const float x = node->localPosition().x;
  EXPECT_EQ(Tweens::killTarget(*node), 1);
  step(10);
  EXPECT_FLOAT_EQ(node->localPosition().x, x);
  EXPECT_TRUE(kept.isPlaying());
  EXPECT_FALSE(Tweens::isTweening(*node));
}

TEST_F(Tweening, DestroyedTargetDiesSilently) {
  int callbacks = 0;
  Tween t = Tweens::scale(*node, 2.0f, 1).onComplete([&] { ++callbacks; });
  step(30);
  Component::destroy(*node);
  // 30 and 40 frames are more than the tween's second, so a tween that outlived its node would
  // have completed and called back by now.
  step(40);  // the node goes at the end of the first of these frames
  EXPECT_FALSE(t.valid());
  EXPECT_EQ(callbacks, 0);
}

// The lambdas hold a plain pointer and cannot tell when the component is gone. Passing the holder
// as the target is what ties the tween's life to it.
TEST_F(Tweening, ComponentTargetEndsItsGetterAndSetterTweens) {
  struct Holder : Component {
    float speed = 0;
  };
  auto& holder = node->addComponent<Holder>();
  Holder* raw = &holder;
  Tween t = Tweens::floatTo(
      holder, [raw] { return raw->speed; }, [raw](float v) { raw->speed = v; }, 8, 2);
  step(10);
  Component::destroy(holder);
  // At most 20 of the tween's 120 frames have run, so an invalid handle here is due to the
  // destroyed component and not to a normal end.
  step(10);  // the setter would touch freed memory if the tween went on
  EXPECT_FALSE(t.valid());
}

struct RotationCase {
  const char* name;
  Vec3 end;
  RotateMode mode;
  float expectedZAtHalf;  // degrees, signed
};

class TweenRotation : public Tweening, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(TweenRotation, HalfWayAngle) {
  const RotationCase& c = GetParam();
  Tweens::rotateLocal(*node, c.end, 1, c.mode).setEase(Ease::Linear);
  step(30);
  // The rotations are compared as quaternions, not as Euler angles, because the same rotation can
  // be written with different angles.
  const Quat expected = angleAxis(c.expectedZAtHalf, axis::forward);
  EXPECT_LT(angleBetween(node->localRotation(), expected), 0.1f);
}

// From 0 to 270 the short way is -90, so half way is -45. A target of 360 is the same orientation
// as 0 and would give no turn by the shortest way; the other two modes make the whole turn and are
// at 180 half way.
INSTANTIATE_TEST_SUITE_P(
    Cases, TweenRotation,
    ::testing::Values(
        RotationCase{"ShortestTakesTheShortWay", {0, 0, 270}, RotateMode::Shortest, -45},
        RotationCase{"FullWayPassesHalfACircle", {0, 0, 360}, RotateMode::FullWay, 180},
        RotationCase{"LocalAxisAddTurnsOnItsAxis", {0, 0, 360}, RotateMode::LocalAxisAdd, 180}),
    [](const auto& info) { return std::string(info.param.name); });

// Vibrato sets the swinging and elasticity how far it goes back past the start; at elasticity 0
// the value stays on the side of the punch.
struct PunchCase {
  const char* name;
  int vibrato;
  float elasticity;
  float duration;
};

class TweenPunch : public Tweening, public ::testing::WithParamInterface<PunchCase> {};

TEST_P(TweenPunch, SwingsAndEndsWhereItStarted) {
  const PunchCase& c = GetParam();
  // Scale and position start away from their defaults, so ending there proves a return to the
  // start and not a reset.
  node->setLocalScale({2, 2, 2});
  node->setLocalPosition({1, 2, 3});
  Tweens::punchScale(*node, {0.5f, 0.5f, 0.5f}, c.duration, c.vibrato, c.elasticity);
  Tweens::punchPosition(*node, {0, 1, 0}, c.duration, c.vibrato, c.elasticity);
  Tweens::punchRotation(*node, {0, 90, 0}, c.duration, c.vibrato, c.elasticity);
  float highest = 0, lowest = 0;
  // Rounded up plus one spare frame, so that small errors in the summed frame times cannot leave
  // the punch unfinished: 0.25 s gives 15 + 1 = 16 frames.
  const int frames = static_cast<int>(std::ceil(c.duration * 60)) + 1;
  for (int i = 0; i < frames; ++i) {
    step();
    // Measured from the starting scale of 2, so both extremes are offsets that can be compared
    // with the punch of 0.5.
    highest = std::max(highest, node->localScale().x - 2);
    lowest = std::min(lowest, node->localScale().x - 2);
  }
  // The peak may fall between two frames, which is why 0.05 is allowed.
  EXPECT_NEAR(highest, 0.5f, 0.05f);  // the first swing reaches the full punch
  if (c.elasticity == 0) {
    EXPECT_GE(lowest, -1e-4f);  // no swing back past the start
  } else {
    EXPECT_LT(lowest, -0.1f);
  }
  EXPECT_FLOAT_EQ(node->localScale().x, 2);
  EXPECT_FLOAT_EQ(node->localPosition().y, 2);
  EXPECT_LT(angleBetween(node->localRotation(), identity()), 1e-3f);
  // Three punches ran on one node at once; each must have ended and been removed.
  EXPECT_EQ(Tweens::liveCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TweenPunch,
                         ::testing::Values(PunchCase{"NoVibrato", 0, 0, 0.25f},
                                           PunchCase{"Springy", 10, 1, 1.0f},
                                           PunchCase{"Stiff", 10, 0, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tweening, RewindingBeforeEachBumpKeepsBumpsFromAddingUp) {
  node->setLocalScale({1, 1, 1});
  auto bump = [this] {
    // A punch ends at the scale it started from. Without the rewind, a bump made during an earlier
    // one would take the swollen scale as its start and leave the node there.
    Tweens::rewindTarget(*node);
    Tweens::punchScale(*node, {0.5f, 0.5f, 0.5f}, 0.25f, 10, 1);
  };
  bump();
  step(3);  // 0.05 s
  bump();
  // 20 frames are 0.33 s, longer than the 0.25 s of the second bump, so the scale has settled. The
  // first bump was only 3 frames in when it was interrupted.
  step(20);
  EXPECT_FLOAT_EQ(node->localScale().x, 1);
}

TEST_F(Tweening, SequenceRunsCallbacksAtTheirTimes) {
  std::vector<std::string> calls;
  Tweens::sequence(*node)
      .appendCallback([&] { calls.push_back("closed"); })
      .appendInterval(0.05f)
      .appendCallback([&] { calls.push_back("open"); });
  // A callback at time zero does not run while the sequence is being built; it waits for the first
  // update.
  step(1);
  EXPECT_EQ(calls, std::vector<std::string>{"closed"});
  step(2);  // 0.05 s is passed in the third frame
  EXPECT_EQ(calls, (std::vector<std::string>{"closed", "open"}));
  // The sequence is removed with its last callback and does not linger.
  EXPECT_EQ(Tweens::liveCount(), 0);
}

TEST_F(Tweening, SequencePlaysItsTweensOneAfterAnother) {
  int done = 0;
  // append() places a tween after what is there, and join() starts one together with the tween
  // appended last. The first move fills 0 to 0.5 s; the second move and the scale share 0.5 to 1
  // s.
  Tweens::sequence(*node)
      .append(Tweens::moveLocal(*node, {1, 0, 0}, 0.5f).setEase(Ease::Linear))
      .append(Tweens::moveLocal(*node, {1, 2, 0}, 0.5f).setEase(Ease::Linear))
      .join(Tweens::scale(*node, 3.0f, 0.5f).setEase(Ease::Linear))
      .onComplete([&] { ++done; });
  step(15);
  EXPECT_NEAR(node->localPosition().x, 0.5f, 1e-3f);
  // At 0.25 s the joined scale must not have begun, though its tween was made before the sequence
  // started playing.
  EXPECT_FLOAT_EQ(node->localScale().x, 1);
  // 45 frames are 0.75 s, half way through the second part: y is 1 of 2, and the scale is 2 on its
  // way from 1 to 3.
  step(30);
  EXPECT_NEAR(node->localPosition().y, 1, 1e-3f);  // the second move takes its start at 0.5 s
  EXPECT_NEAR(node->localScale().x, 2, 1e-3f);
  // This completes the 60 frames of the sequence, and its own callback runs once.
  step(15);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(node->localPosition().y, 2);
}

TEST_F(Tweening, TweensOfOneValueRunInTheOrderTheyWereMade) {
  // The newer of two tweens on one value wins each frame, even when it takes the slot of a
  // tween that ended after the older one was made.
  float other = 0;
  Tweens::floatTo(
      *node, [&] { return other; }, [&](float v) { other = v; }, 1, 0);
  floatTween(10, 2);   // older
  step();              // the first one ends and frees its slot
  floatTween(-10, 2);  // newer
  // The older tween pulls towards 10 and the newer towards -10, and both write the value each
  // frame. A negative result means the newer one wrote last; going by slot position could let the
  // older one write after it.
  step(30);
  EXPECT_LT(value, 0);
}

TEST_F(Tweening, CallbackMayStartTheNextLeg) {
  // An endless chain of legs, each started by the previous one's completion.
  int legs = 0;
  // The function refers to itself by reference, so `leg` must outlive the tweens that call it
  // during this test. A new tween is made while the finished one is still reporting, which the
  // list of live tweens has to withstand.
  std::function<void()> leg = [&] {
    ++legs;
    // The target alternates between x 1 and x 0, so each leg has a real distance to cover.
    Tweens::moveLocal(*node, {static_cast<float>(legs % 2), 0, 0}, 0.1f).onComplete(leg);
  };
  leg();
  step(60);
  // A leg lasts 0.1 s, or six frames, so about ten fit in 60. Asking for 8 leaves room for a frame
  // lost at each handover.
  EXPECT_GE(legs, 8);
  // Only the current leg is alive; finished ones must not pile up.
  EXPECT_EQ(Tweens::liveCount(), 1);
}

// Ranges: each in-easing mirrors its out-easing, and the in-out ones join the two halves.
TEST(Easing, FamiliesAreMirrorImages) {
  // Each row holds the in, out and in-out form of one family, in that order, and the checks below
  // rely on those positions.
  const Ease families[][3] = {
      {Ease::InSine, Ease::OutSine, Ease::InOutSine},
      {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
      {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
      {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
      {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
      {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
      {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
      {Ease::InBack, Ease::OutBack, Ease::InOutBack},
      {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
  };
  for (const auto& f : families) {
    // The end points are compared exactly, because a tween must start and stop precisely on its
    // values. The exponential curve is the delicate one: its plain formula gives about 0.001 at 0.
    EXPECT_EQ(evaluateEase(f[0], 0), 0);
    EXPECT_EQ(evaluateEase(f[1], 1), 1);
    EXPECT_EQ(evaluateEase(f[2], 1), 1);
    for (int i = 1; i < 100; ++i) {
      const float t = i / 100.0f;
      // Turning the out-curve half round gives the in-curve. For quad at 0.3: the in-value is
      // 0.09, the out-value at 0.7 is 0.91, and 1 - 0.91 is 0.09.
      EXPECT_NEAR(evaluateEase(f[0], t), 1 - evaluateEase(f[1], 1 - t), 1e-4f)
          << int(f[0]) << " " << t;
      if (f[0] == Ease::InBack) continue;  // the in-out back uses a larger overshoot by design
      if (t < 0.5f) {
        // The first half of an in-out curve is the in-curve at double speed and half height. For
        // quad at 0.25: in at 0.5 is 0.25, and half of that is 0.125.
        EXPECT_NEAR(evaluateEase(f[2], t), evaluateEase(f[0], 2 * t) / 2, 1e-3f) << int(f[2]);
      }
    }
  }
}

TEST(Easing, OutBackOvershootsByItsAmount) {
  float peak = 0, peakMore = 0;
  // The peak lies somewhere inside the range, so the curve is scanned in steps of 0.001 instead of
  // being read at one point.
  for (int i = 0; i <= 1000; ++i) {
    peak = std::max(peak, evaluateEase(Ease::OutBack, i / 1000.0f));
    // The third argument sets the overshoot; 3 is more than the default used in the line above, so
    // this peak must be clearly higher.
    peakMore = std::max(peakMore, evaluateEase(Ease::OutBack, i / 1000.0f, 3.0f));
  }
  EXPECT_NEAR(peak, 1.1f, 0.01f);  // the classic 10 % overshoot
  EXPECT_GT(peakMore, peak + 0.1f);
}

}  // namespace
}  // namespace tween_test
