// Slip Away. The humanoid's and the balloons' procedural clips and their controllers.
// Angles are degrees relative to the bind pose (limbs hanging straight down): pitch about a
// bone's x axis swings it forward (negative) or back (positive); roll about z lifts an arm
// sideways (negative for the left, positive for the right). Arms go up in front, not out
// through the side: a cross-fade between arms up and arms down passes half way, and half way
// through the side is the T-pose.
#include "platform/anim/humanoid.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

using Bones = std::vector<BonePose>;

constexpr float kTau = 2 * kPi;

BonePose& at(Bones& b, HumanBone bone) { return b[static_cast<std::size_t>(bone)]; }
// The engine's Euler order (z, then x, then y), built directly: clips make many of these a frame.
// The products of the turns about one or two axes are written out without their zero terms:
// while each part is a single product that is not zero, adding the zeros would change nothing,
// so the result is the full product's to the bit; otherwise (and with all three axes) the full
// product is taken.
Quat euler(float x, float y = 0, float z = 0) {
  auto half = [](float degrees) { return degrees * (kDegToRad * 0.5f); };
  const bool hasX = x != 0, hasY = y != 0, hasZ = z != 0;
  float cx = 1, sx = 0, cy = 1, sy = 0, cz = 1, sz = 0;
  auto turn = [&](float degrees, float& c, float& s) {  // one sincos call
    const float h = half(degrees);
    c = std::cos(h);
    s = std::sin(h);
  };
  if (hasX) turn(x, cx, sx);
  if (hasY) turn(y, cy, sy);
  if (hasZ) turn(z, cz, sz);
  auto sound = [](float v) { return v > 0 || v < 0; };  // neither zero nor NaN
  if (!hasY && !(hasX && hasZ)) {
    if (hasX && sound(cx) && sound(sx)) return Quat(cx, sx, 0, 0);
    if (hasZ && sound(cz) && sound(sz)) return Quat(cz, 0, 0, sz);
    if (!hasX && !hasZ) return identity();
  } else if (hasY && !hasX && !hasZ) {
    return Quat(cy, 0, sy, 0);
  } else if (!hasY) {  // x and z
    const Quat q(cx * cz, sx * cz, -(sx * sz), cx * sz);
    if (sound(cx) && sound(sx) && sound(q.w) && sound(q.x) && sound(q.y) && sound(q.z)) return q;
  } else if (!hasZ) {  // y and x
    const Quat q(cy * cx, cy * sx, sy * cx, -(sy * sx));
    if (sound(q.w) && sound(q.x) && sound(q.y) && sound(q.z)) return q;
  } else if (!hasX) {  // y and z
    const Quat q(cy * cz, sy * sz, sy * cz, cy * sz);
    if (sound(q.w) && sound(q.x) && sound(q.y) && sound(q.z)) return q;
  }
  Quat q = identity();
  if (hasY) q = Quat(cy, 0, sy, 0);
  if (hasX) q = q * Quat(cx, sx, 0, 0);
  if (hasZ) q = q * Quat(cz, 0, 0, sz);
  return q;
}
float wave(float t, float period, float phase = 0) { return std::sin(kTau * t / period + phase); }
// 0 before `from`, 1 after `to`, smooth between.
float ramp(float t, float from, float to) {
  const float u = std::clamp((t - from) / (to - from), 0.0f, 1.0f);
  return u * u * (3 - 2 * u);
}

// Arms and legs swinging in opposition: the walk and the run differ in reach, bend and lean.
void stride(Bones& b, float t, float period, float legSwing, float kneeBend, float armSwing,
            float elbowBend, float lean, float bob) {
  const float s = wave(t, period);
  const float c = wave(t, period, kPi / 2);
  at(b, HumanBone::Hips).offset = {0, bob * std::abs(c), 0};
  at(b, HumanBone::Spine).rotation = euler(lean, 6 * s, 0);
  at(b, HumanBone::Head).rotation = euler(-lean * 0.5f, -4 * s, 0);
  at(b, HumanBone::LegL).rotation = euler(-legSwing * s);
  at(b, HumanBone::LegR).rotation = euler(legSwing * s);
  // The knee bends on the leg coming forward.
  at(b, HumanBone::ShinL).rotation = euler(kneeBend * std::max(0.0f, c));
  at(b, HumanBone::ShinR).rotation = euler(kneeBend * std::max(0.0f, -c));
  at(b, HumanBone::ArmL).rotation = euler(armSwing * s, 0, -6);
  at(b, HumanBone::ArmR).rotation = euler(-armSwing * s, 0, 6);
  at(b, HumanBone::ForearmL).rotation = euler(-elbowBend);
  at(b, HumanBone::ForearmR).rotation = euler(-elbowBend);
}

void idle(float t, Bones& b) {
  const float breath = wave(t, 2.0f);
  at(b, HumanBone::Hips).offset = {0, 0.01f * breath, 0};
  at(b, HumanBone::Spine).rotation = euler(2 * breath);
  at(b, HumanBone::Head).rotation = euler(0, 4 * wave(t, 4.0f), 0);
  at(b, HumanBone::ArmL).rotation = euler(0, 0, -6 - 2 * breath);
  at(b, HumanBone::ArmR).rotation = euler(0, 0, 6 + 2 * breath);
  at(b, HumanBone::ForearmL).rotation = euler(-8);
  at(b, HumanBone::ForearmR).rotation = euler(-8);
}

// Waiting at the start: hands on the hips, looking about.
void idleStart(float t, Bones& b) {
  idle(t, b);
  at(b, HumanBone::ArmL).rotation = euler(10, 0, -40);
  at(b, HumanBone::ArmR).rotation = euler(10, 0, 40);
  at(b, HumanBone::ForearmL).rotation = euler(-100);
  at(b, HumanBone::ForearmR).rotation = euler(-100);
  at(b, HumanBone::Head).rotation = euler(0, 25 * wave(t, 3.0f), 0);
}

void walk(float t, Bones& b) { stride(b, t, 1.0f, 25, 30, 20, 15, 3, 0.03f); }
void run(float t, Bones& b) { stride(b, t, 0.6f, 50, 70, 45, 80, 12, 0.07f); }

// In the air over a crest or a drop: the arms up in front and bent at the elbows, the knees drawn
// up, one leg ahead of the other; a slow sway so that a long fall does not freeze. Every segment
// of the limbs is posed (one left out would hang straight at its bind pose).
void airborne(float t, Bones& b) {
  const float f = wave(t, 0.8f);
  at(b, HumanBone::Spine).rotation = euler(6 + 2 * f);
  at(b, HumanBone::Head).rotation = euler(-10);
  at(b, HumanBone::ArmL).rotation = euler(-106 - 6 * f, 0, -24);
  at(b, HumanBone::ArmR).rotation = euler(-100 + 5 * f, 0, 22);
  at(b, HumanBone::ForearmL).rotation = euler(-38);
  at(b, HumanBone::ForearmR).rotation = euler(-42);
  at(b, HumanBone::LegL).rotation = euler(-40 - 3 * f);
  at(b, HumanBone::LegR).rotation = euler(-14 + 3 * f);
  at(b, HumanBone::ShinL).rotation = euler(55);
  at(b, HumanBone::ShinR).rotation = euler(45);
}

// Back on the ground after a fall: the knees give and straighten (the hips sink as far as the
// bent legs allow with the feet in place), the arms come down from the air pose to the run's.
constexpr float kLandingDip = 0.25f;
void landing(float t, Bones& b) {
  const float dip = ramp(t, 0.0f, 0.07f) * (1 - ramp(t, 0.09f, kLandingDip));
  const float down = ramp(t, 0.0f, kLandingDip);
  at(b, HumanBone::Hips).offset = {0, -0.14f * dip, 0};
  at(b, HumanBone::Spine).rotation = euler(8 + 14 * dip);
  at(b, HumanBone::Head).rotation = euler(-4 - 8 * dip);
  at(b, HumanBone::LegL).rotation = euler(-4 - 34 * dip);
  at(b, HumanBone::LegR).rotation = euler(4 - 34 * dip);
  at(b, HumanBone::ShinL).rotation = euler(10 + 66 * dip);
  at(b, HumanBone::ShinR).rotation = euler(6 + 66 * dip);
  at(b, HumanBone::ArmL).rotation = euler(-55 * (1 - down) - 10 * dip, 0, -12);
  at(b, HumanBone::ArmR).rotation = euler(-45 * (1 - down) - 10 * dip, 0, 12);
  at(b, HumanBone::ForearmL).rotation = euler(-60 - 20 * down);
  at(b, HumanBone::ForearmR).rotation = euler(-60 - 20 * down);
}

// The police leap: a crouch, then a dive with the arms reaching forward.
void leap(float t, Bones& b) {
  const float crouch = ramp(t, 0.0f, 0.2f) * (1 - ramp(t, 0.2f, 0.35f));
  const float dive = ramp(t, 0.2f, 0.4f) * (1 - ramp(t, 0.7f, 0.9f));
  at(b, HumanBone::Hips).offset = {0, -0.15f * crouch, 0};
  at(b, HumanBone::Spine).rotation = euler(20 * crouch + 45 * dive);
  at(b, HumanBone::Head).rotation = euler(-30 * dive);
  at(b, HumanBone::ArmL).rotation = euler(-150 * dive + 20 * crouch);
  at(b, HumanBone::ArmR).rotation = euler(-150 * dive + 20 * crouch);
  at(b, HumanBone::LegL).rotation = euler(-40 * crouch + 25 * dive);
  at(b, HumanBone::LegR).rotation = euler(-40 * crouch + 25 * dive);
  at(b, HumanBone::ShinL).rotation = euler(70 * crouch + 10 * dive);
  at(b, HumanBone::ShinR).rotation = euler(70 * crouch + 10 * dive);
}

// Three dances. With root motion on, each sways the character a little and brings it back.
void danceWave(float t, Bones& b) {
  const float w = wave(t, 1.0f);
  at(b, HumanBone::Hips).offset = {0.08f * wave(t, 2.0f), 0.03f * std::abs(w), 0};
  at(b, HumanBone::Spine).rotation = euler(0, 0, 8 * wave(t, 2.0f));
  at(b, HumanBone::ArmL).rotation = euler(-150, 0, -25 - 20 * w);
  at(b, HumanBone::ArmR).rotation = euler(-150, 0, 25 - 20 * w);
  at(b, HumanBone::ForearmL).rotation = euler(-20, 0, -25 * w);
  at(b, HumanBone::ForearmR).rotation = euler(-20, 0, -25 * w);
  at(b, HumanBone::Head).rotation = euler(0, 0, 10 * wave(t, 2.0f));
}
void danceTwist(float t, Bones& b) {
  const float w = wave(t, 0.8f);
  at(b, HumanBone::Hips).rotation = euler(0, 30 * w, 0);
  at(b, HumanBone::Spine).rotation = euler(5, -45 * w, 0);
  at(b, HumanBone::ArmL).rotation = euler(-60 - 30 * w, 0, -30);
  at(b, HumanBone::ArmR).rotation = euler(-60 + 30 * w, 0, 30);
  at(b, HumanBone::ForearmL).rotation = euler(-90);
  at(b, HumanBone::ForearmR).rotation = euler(-90);
  at(b, HumanBone::ShinL).rotation = euler(20 + 15 * w);
  at(b, HumanBone::ShinR).rotation = euler(20 - 15 * w);
}
void danceHop(float t, Bones& b) {
  const float hop = std::abs(wave(t, 1.0f));
  at(b, HumanBone::Hips).offset = {0, 0.15f * hop, 0};
  at(b, HumanBone::LegL).rotation = euler(-30 * hop);
  at(b, HumanBone::LegR).rotation = euler(-30 * hop);
  at(b, HumanBone::ShinL).rotation = euler(60 * hop);
  at(b, HumanBone::ShinR).rotation = euler(60 * hop);
  at(b, HumanBone::ArmL).rotation = euler(-160 * hop, 0, -20);
  at(b, HumanBone::ArmR).rotation = euler(-160 * (1 - hop), 0, 20);
  at(b, HumanBone::Head).rotation = euler(-10 * hop);
}

// Sliding on the back over the finish: legs ahead, leaning back, arms trailing.
void slide(float t, Bones& b) {
  const float w = wave(t, 0.5f);
  at(b, HumanBone::Hips).offset = {0, -0.35f, 0};
  at(b, HumanBone::Spine).rotation = euler(-25 + 2 * w);
  at(b, HumanBone::Head).rotation = euler(10);
  at(b, HumanBone::LegL).rotation = euler(-75);
  at(b, HumanBone::LegR).rotation = euler(-65);
  at(b, HumanBone::ShinL).rotation = euler(10);
  at(b, HumanBone::ShinR).rotation = euler(25);
  at(b, HumanBone::ArmL).rotation = euler(40, 0, -25 - 3 * w);
  at(b, HumanBone::ArmR).rotation = euler(40, 0, 25 + 3 * w);
}

// Arms up in a V for the victory, raised in front (a raise out through the side, or a blend
// from one, would pass through the T-pose): [Units: degrees] pitch and roll.
constexpr float kCheerPitch = -150;
constexpr float kCheerRoll = 30;

// From the slide to standing: a hop up, the landing crouch (the event), then up with the arms.
constexpr float kFinalLandingLength = 1.2f;
constexpr float kTouchDown = 0.55f;
void finalLanding(float t, Bones& b) {
  static thread_local Bones from, to;  // (kept: no allocation each frame of the landing)
  from.assign(b.size(), BonePose{});
  to.assign(b.size(), BonePose{});
  slide(0, from);
  const float hop = ramp(t, 0.0f, 0.3f) * (1 - ramp(t, 0.3f, kTouchDown));
  const float land = ramp(t, 0.4f, kTouchDown) * (1 - ramp(t, 0.7f, kFinalLandingLength));
  const float rise = ramp(t, kTouchDown, kFinalLandingLength);
  const float leave = 1 - ramp(t, 0.0f, 0.35f);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = blend(to[i], from[i], leave);
  at(b, HumanBone::Hips).offset += Vec3(0, 0.25f * hop - 0.2f * land, 0);
  at(b, HumanBone::LegL).rotation = at(b, HumanBone::LegL).rotation * euler(-45 * land);
  at(b, HumanBone::LegR).rotation = at(b, HumanBone::LegR).rotation * euler(-45 * land);
  at(b, HumanBone::ShinL).rotation = at(b, HumanBone::ShinL).rotation * euler(80 * land);
  at(b, HumanBone::ShinR).rotation = at(b, HumanBone::ShinR).rotation * euler(80 * land);
  // Arms out in front for balance as the feet touch down, then up.
  const float armPitch = -40 * land + kCheerPitch * rise;
  at(b, HumanBone::ArmL).rotation =
      at(b, HumanBone::ArmL).rotation * euler(armPitch, 0, -30 * land - kCheerRoll * rise);
  at(b, HumanBone::ArmR).rotation =
      at(b, HumanBone::ArmR).rotation * euler(armPitch, 0, 30 * land + kCheerRoll * rise);
  at(b, HumanBone::ForearmL).rotation = at(b, HumanBone::ForearmL).rotation * euler(-30 * land);
  at(b, HumanBone::ForearmR).rotation = at(b, HumanBone::ForearmR).rotation * euler(-30 * land);
}
Vec3 finalLandingRoot(float t) { return {0, 0, 0.6f * ramp(t, 0.0f, kTouchDown)}; }

void victory(float t, Bones& b) {
  const float pump = std::abs(wave(t, 1.5f));
  at(b, HumanBone::Hips).offset = {0, 0.06f * pump, 0};
  at(b, HumanBone::ArmL).rotation = euler(kCheerPitch - 10 * pump, 0, -kCheerRoll - 5 * pump);
  at(b, HumanBone::ArmR).rotation = euler(kCheerPitch - 10 * pump, 0, kCheerRoll + 5 * pump);
  at(b, HumanBone::ForearmL).rotation = euler(-30 * pump);
  at(b, HumanBone::ForearmR).rotation = euler(-30 * pump);
  at(b, HumanBone::Head).rotation = euler(-15);
}

// Both hands up under the carried stack.
void holdOverhead(float t, Bones& b) {
  const float sway = wave(t, 1.2f);
  at(b, HumanBone::ArmL).rotation = euler(-170, 0, 12 + 2 * sway);
  at(b, HumanBone::ArmR).rotation = euler(-170, 0, -12 - 2 * sway);
  at(b, HumanBone::ForearmL).rotation = euler(-35);
  at(b, HumanBone::ForearmR).rotation = euler(-35);
}

// Balloons: every child bobs on its own phase; the pop swells and vanishes them together.
void balloonFloat(float t, Bones& b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float phase = 1.3f * static_cast<float>(i);
    b[i].offset = {0, 0.15f * wave(t, 3.0f, phase), 0};
    b[i].rotation = euler(0, 0, 6 * wave(t, 3.0f, phase + 0.7f));
  }
}
constexpr float kPopLength = 0.35f;
void balloonPop(float t, Bones& b) {
  const float s =
      t < 0.15f ? 1 + 0.3f * (t / 0.15f) : std::max(0.0f, 1.3f * (1 - (t - 0.15f) / 0.2f));
  for (BonePose& p : b) p.scale = Vec3(s);
}
void balloonPopped(float, Bones& b) {
  for (BonePose& p : b) p.scale = Vec3(0);
}

AnimationClip clip(std::string name, float length, bool loop, void (*sample)(float, Bones&)) {
  AnimationClip c;
  c.name = std::move(name);
  c.length = length;
  c.loop = loop;
  c.sample = sample;
  c.timeOnly = true;
  return c;
}

AnimatorTransition when(std::string from, std::string to, std::vector<AnimatorCondition> conditions,
                        float duration, float exitTime = -1, float holdTime = 0) {
  AnimatorTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  t.conditions = std::move(conditions);
  t.duration = duration;
  t.exitTime = exitTime;
  t.holdTime = holdTime;
  return t;
}
// [Units: s] how long the ground test must have failed, or held, for the body to leave the run
// for the air pose, or to land.
constexpr float kLeaveGround = 0.1f;
constexpr float kReachGround = 0.05f;
AnimatorCondition is(std::string p) { return {std::move(p), ConditionMode::If, 0}; }
AnimatorCondition isNot(std::string p) { return {std::move(p), ConditionMode::IfNot, 0}; }

AnimatorState single(std::string name, std::string clipName) {
  AnimatorState s;
  s.name = std::move(name);
  s.clip = std::move(clipName);
  return s;
}
AnimatorState blended(std::string name, std::string parameter, std::vector<BlendMotion> motions) {
  AnimatorState s;
  s.name = std::move(name);
  s.blendParameter = std::move(parameter);
  s.motions = std::move(motions);
  return s;
}

}  // namespace

std::vector<AnimationClip> builtInClips() {
  std::vector<AnimationClip> clips = {
      clip("Humanoid.Idle", 2.0f, true, idle),
      clip("Humanoid.IdleStart", 3.0f, true, idleStart),
      clip("Humanoid.Walk", 1.0f, true, walk),
      clip("Humanoid.Run", 0.6f, true, run),
      clip("Humanoid.Airborne", 0.8f, true, airborne),
      clip("Humanoid.Landing", kLandingDip, false, landing),
      clip("Humanoid.Leap", 0.9f, false, leap),
      clip("Humanoid.DanceWave", 2.0f, true, danceWave),
      clip("Humanoid.DanceTwist", 1.6f, true, danceTwist),
      clip("Humanoid.DanceHop", 2.0f, true, danceHop),
      clip("Humanoid.Slide", 0.5f, true, slide),
      clip("Humanoid.FinalLanding", kFinalLandingLength, false, finalLanding),
      clip("Humanoid.Victory", 1.5f, true, victory),
      clip("Humanoid.HoldOverhead", 1.2f, true, holdOverhead),
      clip("Balloon.Float", 3.0f, true, balloonFloat),
      clip("Balloon.Pop", kPopLength, false, balloonPop),
      clip("Balloon.Popped", 1.0f, true, balloonPopped),
  };
  for (AnimationClip& c : clips)
    if (c.name == "Humanoid.FinalLanding") {
      c.events.push_back({kTouchDown, std::string(kFinalLandingEvent)});
      c.rootOffset = finalLandingRoot;
    }
  return clips;
}

AnimatorController humanoidController() {
  AnimatorController c;
  c.rig = RigKind::Humanoid;
  using P = ParameterType;
  c.parameters = {
      {"NormalizedSpeed", P::Float, 0}, {"DanceType", P::Float, 0}, {"CustomIdleType", P::Float, 0},
      {"Jump", P::Trigger, 0},          {"Dance", P::Trigger, 0},   {"IsGrounded", P::Bool, 1},
      {"IdleStart", P::Bool, 1},        {"Slide", P::Bool, 0},      {"IsHolding", P::Bool, 0}};
  AnimatorLayer base;
  base.name = "Base";
  base.defaultState = "IdleStart";
  base.states = {
      single("IdleStart", "Humanoid.IdleStart"),
      blended("Locomotion", "NormalizedSpeed",
              {{"Humanoid.Idle", 0}, {"Humanoid.Walk", 0.5f}, {"Humanoid.Run", 1}}),
      single("Airborne", "Humanoid.Airborne"),
      single("Landing", "Humanoid.Landing"),
      single("Leap", "Humanoid.Leap"),
      blended("Dance", "DanceType",
              {{"Humanoid.DanceWave", 0}, {"Humanoid.DanceTwist", 1}, {"Humanoid.DanceHop", 2}}),
      single("Slide", "Humanoid.Slide"),
      single("FinalLanding", "Humanoid.FinalLanding"),
      single("Victory", "Humanoid.Victory"),
  };
  base.transitions = {
      when("Any", "Slide", {is("Slide")}, 0.15f),
      when("Slide", "FinalLanding", {isNot("Slide")}, 0.1f),
      when("FinalLanding", "Victory", {}, 0.25f, 1),
      when("Any", "Leap", {is("Jump")}, 0.1f),
      when("Any", "Dance", {is("Dance")}, 0.2f),
      when("Leap", "Airborne", {isNot("IsGrounded")}, 0.2f, 1),
      when("Leap", "Locomotion", {is("IsGrounded")}, 0.25f, 1),
      when("IdleStart", "Locomotion", {isNot("IdleStart")}, 0.2f),
      when("Locomotion", "IdleStart", {is("IdleStart")}, 0.2f),
      // The ground test may change for a frame (over a bump, or down a steep slope between
      // falls): the air pose waits for a real fall, the landing for real ground.
      when("Locomotion", "Airborne", {isNot("IsGrounded")}, 0.15f, -1, kLeaveGround),
      when("Airborne", "Landing", {is("IsGrounded")}, 0.05f, -1, kReachGround),
      when("Landing", "Airborne", {isNot("IsGrounded")}, 0.1f, -1, kLeaveGround),
      when("Landing", "Locomotion", {}, 0.1f, 0.7f),
  };
  AnimatorLayer carry;
  carry.name = "Carry";
  carry.mask = {"Arm.L", "Forearm.L", "Arm.R", "Forearm.R"};
  carry.defaultState = "Empty";
  AnimatorState empty;
  empty.name = "Empty";
  carry.states = {empty, single("Holding", "Humanoid.HoldOverhead")};
  carry.transitions = {when("Empty", "Holding", {is("IsHolding")}, 0.2f),
                       when("Holding", "Empty", {isNot("IsHolding")}, 0.2f)};
  c.layers = {base, carry};
  return c;
}

AnimatorController balloonGroupController() {
  AnimatorController c;
  c.rig = RigKind::Children;
  c.parameters = {{"Pop", ParameterType::Trigger, 0}};
  AnimatorLayer layer;
  layer.defaultState = "Float";
  layer.states = {single("Float", "Balloon.Float"), single("Pop", "Balloon.Pop"),
                  single("Popped", "Balloon.Popped")};
  layer.transitions = {when("Float", "Pop", {is("Pop")}, 0), when("Pop", "Popped", {}, 0, 1)};
  c.layers = {layer};
  return c;
}

}  // namespace platform
