// Slip Away. Animation clips: procedural poses of a rig over time, with named events and an
// optional root movement. The built-in clips (humanoid.h) live in a library by name; game code
// may add its own. Animator states name the clips they play.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace platform {

// A bone's pose relative to its bind pose (as the rig was placed in the scene): the rotation is
// applied after the bind rotation, the offset added to the bind position, the scale multiplied.
struct BonePose {
  Quat rotation = identity();
  Vec3 offset{0};
  Vec3 scale{1};
};
BonePose blend(const BonePose& a, const BonePose& b, float t);

struct AnimationEvent {
  float time = 0;  // [Units: s] into the clip
  std::string name;
};

struct AnimationClip {
  std::string name;
  float length = 1;  // [Units: s] [Limit: > 0]
  bool loop = true;
  std::vector<AnimationEvent> events;
  // Writes the pose at `time` (0..length) into `bones`, one entry per bone of the rig, each
  // holding the bind pose (identity) on entry. Humanoid clips index by HumanBone.
  std::function<void(float time, std::vector<BonePose>& bones)> sample;
  // Movement of the root since the clip's start, in the animator node's own axes, for root
  // motion; empty: the clip stays in place.
  std::function<Vec3(float time)> rootOffset;
  // Its pose depends on the time (and the number of bones) alone, as the built-in clips' do:
  // animators playing it at the same time then share one sampling. Leave it off for a clip
  // that reads anything else.
  bool timeOnly = false;
};

class AnimationClips {
 public:
  static void add(AnimationClip clip);  // replaces a clip of the same name
  static const AnimationClip* find(std::string_view name);
  // Counts the clips added: while it stands still, what a name was found to be (or that it was
  // missing) still holds.
  static unsigned version();
};

}  // namespace platform
