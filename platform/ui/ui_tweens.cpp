// Slip Away. Typed UI tweens.
#include "platform/ui/ui_tweens.h"

namespace platform {

// The tween reads and writes the live component through these two lambdas. They hold only a
// reference to it, so g must also stay the tween's target.
Tween UiTweens::alpha(CanvasGroup& g, float end, float duration) {
  return Tweens::floatTo(g, [&g] { return g.alpha; }, [&g](float a) { g.alpha = a; }, end, duration);
}

Tween UiTweens::alpha(UiGraphic& g, float end, float duration) {
  // alphaTo takes accessors for the whole colour, although end is a single alpha.
  return Tweens::alphaTo(g, [&g] { return g.color; }, [&g](const Rgba& c) { g.color = c; }, end, duration);
}

Tween UiTweens::color(UiGraphic& g, const Rgba& end, float duration) {
  return Tweens::colorTo(g, [&g] { return g.color; }, [&g](const Rgba& c) { g.color = c; }, end, duration);
}

Tween UiTweens::fill(UiImage& image, float end, float duration) {
  return Tweens::floatTo(image, [&image] { return image.fillAmount; },
                         [&image](float f) { image.fillAmount = f; }, end, duration);
}

}  // namespace platform
