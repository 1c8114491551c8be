// Slip Away. Named animatable properties of components ("alpha" of a canvas group, "color" of a
// text or image, "fill" of an image, a material's float or colour): the way scene-data recipes
// (screen animation sets, feedback sets) reach values that the tween module does not know.
// UI and render components implement the interface; findFloatProperty() looks them up on a node.
#pragma once

#include <functional>
#include <string_view>

#include "platform/math/math.h"

namespace platform {

class Component;
class SceneNode;

struct FloatProperty {
  std::function<float()> get;
  std::function<void(float)> set;
  explicit operator bool() const { return get && set; }
};

struct ColorProperty {
  std::function<Rgba()> get;
  std::function<void(const Rgba&)> set;
  explicit operator bool() const { return get && set; }
};

// Mixed into a Component. Return an empty property for names the component does not have.
// Conventional names: "alpha" (0..1), "color", "fill" (0..1); material properties by their
// shader names ("_Color", "_SwipeOpacity").
class TweenableProperties {
 public:
  virtual ~TweenableProperties() = default;
  virtual FloatProperty floatProperty(std::string_view /*name*/) { return {}; }
  virtual ColorProperty colorProperty(std::string_view /*name*/) { return {}; }
};

// The first component on `node` (in attachment order) that has the property, with the component
// that owns it (for the tween's target); an empty property and null when none has it.
// A colour property also answers for "alpha" through its alpha channel when no component has a
// float "alpha".
FloatProperty findFloatProperty(SceneNode& node, std::string_view name, Component** owner);
ColorProperty findColorProperty(SceneNode& node, std::string_view name, Component** owner);

}  // namespace platform
