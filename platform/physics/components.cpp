// Slip Away. The scene side of the physics components: fields, lifecycle hooks into the world,
// shape dimensions, world bounds and the shapes as triangles.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace platform {
namespace {

// Connects collider, rigid body and joint components to the physics world and turns collider
// shapes into bounds and triangles. Enabling a component registers it with the world and disabling
// removes it. Collider setters store the value first and then report it through shapeChanged() or,
// for the trigger flag, directly to colliderChanged(), so the world reads the new state. Each
// shape builds its triangles in node-local space without center_; bounds() and appendTriangles()
// add that offset and then apply the node's matrix.
PhysicsWorld& world() { return Engine::current().system<PhysicsWorld>(); }
// Null when there is no current engine or it has no physics world. The disable hooks and setters
// use this, so they do nothing towards physics then, while the enable hooks go through world().
PhysicsWorld* worldIfAny() {
  Engine* e = Engine::currentOrNull();
  return e ? e->findSystem<PhysicsWorld>() : nullptr;
}

void appendBox(const Vec3& half, std::vector<Vec3>& v, std::vector<std::uint32_t>& idx) {
  // Taken before the corners are pushed, so the indices stay right when v already holds other
  // shapes.
  const auto base = static_cast<std::uint32_t>(v.size());
  // The bits of i pick the signs: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary 101) is +x,
  // -y, +z. The face table relies on this numbering.
  for (int i = 0; i < 8; ++i)
    v.push_back({i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z});
  // Clockwise seen from outside (left-handed, as the renderer draws).
  static constexpr std::array<std::uint32_t, 36> faces = {
      0, 2, 1, 1, 2, 3,  4, 5, 6, 5, 7, 6,  0, 1, 4, 1, 5, 4,
      2, 6, 3, 3, 6, 7,  0, 4, 2, 2, 4, 6,  1, 3, 5, 3, 7, 5};
  for (std::uint32_t f : faces) idx.push_back(base + f);
}

// A low polyhedron around a segment from -halfLength to +halfLength along y: a sphere cut at
// its equator, the two halves moved apart (a sphere when halfLength is 0).
void appendRoundShape(float radius, float halfLength, std::vector<Vec3>& v,
                      std::vector<std::uint32_t>& idx) {
  constexpr std::uint32_t kSides = 8;
  constexpr int kBands = 3;  // latitude bands per half
  const auto base = static_cast<std::uint32_t>(v.size());
  v.push_back({0, halfLength + radius, 0});
  // Rings from the top: kBands in the upper half (the last on the equator), kBands in the lower
  // half (the first on the equator).
  std::uint32_t rings = 0;
  // Each ring adds kSides vertices in the same angular order, so vertex s of one ring lies in line
  // with vertex s of the next. The index loop below depends on that.
  auto ring = [&](float ringRadius, float y) {
    for (std::uint32_t s = 0; s < kSides; ++s) {
      const float a = 2 * kPi * static_cast<float>(s) / kSides;
      v.push_back({ringRadius * std::cos(a), y, ringRadius * std::sin(a)});
    }
    ++rings;
  };
  // A quarter turn in three bands is 30 degrees each. The first upper ring therefore has radius
  // 0.5 r at height halfLength + 0.866 r, and the third has radius r at halfLength.
  const float band = kPi * 0.5f / kBands;
  for (int k = 1; k <= kBands; ++k)  // from the top pole down to the equator
    ring(radius * std::sin(band * k), halfLength + radius * std::cos(band * k));
  // Starts at k = 0 to repeat the equator at -halfLength; the quads between the two equators form
  // the capsule's straight wall. With halfLength 0 both rings coincide and those quads have no
  // area.
  for (int k = 0; k < kBands; ++k)  // from the equator down towards the bottom pole
    ring(radius * std::cos(band * k), -halfLength - radius * std::sin(band * k));
  const std::uint32_t bottom = static_cast<std::uint32_t>(v.size());
  v.push_back({0, -halfLength - radius, 0});
  for (std::uint32_t s = 0; s < kSides; ++s) {
    // Wraps side 7 back to side 0 to close the shape. In all there are 6 rings, 50 vertices and 96
    // triangles.
    const std::uint32_t n = (s + 1) % kSides;
    idx.insert(idx.end(), {base, base + 1 + n, base + 1 + s});
    for (std::uint32_t r = 0; r + 1 < rings; ++r) {
      const std::uint32_t a = base + 1 + r * kSides, b = a + kSides;
      idx.insert(idx.end(), {a + s, a + n, b + s, a + n, b + n, b + s});
    }
    const std::uint32_t last = base + 1 + (rings - 1) * kSides;
    idx.insert(idx.end(), {bottom, last + s, last + n});
  }
}

}  // namespace

// ---- Collider -------------------------------------------------------------------------------

void Collider::onEnable() { world().addCollider(*this); }

void Collider::onDisable() {
  if (PhysicsWorld* w = worldIfAny()) w->removeCollider(*this);
}

void Collider::shapeChanged() {
  // Without state_ there is nothing to update in the world; the new value simply stays in the
  // field.
  if (!state_) return;
  if (PhysicsWorld* w = worldIfAny()) w->colliderChanged(*this, false);
}

void Collider::setTrigger(bool trigger) {
  // Setting the same value again must not reach colliderChanged() with true, as a real switch ends
  // the current overlaps and contacts.
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  if (!state_) return;
  if (PhysicsWorld* w = worldIfAny()) w->colliderChanged(*this, true);
}

void Collider::setCenter(const Vec3& center) {
  center_ = center;
  shapeChanged();
}

void Collider::setFriction(float friction) {
  friction_ = std::max(friction, 0.0f);
  shapeChanged();
}

void Collider::setBounciness(float bounciness) {
  bounciness_ = std::clamp(bounciness, 0.0f, 1.0f);
  shapeChanged();
}

Bounds Collider::bounds() const {
  const SceneNode& n = node();
  const Vec3 centre = n.transformPoint(center_);
  // Mirrored nodes have negative scale; absolute values keep the radius and extents from turning
  // negative.
  const Vec3 scale = glm::abs(n.lossyScale());
  switch (kind()) {
    case ColliderShape::Sphere: {
      const float r = static_cast<const SphereCollider&>(*this).radius() *
                      std::max({scale.x, scale.y, scale.z});
      return {centre, Vec3(r)};
    }
    case ColliderShape::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(*this);
      const int axis = static_cast<int>(cap.direction());
      // The radius grows with the larger of the two axes across the capsule, the length with its
      // own axis. For radius 0.5, height 2 along Y and scale (1, 2, 3), r is 1.5 and half is 2 -
      // 1.5 = 0.5, so the upright capsule reaches 2 above its centre.
      const float r = cap.radius() * std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float half = std::max(cap.height() * scale[axis] * 0.5f - r, 0.0f);
      Vec3 local(0);
      local[axis] = 1;
      const Vec3 along = n.rotation() * local * half;
      // Seeded with one end as both min and max, because a rotated `along` can have negative
      // components; encapsulate() then sorts out the other end.
      Bounds b = Bounds::fromMinMax(centre - along, centre - along);
      b.encapsulate(centre + along);
      b.extents += Vec3(r);
      return b;
    }
    case ColliderShape::Box:
    case ColliderShape::Mesh: {
      std::vector<Vec3> v;
      std::vector<std::uint32_t> idx;
      localTriangles(v, idx);
      // A mesh without vertices gives a zero-size box at the centre, and v[0] below needs at least
      // one vertex.
      if (v.empty()) return {centre, Vec3(0)};
      const Mat4& m = n.localToWorld();
      Bounds b = Bounds::fromMinMax(Vec3(m * Vec4(v[0] + center_, 1)), Vec3(m * Vec4(v[0] + center_, 1)));
      for (const Vec3& p : v) b.encapsulate(Vec3(m * Vec4(p + center_, 1)));
      return b;
    }
  }
  return {centre, Vec3(0)};
}

void Collider::appendTriangles(std::vector<Vec3>& vertices,
                               std::vector<std::uint32_t>& indices) const {
  // The caller may gather many colliders into the same lists, so local indices are shifted past
  // the vertices already there.
  const auto base = static_cast<std::uint32_t>(vertices.size());
  std::vector<Vec3> local;
  std::vector<std::uint32_t> localIdx;
  localTriangles(local, localIdx);
  const Mat4& m = node().localToWorld();
  for (const Vec3& p : local) vertices.push_back(Vec3(m * Vec4(p + center_, 1)));
  for (std::uint32_t i : localIdx) indices.push_back(base + i);
}

void BoxCollider::setSize(const Vec3& size) {
  size_ = glm::max(size, Vec3(0));
  shapeChanged();
}

void BoxCollider::localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const {
  appendBox(size_ * 0.5f, v, i);
}

void SphereCollider::setRadius(float radius) {
  radius_ = std::max(radius, 0.0f);
  shapeChanged();
}

void SphereCollider::localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const {
  // In node units: the node's scale is applied after, so an unevenly scaled node gives an
  // ellipsoid here where physics keeps a sphere of the largest axis.
  appendRoundShape(radius_, 0, v, i);
}

void CapsuleCollider::setRadius(float radius) {
  radius_ = std::max(radius, 0.0f);
  shapeChanged();
}

void CapsuleCollider::setHeight(float height) {
  height_ = std::max(height, 0.0f);
  shapeChanged();
}

void CapsuleCollider::setDirection(CapsuleDirection direction) {
  direction_ = direction;
  shapeChanged();
}

void CapsuleCollider::localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const {
  // Only vertices from here on belong to this capsule; turning earlier ones would twist shapes the
  // caller already appended.
  const auto first = v.size();
  // The straight part is what the caps leave over: height 2 and radius 0.5 give a half length of
  // 0.5, while height 0.6 gives -0.2, held at 0, which is a sphere.
  appendRoundShape(radius_, std::max(height_ * 0.5f - radius_, 0.0f), v, i);
  if (direction_ == CapsuleDirection::Y) return;
  for (std::size_t k = first; k < v.size(); ++k) {
    // A copy, since the components are swapped while v[k] is overwritten. The top (0, 1, 0) goes
    // to (1, 0, 0) for X and to (0, 0, 1) for Z.
    const Vec3 p = v[k];
    // Turn y onto the capsule's axis, keeping the winding (a rotation, not a mirror).
    v[k] = direction_ == CapsuleDirection::X ? Vec3(p.y, -p.x, p.z) : Vec3(p.x, -p.z, p.y);
  }
}

// ---- MeshCollider ---------------------------------------------------------------------------

void MeshCollider::describe(Fields<MeshCollider>& f) {
  Collider::describe(f);
  f.add("shape", &MeshCollider::shape_);
  f.add("size", &MeshCollider::size_);
  // Read through a function rather than a plain member so that a count below 1 is reported while
  // loading.
  f.add("segments", [](MeshCollider& m, const Json& j, LoadContext& ctx) {
    FieldCodec<int>::read(j, m.segments_, ctx);
    if (m.segments_ < 1) ctx.fail("segments must be at least 1, got " + j.dump());
  });
  f.add("vertices", &MeshCollider::vertices_);
  f.add("indices", &MeshCollider::indices_);
}

void MeshCollider::onCreate() {
  std::vector<Vec3> v;
  std::vector<std::uint32_t> idx;
  const Vec3 half = size_ * 0.5f;
  switch (shape_) {
    case MeshColliderShape::Triangles:
      // Lists loaded from the scene pass through setTriangles() to get the same index checks as
      // triangles set from code.
      setTriangles(std::move(vertices_), std::move(indices_));
      return;
    case MeshColliderShape::Plane:
      v = {{-half.x, 0, -half.z}, {half.x, 0, -half.z}, {-half.x, 0, half.z}, {half.x, 0, half.z}};
      // Clockwise seen from above, so the plane faces up. size_.y plays no part.
      idx = {0, 2, 1, 1, 2, 3};
      break;
    case MeshColliderShape::Box: appendBox(half, v, idx); break;
    case MeshColliderShape::Strip: {
      // Held at 1 or more because z is divided by n below.
      const int n = std::max(segments_, 1);
      for (int s = 0; s <= n; ++s) {
        const float z = size_.z * static_cast<float>(s) / static_cast<float>(n);
        v.push_back({-half.x, 0, z});
        v.push_back({half.x, 0, z});
      }
      for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(n); ++s) {
        // Each row has two vertices, so piece s starts at 2s and shares its far row with the next
        // piece. With 2 segments and size.z 10 the rows lie at z 0, 5 and 10, and piece 1 uses
        // vertices 2 to 5.
        const std::uint32_t a = 2 * s;
        idx.insert(idx.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
      }
      break;
    }
  }
  setTriangles(std::move(v), std::move(idx));
}

bool MeshCollider::setTriangles(std::vector<Vec3> vertices, std::vector<std::uint32_t> indices) {
  std::string problem;
  if (indices.size() % 3 != 0) problem = "the index count " + std::to_string(indices.size()) +
                                         " is not a multiple of 3";
  // Only the first problem found is kept for the message. Empty lists pass both checks and count
  // as a valid, empty mesh.
  for (std::uint32_t i : indices)
    if (problem.empty() && i >= vertices.size())
      problem = "index " + std::to_string(i) + " is past the " +
                std::to_string(vertices.size()) + " vertices";
  if (!problem.empty()) {
    Log::error("MeshCollider on '" + node().path() + "': " + problem);
    vertices.clear();
    indices.clear();
  }
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  // Runs after a refusal too, since the previous triangles have been replaced by an empty mesh.
  shapeChanged();
  return problem.empty();
}

void MeshCollider::localTriangles(std::vector<Vec3>& v, std::vector<std::uint32_t>& i) const {
  const auto base = static_cast<std::uint32_t>(v.size());
  v.insert(v.end(), vertices_.begin(), vertices_.end());
  for (std::uint32_t k : indices_) i.push_back(base + k);
}

// ---- RigidBody and Joint --------------------------------------------------------------------

void RigidBody::onEnable() {
  // Written as a negated test so that NaN is caught along with zero and negative masses. The
  // correction comes before addBody(), so the world never receives the bad value.
  if (!(mass_ > 0)) {
    Log::warning("RigidBody on '" + node().path() + "': mass must be above 0, got " +
                 std::to_string(mass_) + "; using 1");
    mass_ = 1;
  }
  world().addBody(*this);
}

void RigidBody::onDisable() {
  if (PhysicsWorld* w = worldIfAny()) w->removeBody(*this);
}

void Joint::describe(Fields<Joint>& f) {
  // The description's fields sit directly in the joint's entry.
  for (const auto& field : fieldsOf<JointDesc>().all()) {
    auto read = field.read;
    // The reader is captured by value because the lambda is kept in f beyond this loop pass. It
    // redirects each JointDesc reader to the joint's desc_.
    f.add(field.name, [read](Joint& j, const Json& v, LoadContext& ctx) { read(j.desc_, v, ctx); });
  }
  f.add("connectedBody", &Joint::connectedBody_);
}

// Stores the description without calling the world, unlike setConnectedBody().
void Joint::setDesc(const JointDesc& desc) { desc_ = desc; }

void Joint::setConnectedBody(RigidBody* body) {
  connectedBody_.reset(body);
  // A joint already in the world is taken out and added again to be rebuilt with the new body.
  // connectedBody_ already holds that body when removeJoint() runs. Without state_ only the
  // reference changes, and onEnable() adds the joint later.
  if (PhysicsWorld* w = worldIfAny(); w && state_) {
    w->removeJoint(*this);
    w->addJoint(*this);
  }
}

void Joint::onEnable() { world().addJoint(*this); }

void Joint::onDisable() {
  if (PhysicsWorld* w = worldIfAny()) w->removeJoint(*this);
}

}  // namespace platform
