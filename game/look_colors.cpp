// Slip Away. Colour fades of many-part looks.
#include "game/look_colors.h"

#include "platform/render/material_tweens.h"

namespace game {

// Records the colours that fadeBack later returns to, so it must run while the look wears its own
// colours, not during a fade. The fades never write to the list, and a new capture replaces it
// whole.
void LookColors::capture(platform::SceneNode& root) {
  parts_.clear();
  for (platform::MeshRenderer* r : root.getComponentsInChildren<platform::MeshRenderer>(true)) {
    platform::Material& m = r->material();
    parts_.push_back({r, m.mainColor(), m.color("_OutlineColor"), m.hasColor("_OutlineColor")});
  }
}

void LookColors::fadeTo(const platform::Rgba& color, float duration) const {
  for (const Part& p : parts_) {
    platform::MeshRenderer* r = p.renderer.get();
    // A part whose renderer no longer resolves is skipped; the others still fade.
    if (!r) continue;
    platform::MaterialTweens::color(*r, "_Color", color, duration);
    // The outline takes the same colour, not a darker one.
    if (p.hasOutline) platform::MaterialTweens::color(*r, "_OutlineColor", color, duration);
  }
}

void LookColors::fadeBack(float duration) const {
  for (const Part& p : parts_) {
    platform::MeshRenderer* r = p.renderer.get();
    if (!r) continue;
    platform::MaterialTweens::color(*r, "_Color", p.color, duration);
    // capture stores an outline colour even for parts without one, so the flag decides whether it
    // counts.
    if (p.hasOutline) platform::MaterialTweens::color(*r, "_OutlineColor", p.outlineColor, duration);
  }
}

}  // namespace game
