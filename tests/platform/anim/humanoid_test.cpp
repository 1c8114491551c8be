// Slip Away tests. The humanoid controller's poses: in the air the arms come up in front and
// bent and the knees draw up; back on the ground a knee dip leads into the run; a ground test
// that changes for a single frame does neither; and no state or cross-fade of the controller
// holds an arm straight out to the side.
#include "platform/anim/humanoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/platform/anim/humanoid_rig.h"

namespace anim_test {
namespace {

using namespace platform;
using Names = std::vector<std::string>;
constexpr float kFrame = testing_support::kFrame;

// Where a bone hanging straight down in its bind pose points, in its parent's axes.
Vec3 pointing(const Quat& q) { return q * Vec3(0, -1, 0); }

struct Arm {
  Vec3 upper, fore;  // directions in the spine's axes
  float elbow = 0;   // [Units: degrees] bend, 0 straight
};
Arm arm(Animator& a, char side) {
  const std::string s(1, side);
  const Quat upper = a.bone("Arm." + s)->localRotation();
  const Quat fore = upper * a.bone("Forearm." + s)->localRotation();
  Arm out{pointing(upper), pointing(fore), 0};
  out.elbow = angleBetween(out.upper, out.fore);
  return out;
}

// The T-pose as the camera behind the runner sees it: the upper arm mostly out to the side and
// within 20 degrees of level (however far forward or back it also reaches), the elbow straight
// to within 20 degrees.
bool heldOutToTheSide(const Arm& arm) {
  const float out = std::abs(arm.upper.x);
  return out > 0.7f && std::abs(arm.upper.y) < out * std::tan(20 * kDegToRad) && arm.elbow < 20;
}

std::string describe(const Arm& arm) {
  std::ostringstream out;
  out << "upper arm (" << arm.upper.x << ", " << arm.upper.y << ", " << arm.upper.z << "), elbow "
      << arm.elbow;
  return out.str();
}

// The first of the problems noted, or empty.
struct FirstProblem {
  std::string text;
  void note(bool fine, const std::string& problem) {
    if (!fine && text.empty()) text = problem;
  }
};
std::string at(int frame, char side) {
  return "frame " + std::to_string(frame) + ", " + side + ": ";
}

class HumanoidPoses : public HumanoidRigTest {
 protected:
  // A humanoid a second into its run at full speed.
  Animator& runner() {
    Animator& a = humanoid();
    a.setBool("IdleStart", false);
    a.setFloat("NormalizedSpeed", 1);
    step(60);
    EXPECT_EQ(a.currentState(), "Locomotion");
    return a;
  }
  // Steps `frames` frames, adding each state the base layer enters to `states`.
  void follow(Animator& a, int frames, Names& states) {
    for (int i = 0; i < frames; ++i) {
      step();
      if (states.empty() || states.back() != a.currentState())
        states.emplace_back(a.currentState());
    }
  }
};

TEST_F(HumanoidPoses, InTheAirTheArmsComeUpInFrontAndTheKneesDrawUp) {
  Animator& a = runner();
  a.setBool("IsGrounded", false);
  // From the run into the air pose: the arms swing forward, never out to the side.
  FirstProblem blend;
  int blending = 0;
  for (int i = 0; i < 30; ++i) {
    step();
    if (a.isInTransition()) ++blending;
    for (char side : {'L', 'R'})
      blend.note(std::abs(arm(a, side).upper.x) < 0.7f,
                 at(i, side) + "out to the side, " + describe(arm(a, side)));
  }
  EXPECT_EQ(blend.text, "");
  EXPECT_GT(blending, 3) << "a short blend from the run";
  ASSERT_EQ(a.currentState(), "Airborne");
  ASSERT_FALSE(a.isInTransition());

  // A whole loop of the air pose.
  FirstProblem pose;
  float lowestThigh[2] = {180, 180}, highestThigh[2] = {0, 0};
  for (int i = 0; i < 60; ++i) {
    step();
    for (int k = 0; k < 2; ++k) {
      const char side = "LR"[k];
      const Arm upper = arm(a, side);
      const std::string where = at(i, side) + describe(upper);
      pose.note(upper.upper.y > 0, where + ": not raised above the shoulder");
      pose.note(upper.upper.z > 0.5f, where + ": not in front");
      pose.note(std::abs(upper.upper.x) < 0.6f, where + ": out to the side");
      pose.note(upper.elbow > 30, where + ": the elbow straight");
      const std::string s(1, side);
      const Vec3 thigh = pointing(a.bone("Leg." + s)->localRotation());
      const float knee = angleBetween(a.bone("Shin." + s)->localRotation(), identity());
      pose.note(thigh.z > 0.15f, at(i, side) + "the thigh hangs or trails");
      pose.note(knee > 30, at(i, side) + "the knee straight");
      const float swing = angleBetween(thigh, Vec3(0, -1, 0));
      lowestThigh[k] = std::min(lowestThigh[k], swing);
      highestThigh[k] = std::max(highestThigh[k], swing);
    }
  }
  EXPECT_EQ(pose.text, "");
  // The legs hold their tuck rather than run on.
  for (int k = 0; k < 2; ++k) EXPECT_LT(highestThigh[k] - lowestThigh[k], 12.0f) << "LR"[k];
}

TEST_F(HumanoidPoses, BackOnTheGroundAKneeDipLeadsIntoTheRun) {
  Animator& a = runner();
  a.setBool("IsGrounded", false);
  step(60);
  ASSERT_EQ(a.currentState(), "Airborne");
  a.setBool("IsGrounded", true);
  Names states{"Airborne"};
  FirstProblem arms;
  float lowestHips = 1, deepestKnee = 0;
  int untilRunning = -1;
  for (int i = 0; i < 60; ++i) {
    step();
    if (states.back() != a.currentState()) states.emplace_back(a.currentState());
    if (a.currentState() == "Landing") {
      lowestHips = std::min(lowestHips, a.bone("Hips")->localPosition().y);
      deepestKnee =
          std::max(deepestKnee, angleBetween(a.bone("Shin.L")->localRotation(), identity()));
    }
    if (untilRunning < 0 && a.currentState() == "Locomotion" && !a.isInTransition())
      untilRunning = i + 1;
    for (char side : {'L', 'R'})
      arms.note(!heldOutToTheSide(arm(a, side)), at(i, side) + describe(arm(a, side)));
  }
  EXPECT_EQ(states, (Names{"Airborne", "Landing", "Locomotion"}));
  EXPECT_EQ(arms.text, "");
  EXPECT_LT(lowestHips, 1 - 0.08f) << "the hips sink";
  EXPECT_GT(deepestKnee, 40) << "the knees give";
  EXPECT_GE(untilRunning * kFrame, 0.2f);
  EXPECT_LE(untilRunning * kFrame, 0.45f);
}

struct GroundCase {
  const char* name;
  std::vector<int> frames;  // in the air, then on the ground, then in the air, ...
  Names states;             // the base layer's states, from the run on
};

void PrintTo(const GroundCase& c, std::ostream* out) { *out << c.name; }

class GroundTest : public HumanoidPoses, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(GroundTest, StatesFollowTheGroundButNotItsFlicker) {
  const GroundCase& c = GetParam();
  Animator& a = runner();
  Names states{"Locomotion"};
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    a.setBool("IsGrounded", i % 2 == 1);
    follow(a, c.frames[i], states);
  }
  EXPECT_EQ(states, c.states);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroundTest,
    ::testing::Values(
        // Down a steep slope the ground test holds for one frame between falls: one air pose.
        GroundCase{"OneGroundedFrameInAFall",
                   {30, 1, 30, 60},
                   {"Locomotion", "Airborne", "Landing", "Locomotion"}},
        // Over a bump it fails for one frame: the run goes on.
        GroundCase{"OneAirborneFrameInARun", {1, 30, 1, 30}, {"Locomotion"}},
        // Two hops with a stretch of ground between them: two landings.
        GroundCase{"TwoHops",
                   {20, 40, 20, 60},
                   {"Locomotion", "Airborne", "Landing", "Locomotion", "Airborne", "Landing",
                    "Locomotion"}},
        // Off again at once after a landing: straight back into the air pose.
        GroundCase{"OffAgainWhileLanding",
                   {30, 5, 30, 60},
                   {"Locomotion", "Airborne", "Landing", "Airborne", "Landing", "Locomotion"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every state of the base layer played for a second, then every transition of it (those from
// any state, from each), through their cross-fades, at blend parameters across their range.
TEST_F(HumanoidPoses, NoStateOrCrossFadeHoldsAnArmOutToTheSide) {
  const AnimatorController full = humanoidController();
  const AnimatorLayer& base = full.layers.front();
  auto state = [&](const std::string& name) -> const AnimatorState& {
    for (const AnimatorState& s : base.states)
      if (s.name == name) return s;
    ADD_FAILURE() << "no state " << name;
    return base.states.front();
  };
  struct Fade {
    std::string from, to;
    float duration;
  };
  std::vector<Fade> fades;
  for (const AnimatorTransition& t : base.transitions) {
    if (t.from != "Any") {
      fades.push_back({t.from, t.to, t.duration});
      continue;
    }
    for (const AnimatorState& s : base.states)
      if (s.name != t.to) fades.push_back({s.name, t.to, t.duration});
  }
  ASSERT_GT(fades.size(), base.states.size());

  Animator& a = humanoid();
  for (const Fade& f : fades) {
    std::vector<float> values{0};
    if (!state(f.from).motions.empty() || !state(f.to).motions.empty())
      values = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
    for (float value : values) {
      // The two states alone, the transition on a trigger of the test's own.
      AnimatorController c;
      c.rig = RigKind::Humanoid;
      c.parameters = full.parameters;
      c.parameters.push_back({"Go", ParameterType::Trigger, 0});
      AnimatorLayer layer;
      layer.defaultState = f.from;
      layer.states = {state(f.from), state(f.to)};
      AnimatorTransition go;
      go.from = f.from;
      go.to = f.to;
      go.conditions = {{"Go", ConditionMode::If, 0}};
      go.duration = f.duration;
      layer.transitions = {go};
      c.layers = {layer};
      a.setController(c);
      a.setFloat("NormalizedSpeed", value);
      a.setFloat("DanceType", value);
      FirstProblem held;
      for (int i = 0; i < 120; ++i) {
        if (i == 60) a.setTrigger("Go");
        a.update(kFrame);
        for (char side : {'L', 'R'})
          held.note(!heldOutToTheSide(arm(a, side)),
                    (i < 60 ? "in " + f.from : "after the switch") + " at " +
                        std::to_string((i % 60 + 1) * kFrame) + " s, arm " + side + ": " +
                        describe(arm(a, side)));
      }
      EXPECT_EQ(held.text, "") << f.from << " -> " << f.to << " at " << value;
    }
  }
}

}  // namespace
}  // namespace anim_test
