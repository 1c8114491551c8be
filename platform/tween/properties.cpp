// Slip Away. Looking up named animatable properties on a node.
#include "platform/tween/properties.h"

#include "platform/scene/scene_node.h"

namespace platform {

// Finds the first live component on a node, in attachment order, that offers a named float or
// colour property, and hands back its getter and setter with the owning component. When no
// component has a float "alpha", the float lookup calls the colour lookup and adapts its result,
// so a plain colour can be faded too.
FloatProperty findFloatProperty(SceneNode& node, std::string_view name, Component** owner) {
  for (std::size_t i = 0; i < node.componentCount(); ++i) {
    Component& c = node.componentAt(i);
    if (c.isBeingDestroyed()) continue;
    if (auto* t = dynamic_cast<TweenableProperties*>(&c))
      if (FloatProperty p = t->floatProperty(name)) {
        if (owner) *owner = &c;
        return p;
      }
  }
  if (name == "alpha") {
    // Through the alpha channel of the first colour.
    Component* colorOwner = nullptr;
    if (ColorProperty color = findColorProperty(node, "color", &colorOwner)) {
      if (owner) *owner = colorOwner;
      return {[get = color.get] { return get().a; },
              [color](float a) {
                // Reads the whole colour again on each write, so that only alpha changes and red,
                // green and blue keep whatever values they have by then.
                Rgba c = color.get();
                c.a = a;
                color.set(c);
              }};
    }
  }
  if (owner) *owner = nullptr;
  return {};
}

ColorProperty findColorProperty(SceneNode& node, std::string_view name, Component** owner) {
  for (std::size_t i = 0; i < node.componentCount(); ++i) {
    Component& c = node.componentAt(i);
    if (c.isBeingDestroyed()) continue;
    if (auto* t = dynamic_cast<TweenableProperties*>(&c))
      if (ColorProperty p = t->colorProperty(name)) {
        if (owner) *owner = &c;
        return p;
      }
  }
  if (owner) *owner = nullptr;
  return {};
}

}  // namespace platform
