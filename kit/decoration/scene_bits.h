// Slip Away. Small components the level designers place on scene objects: spinning props,
// sprites that face the camera, a position fed into a material, a random colour, one random
// child shown, and markers and notes for the designers that do nothing in the game.
#pragma once

#include <string>

#include "platform/math/math.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace kit {

// Turns its node `speed` degrees a second about the world-space `axis`.
class RotateOverTime : public platform::Component {
 public:
  platform::Vec3 axis{0, 0, 1};  // world space; a zero axis turns nothing
  float speed = 50;              // [Units: degrees/s]
  static void describe(platform::Fields<RotateOverTime>& f) {
    f.add("axis", &RotateOverTime::axis).add("speed", &RotateOverTime::speed);
  }

 protected:
  void onUpdate() override;
};

// After all frame steps, faces the way the camera looks (parallel to the view, not at the
// camera). Without a camera given it takes the main camera's node when created.
class Billboard : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> cameraTransform;
  static void describe(platform::Fields<Billboard>& f) { f.add("cameraTransform", &Billboard::cameraTransform); }

 protected:
  void onCreate() override;
  void onLateUpdate() override;
};

// Every frame, writes the world position of _transform into the material's vector property
// named _matFloat, as (x, y, z, 0).
class PositionToMatVector : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> _transform;
  platform::MaterialPtr _material;
  std::string _matFloat;
  platform::Vec3 _position{0};
  static void describe(platform::Fields<PositionToMatVector>& f) {
    f.add("_transform", &PositionToMatVector::_transform).add("_material", &PositionToMatVector::_material);
    f.add("_matFloat", &PositionToMatVector::_matFloat);
  }

 protected:
  void onUpdate() override;
};

// At start, a random bright colour (any hue, saturation 0.9, value 0.95) in the renderer's own
// material's "_BaseColor" (the renderer draws "_Color" times "_BaseColor").
class AssignRandomColorAtStart : public platform::Component {
 public:
  platform::Ref<platform::MeshRenderer> mr;
  static void describe(platform::Fields<AssignRandomColorAtStart>& f) { f.add("mr", &AssignRandomColorAtStart::mr); }

 protected:
  void onStart() override;
};

// When created, hides every direct child and shows one of them, chosen uniformly at random.
class EnableRandomChild : public platform::Component {
 protected:
  void onCreate() override;
};

enum class GizmosType { Sphere = 0, Cube = 1 };
}  // namespace kit
PLATFORM_ENUM_NAMES(kit::GizmosType, {kit::GizmosType::Sphere, "Sphere"}, {kit::GizmosType::Cube, "Cube"});
namespace kit {

// A marker for the scene editor (a solid sphere of diameter `size` or a cube of edge `size`);
// the game draws nothing for it.
class Gizmos_ShowInSceneView : public platform::Component {
 public:
  bool display = false;
  GizmosType type = GizmosType::Sphere;
  float size = 1;  // [Units: wu]
  platform::Rgba color = platform::Rgba::white();
  static void describe(platform::Fields<Gizmos_ShowInSceneView>& f) {
    f.add("display", &Gizmos_ShowInSceneView::display).add("type", &Gizmos_ShowInSceneView::type);
    f.add("size", &Gizmos_ShowInSceneView::size).add("color", &Gizmos_ShowInSceneView::color);
  }
};

// A note for level designers.
class Comments : public platform::Component {
 public:
  std::string developerComment = "Coucou";
  static void describe(platform::Fields<Comments>& f) { f.add("developerComment", &Comments::developerComment); }
};

// Placed on costume models; no behaviour of its own.
class CostumeChanger : public platform::Component {};

}  // namespace kit

// A plain empty class.
class EmptyClass {};

// Marks a field the scene editor shows without letting it be edited; nothing in the game.
struct ReadOnlyAttribute {};
