// Slip Away. Colliders: the shapes that physics collides, senses with and casts rays against
// (box, sphere, capsule, static triangle mesh), and the contact record of contact events.
// Scene files place them; the physics world picks them up when they are enabled.
//
// A collider moves with the nearest rigid body on its node or an ancestor; without one it is
// static. A trigger collider senses (trigger enter / stay / exit) and never pushes. Solid
// colliders of one body collide as one shape and take the layer of the body's node; a trigger
// takes its own node's layer. The node's scale scales the shape.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace platform {

class RigidBody;
class PhysicsWorld;
namespace physics_detail {
struct ColliderState;
}

// How a static collider takes part in the navigation bake.
enum class NavArea {
  Walkable,     // its upward faces can be walked on, its sides block
  NotWalkable,  // it blocks, and nothing on it is walkable
  Ignore,       // the bake leaves it out
};
enum class CapsuleDirection { X, Y, Z };
enum class ColliderShape { Box, Sphere, Capsule, Mesh };
}  // namespace platform

PLATFORM_ENUM_NAMES(platform::NavArea, {platform::NavArea::Walkable, "Walkable"},
                    {platform::NavArea::NotWalkable, "NotWalkable"},
                    {platform::NavArea::Ignore, "Ignore"});
PLATFORM_ENUM_NAMES(platform::CapsuleDirection, {platform::CapsuleDirection::X, "X"},
                    {platform::CapsuleDirection::Y, "Y"}, {platform::CapsuleDirection::Z, "Z"});

namespace platform {

// One point of a contact, seen from the collider that receives the event.
struct ContactPoint {
  Vec3 point{0};         // [Units: wu] world position on the other collider's surface
  Vec3 normal{0, 1, 0};  // unit, from the other collider towards this one
  float separation = 0;  // [Units: wu] negative while the shapes overlap
};

// What a contact event carries. Pointers are valid during the call.
struct ContactInfo {
  static constexpr int kMaxPoints = 4;
  Collider* collider = nullptr;       // this side's collider
  Collider* otherCollider = nullptr;  // the collider touched
  SceneNode* otherNode = nullptr;     // the other collider's node
  RigidBody* otherBody = nullptr;     // the body the other collider moves with; null if static
  Vec3 relativeVelocity{0};           // [Units: wu/s] this side's velocity minus the other's,
                                      // as they were at the start of the step
  int pointCount = 0;                 // 0 in an exit
  ContactPoint points[kMaxPoints];
};

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  template <class T>
  static void describe(Fields<T>& f) {
    f.add("isTrigger", &Collider::isTrigger_);
    f.add("center", &Collider::center_);
    f.add("friction", &Collider::friction_);
    f.add("bounciness", &Collider::bounciness_);
    f.add("navigation", &Collider::navArea_);
  }

  virtual ColliderShape kind() const = 0;

  // Switching the trigger flag ends this collider's current overlaps and contacts (each with its
  // exit event) before it senses or collides the other way.
  bool isTrigger() const { return isTrigger_; }
  void setTrigger(bool trigger);
  // Offset of the shape's centre in the node's local frame (scaled with the node).
  const Vec3& center() const { return center_; }
  void setCenter(const Vec3& center);
  float friction() const { return friction_; }
  float bounciness() const { return bounciness_; }
  void setFriction(float friction);      // [Limit: >= 0]
  void setBounciness(float bounciness);  // [Limit: 0..1]
  NavArea navArea() const { return navArea_; }
  void setNavArea(NavArea area) { navArea_ = area; }

  // The rigid body this collider moves with (the nearest enabled one on its node or above), null
  // for a static collider.
  RigidBody* attachedBody() const;
  // Axis-aligned world bounds of the shape, from the node's current pose.
  Bounds bounds() const;
  // The point of bounds() nearest to `point` (the point itself when inside).
  Vec3 closestPointOnBounds(const Vec3& point) const { return bounds().closestPoint(point); }

  // The shape as world-space triangles (spheres and capsules as small polyhedra), appended;
  // the navigation bake reads this.
  void appendTriangles(std::vector<Vec3>& vertices, std::vector<std::uint32_t>& indices) const;
  // The shape's triangles in the node's local frame, before scale (for the world to build from).
  virtual void localTriangles(std::vector<Vec3>& vertices,
                              std::vector<std::uint32_t>& indices) const = 0;

 protected:
  void onEnable() override;
  void onDisable() override;
  // Derived classes call this when their dimensions change.
  void shapeChanged();

 private:
  friend class PhysicsWorld;
  bool isTrigger_ = false;
  Vec3 center_{0};
  float friction_ = 0.6f;    // [Limit: >= 0] Coulomb friction
  float bounciness_ = 0.0f;  // [Limit: 0..1] restitution
  NavArea navArea_ = NavArea::Walkable;
  std::unique_ptr<physics_detail::ColliderState> state_;
};

class BoxCollider : public Collider {
 public:
  static void describe(Fields<BoxCollider>& f) {
    Collider::describe(f);
    f.add("size", &BoxCollider::size_);
  }
  ColliderShape kind() const override { return ColliderShape::Box; }
  const Vec3& size() const { return size_; }
  void setSize(const Vec3& size);  // [Limit: each >= 0] [Units: wu, before scale]
  void localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const override;

 private:
  Vec3 size_{1};
};

class SphereCollider : public Collider {
 public:
  static void describe(Fields<SphereCollider>& f) {
    Collider::describe(f);
    f.add("radius", &SphereCollider::radius_);
  }
  ColliderShape kind() const override { return ColliderShape::Sphere; }
  float radius() const { return radius_; }
  void setRadius(float radius);  // [Limit: >= 0] [Units: wu, scaled by the largest axis]
  void localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const override;

 private:
  float radius_ = 0.5f;
};

// A capsule along one local axis; `height` includes both caps.
class CapsuleCollider : public Collider {
 public:
  static void describe(Fields<CapsuleCollider>& f) {
    Collider::describe(f);
    f.add("radius", &CapsuleCollider::radius_);
    f.add("height", &CapsuleCollider::height_);
    f.add("direction", &CapsuleCollider::direction_);
  }
  ColliderShape kind() const override { return ColliderShape::Capsule; }
  float radius() const { return radius_; }
  float height() const { return height_; }
  CapsuleDirection direction() const { return direction_; }
  void setRadius(float radius);  // [Limit: >= 0] [Units: wu]
  void setHeight(float height);  // [Limit: >= 0] [Units: wu] shorter than 2 radii: a sphere
  void setDirection(CapsuleDirection direction);
  void localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  CapsuleDirection direction_ = CapsuleDirection::Y;
};

// A static triangle mesh (ground, track). Filled from code with setTriangles(), or from scene
// data by a generated shape:
//   "shape": "Plane"   a flat rectangle on y = 0, `size.x` by `size.z`, centred
//            "Box"     the surface of a box of `size`, centred
//            "Strip"   a flat ribbon on y = 0, `size.x` wide and `size.z` long from z = 0,
//                      cut into `segments` pieces along z
//            "Triangles" (default) the "vertices" ([x, y, z] each) and "indices" lists
// A mesh collider never moves with a rigid body; under one it stays static, with a warning.
enum class MeshColliderShape { Triangles, Plane, Box, Strip };
}  // namespace platform
PLATFORM_ENUM_NAMES(platform::MeshColliderShape,
                    {platform::MeshColliderShape::Triangles, "Triangles"},
                    {platform::MeshColliderShape::Plane, "Plane"},
                    {platform::MeshColliderShape::Box, "Box"},
                    {platform::MeshColliderShape::Strip, "Strip"});
namespace platform {

class MeshCollider : public Collider {
 public:
  static void describe(Fields<MeshCollider>& f);
  ColliderShape kind() const override { return ColliderShape::Mesh; }

  // Replaces the triangles (node-local, before scale); picked up by the next step. Bad indices
  // are refused with a message and leave the mesh empty.
  bool setTriangles(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices);
  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<std::uint32_t>& indices() const { return indices_; }
  void localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const override;

 protected:
  void onCreate() override;

 private:
  MeshColliderShape shape_ = MeshColliderShape::Triangles;
  Vec3 size_{10, 1, 10};  // [Units: wu] of the generated shape
  int segments_ = 1;      // [Limit: >= 1] pieces of a strip along its length
  std::vector<Vec3> vertices_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace platform

