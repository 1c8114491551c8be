// Slip Away. Typed tweens of material properties on top of the generic tweens. Through a
// renderer they change the renderer's own material instance (made on first use), so the change
// touches that object only, and the tween dies with the renderer. Through a shared material
// (the sky's) they change every user of it; pass the component on whose behalf it runs as the
// target so that it dies with that component.
#pragma once

#include <string>

#include "platform/render/components.h"
#include "platform/tween/tween.h"

namespace platform {

class MaterialTweens {
 public:
  static Tween color(MeshRenderer& renderer, std::string property, const Rgba& end, float duration);
  static Tween floatTo(MeshRenderer& renderer, std::string property, float end, float duration);
  static Tween color(const MaterialPtr& material, std::string property, const Rgba& end,
                     float duration, const TweenTarget& owner = {});
  static Tween floatTo(const MaterialPtr& material, std::string property, float end,
                       float duration, const TweenTarget& owner = {});
};

}  // namespace platform
