// Slip Away. The humanoid rig and its procedural clips, and the balloon group's. Character
// models are node trees with the bones named below; the built-in "Humanoid" controller poses
// them from the parameters the game sets.
//
// Bones (node names under the animator's node; found anywhere below it, first match depth
// first; a model may leave out the lower segments):
//   "Hips", "Spine", "Head", "Arm.L", "Forearm.L", "Arm.R", "Forearm.R",
//   "Leg.L", "Shin.L", "Leg.R", "Shin.R".
//
// The "Humanoid" controller:
//   parameters  NormalizedSpeed (float), DanceType (float), CustomIdleType (float), Jump and
//               Dance (triggers), IsGrounded (bool, starts true), IdleStart (bool, starts true),
//               Slide (bool), IsHolding (bool)
//   Base layer  "IdleStart" (waiting pose) <-> "Locomotion" (idle, walk and run blended by
//               NormalizedSpeed at 0, 0.5 and 1) -> "Airborne" (arms up in front, knees drawn
//               up) once IsGrounded has been false for 0.1 s; back on the ground for 0.05 s,
//               "Landing" (a quarter-second knee dip), then Locomotion again (or Airborne, should
//               the ground go again); a ground test that changes for a frame changes nothing.
//               Jump -> "Leap", then back; Dance -> "Dance" (three dances by DanceType 0, 1, 2);
//               Slide -> "Slide"; Slide off -> "FinalLanding", which raises the animation event
//               "OnFinishLineFinalLanding" as the feet touch down, then "Victory".
//   Carry layer (arms only) "Empty" <-> "Holding" (arms up under a stack) by IsHolding.
// The "BalloonGroup" controller (rig: the node's children, one balloon each): "Float" (a bob),
// Pop (trigger) -> "Pop" (swell and vanish) -> "Popped" (scale 0), for good.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/anim/clip.h"
#include "platform/anim/controller.h"

namespace platform {

enum class HumanBone {
  Hips,
  Spine,
  Head,
  ArmL,
  ForearmL,
  ArmR,
  ForearmR,
  LegL,
  ShinL,
  LegR,
  ShinR
};
constexpr std::size_t kHumanBoneCount = 11;
constexpr std::array<std::string_view, kHumanBoneCount> kHumanBoneNames = {
    "Hips",      "Spine", "Head",   "Arm.L", "Forearm.L", "Arm.R",
    "Forearm.R", "Leg.L", "Shin.L", "Leg.R", "Shin.R"};

constexpr std::string_view kFinalLandingEvent = "OnFinishLineFinalLanding";

AnimatorController humanoidController();
AnimatorController balloonGroupController();
// The built-in clips of both; the clip library starts with them.
std::vector<AnimationClip> builtInClips();

}  // namespace platform
