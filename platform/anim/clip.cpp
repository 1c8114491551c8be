// Slip Away. Pose blending and the clip library.
#include "platform/anim/clip.h"

#include <algorithm>
#include <map>

#include "platform/anim/humanoid.h"

namespace platform {

BonePose blend(const BonePose& a, const BonePose& b, float t) {
  // Normalised linear interpolation of the rotations, the short way: what animation blending
  // uses (close to a slerp for the angles between poses, and much cheaper).
  t = std::clamp(t, 0.0f, 1.0f);
  const Quat to = glm::dot(a.rotation, b.rotation) < 0 ? -b.rotation : b.rotation;
  return {glm::normalize(a.rotation + (to - a.rotation) * t), a.offset + (b.offset - a.offset) * t,
          a.scale + (b.scale - a.scale) * t};
}

namespace {
std::map<std::string, AnimationClip, std::less<>>& clips() {
  static std::map<std::string, AnimationClip, std::less<>> library = [] {
    std::map<std::string, AnimationClip, std::less<>> m;
    for (AnimationClip& c : builtInClips()) m[c.name] = std::move(c);
    return m;
  }();
  return library;
}
unsigned clipsAdded = 0;
}  // namespace

void AnimationClips::add(AnimationClip clip) {
  if (clip.length <= 0) clip.length = 1e-3f;
  clips()[clip.name] = std::move(clip);
  ++clipsAdded;
}

unsigned AnimationClips::version() { return clipsAdded; }

const AnimationClip* AnimationClips::find(std::string_view name) {
  auto& c = clips();
  auto it = c.find(name);
  return it == c.end() ? nullptr : &it->second;
}

}  // namespace platform
