// Slip Away. The colours of a look made of several parts (a figure, a chest): every renderer at
// or below a node with the colours it had, faded together to one colour and back. The main
// character and the treasures fade with it when they hide in a crowd and come out again.
#pragma once

#include <vector>

#include "platform/math/math.h"
#include "platform/render/components.h"

namespace game {

class LookColors {
 public:
  struct Part {
    platform::Ref<platform::MeshRenderer> renderer;
    platform::Rgba color;         // its "_Color" when captured
    platform::Rgba outlineColor;  // its "_OutlineColor" when captured
    bool hasOutline = false;      // parts without an outline colour (a face) keep none
  };

  // Takes every renderer at or below `root`, active or not, in hierarchy order. Each gets its
  // own material instance, so the fades touch this look only.
  void capture(platform::SceneNode& root);
  // Tweens "_Color" and "_OutlineColor" of every part to `color` over `duration` seconds.
  void fadeTo(const platform::Rgba& color, float duration) const;
  // Tweens every part back to its own captured colours.
  void fadeBack(float duration) const;

  const std::vector<Part>& parts() const { return parts_; }
  bool empty() const { return parts_.empty(); }

 private:
  std::vector<Part> parts_;
};

}  // namespace game
