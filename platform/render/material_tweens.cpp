// Slip Away. Typed material tweens.
#include "platform/render/material_tweens.h"

namespace platform {

// Tweens a named material property by handing the generic tweens one lambda that reads it and one
// that writes it. The renderer overloads take the address of the renderer's material once, when
// the tween is made, and name the renderer as target; the overloads for shared materials capture
// the MaterialPtr, so the material lives as long as the lambdas do.
Tween MaterialTweens::color(MeshRenderer& r, std::string property, const Rgba& end, float duration) {
  Material* m = &r.material();
  return Tweens::colorTo(TweenTarget(r), [m, property] { return m->color(property); },
                         [m, property](const Rgba& c) { m->setColor(property, c); }, end, duration);
}

Tween MaterialTweens::floatTo(MeshRenderer& r, std::string property, float end, float duration) {
  Material* m = &r.material();
  return Tweens::floatTo(TweenTarget(r), [m, property] { return m->getFloat(property); },
                         [m, property](float v) { m->setFloat(property, v); }, end, duration);
}

Tween MaterialTweens::color(const MaterialPtr& material, std::string property, const Rgba& end,
                            float duration, const TweenTarget& owner) {
  // Without an owner key the material's address serves as the key, paired with an empty LifeToken,
  // so tracked must be cleared below.
  TweenTarget target = owner.key ? owner : TweenTarget(material.get(), LifeToken());
  if (!owner.key) target.tracked = false;  // a shared material outlives every scene
  return Tweens::colorTo(target, [material, property] { return material->color(property); },
                         [material, property](const Rgba& c) { material->setColor(property, c); }, end, duration);
}

Tween MaterialTweens::floatTo(const MaterialPtr& material, std::string property, float end,
                              float duration, const TweenTarget& owner) {
  TweenTarget target = owner.key ? owner : TweenTarget(material.get(), LifeToken());
  if (!owner.key) target.tracked = false;
  return Tweens::floatTo(target, [material, property] { return material->getFloat(property); },
                         [material, property](float v) { material->setFloat(property, v); }, end, duration);
}

}  // namespace platform
