// Slip Away. The scene components that the renderer draws: the camera, mesh renderers (primitive
// meshes and track ribbons), the sun, the sky and blob shadows; and RenderScene, the per-engine
// list of them that the renderer walks each frame. Scene files create them by these names
// (see register.h); game code reads and changes them like any component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/tween/properties.h"

namespace platform {

class Camera;
class MeshRenderer;
class Sun;
class Sky;
class BlobShadow;

// What there is to draw, kept up to date by the components' enable and disable steps.
class RenderScene : public EngineSystem {
 public:
  explicit RenderScene(Engine&) {}
  const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
  const std::vector<BlobShadow*>& shadows() const { return shadows_; }
  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<Sun*>& suns() const { return suns_; }
  const std::vector<Sky*>& skies() const { return skies_; }
  // Increases whenever a static renderer comes or goes or changes its mesh or material.
  unsigned staticVersion() const { return staticVersion_; }
  void staticChanged() { ++staticVersion_; }

  template <class T> void add(T* c) { listOf(c).push_back(c); }
  template <class T> void remove(T* c) { std::erase(listOf(c), c); }
  static RenderScene* current();  // null without an engine

 private:
  std::vector<MeshRenderer*>& listOf(MeshRenderer*) { return renderers_; }
  std::vector<BlobShadow*>& listOf(BlobShadow*) { return shadows_; }
  std::vector<Camera*>& listOf(Camera*) { return cameras_; }
  std::vector<Sun*>& listOf(Sun*) { return suns_; }
  std::vector<Sky*>& listOf(Sky*) { return skies_; }
  std::vector<MeshRenderer*> renderers_;
  std::vector<BlobShadow*> shadows_;
  std::vector<Camera*> cameras_;
  std::vector<Sun*> suns_;
  std::vector<Sky*> skies_;
  unsigned staticVersion_ = 1;
};

// The view. The main camera is the first enabled camera on a node tagged "MainCamera", else the
// first enabled camera. When a camera brain (platform/fx) sits on the same node, it moves the
// node and its field of view is the live one.
class Camera : public Component {
 public:
  float fieldOfView = 60;   // [Units: degrees] vertical [Limit: 1..179]
  float nearClip = 0.3f;    // [Units: wu] [Limit: > 0]
  float farClip = 1000;     // [Units: wu] [Limit: > nearClip]
  Rgba background{0.45f, 0.72f, 1.0f};  // cleared to where no sky is drawn

  static void describe(Fields<Camera>& f);
  static Camera* main();

  float liveFieldOfView() const;  // the brain's when there is one
  Mat4 view() const;               // world to camera (left-handed, looking along +z)
  Mat4 projection(float aspect) const;
  // World point to screen pixels from the bottom-left corner (Input::screenSize()); z is the
  // distance in front of the camera (negative behind it).
  Vec3 worldToScreenPoint(const Vec3& world) const;
  // Screen pixel (and distance in front of the camera) back to the world.
  Vec3 screenToWorldPoint(const Vec3& screen) const;
  struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
  };
  Ray screenPointToRay(const Vec2& screen) const;

 protected:
  void onEnable() override;
  void onDisable() override;
};

// A mesh drawn with a material. The material is shared (a library material or one written
// inline); material() makes this renderer's own copy on first use, so later changes touch this
// renderer only, and from then on sharedMaterial() is that copy too, as engines usually do.
class MeshRenderer : public Component, public TweenableProperties {
 public:
  bool isStatic = false;  // level geometry that never moves: merged into static batches
  bool outline = true;    // draws the "_OutlineColor" hull when the material has that colour

  static void describe(Fields<MeshRenderer>& f);

  MeshShape shape() const { return shape_; }
  void setShape(MeshShape shape);
  const std::shared_ptr<const MeshData>& mesh() const;
  // A mesh of one's own (ribbons); null goes back to the primitive.
  void setMesh(std::shared_ptr<const MeshData> mesh);
  // A mesh of one's own made where it is first asked for (to be drawn, for its bounds, or read):
  // for a mesh that only the picture needs, so that a run that draws nothing never makes it.
  // `make` returning null leaves the primitive.
  void setMesh(std::function<std::shared_ptr<const MeshData>()> make);
  bool hasPrimitiveMesh() const { return !customMesh_; }

  const MaterialPtr& sharedMaterial() const;
  void setSharedMaterial(MaterialPtr material);
  Material& material();
  bool hasOwnMaterial() const { return ownMaterial_; }

  Bounds worldBounds() const;  // the mesh bounds carried through the node's transform

  // Material properties by their shader names ("_Color", "_SwipeOpacity"), on this renderer's
  // own material instance; "color" is the main colour.
  FloatProperty floatProperty(std::string_view name) override;
  ColorProperty colorProperty(std::string_view name) override;

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  MeshShape shape_ = MeshShape::Box;
  mutable std::shared_ptr<const MeshData> mesh_;
  mutable std::function<std::shared_ptr<const MeshData>()> makeMesh_;  // until first asked for
  mutable bool customMesh_ = false;
  mutable MaterialPtr material_;
  bool ownMaterial_ = false;
  // The level of detail the renderer drew last (-1: not drawn last frame), so that it changes
  // level only past a margin (see detailFor in renderer.h).
  std::int8_t drawnDetail_ = -1;
  friend class Renderer;
};

class SplineComponent;

// A ribbon extruded along a path: the track and its kerbs. The path is the curve of `spline`
// when set (the level's track spline), else `points` in the node's own space. Ribbons are static
// by default; rebuild() after changing the path in code.
class TrackRibbon : public MeshRenderer {
 public:
  Ref<SplineComponent> spline;
  std::vector<Vec3> points;
  RibbonDesc ribbon;

  TrackRibbon() { isStatic = true; }
  static void describe(Fields<TrackRibbon>& f);
  // Rebuilds the mesh from `points` and `ribbon` (after changing them in code).
  void rebuild();
  void setPath(std::vector<Vec3> localPoints);

 protected:
  void onCreate() override;
};

// The directional light: it shines along its node's forward axis.
class Sun : public Component {
 public:
  Rgba color{1.0f, 0.97f, 0.92f};
  float intensity = 1;         // [Limit: >= 0]
  float shadowStrength = 0.6f; // [Limit: 0..1] how dark the shaded band and blob shadows get

  static void describe(Fields<Sun>& f);
  static Sun* main();
  Vec3 direction() const;  // unit, the way the light travels

 protected:
  void onEnable() override;
  void onDisable() override;
};

// The gradient sky behind everything: its material's "_Color1" at the top of the screen,
// "_Color3" at the bottom ("_Color2" in the middle when the material has it). The material is
// the shared "Sky" by default, so a change of colour lasts across scene loads.
class Sky : public Component {
 public:
  MaterialPtr material;

  static void describe(Fields<Sky>& f);
  static Sky* main();

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
};

// A soft dark disc on the ground under a character or a prop, flat in the world's xz plane at
// the node's position plus `offset` (world units, not rotated). With ground layers given, the
// disc drops onto the first ground collider below the node (a ray of up to `maxHeight`) and
// shrinks and fades as the node rises above it, so a leaping character leaves it on the ground.
class BlobShadow : public Component {
 public:
  float radius = 0.5f;         // [Units: wu] [Limit: > 0]
  float opacity = 0.45f;       // [Limit: 0..1] darkest at the centre, times the sun's strength
  Vec3 offset{0, 0.03f, 0};    // [Units: wu]
  LayerSet groundMask;         // empty: the disc stays at the node
  float maxHeight = 6;         // [Units: wu] [Limit: > 0] above the ground the disc is gone

  static void describe(Fields<BlobShadow>& f);

 protected:
  void onEnable() override;
  void onDisable() override;
};

}  // namespace platform
