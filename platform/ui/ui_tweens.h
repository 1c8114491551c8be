// Slip Away. Typed tweens of UI values on top of the generic tweens: the alpha of a canvas
// group, the colour and alpha of an image or a text, the fill amount of an image. Each tween's
// target is the component, so it dies with it and the by-target operations reach it.
#pragma once

#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

namespace platform {

class UiTweens {
 public:
  static Tween alpha(CanvasGroup& group, float end, float duration);
  static Tween alpha(UiGraphic& graphic, float end, float duration);  // the colour's alpha
  static Tween color(UiGraphic& graphic, const Rgba& end, float duration);
  static Tween fill(UiImage& image, float end, float duration);
};

}  // namespace platform
