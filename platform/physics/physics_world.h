// Slip Away. The physics world of an engine: steps the simulation in the engine's fixed steps,
// keeps nodes and bodies in step, delivers trigger and contact events, and answers ray casts.
// Reached as engine.system<PhysicsWorld>(); rigid bodies, colliders and joints join it by
// themselves when they are enabled.
//
// Project settings, read once from the "physics" object of assets/project.json (all optional):
//   "gravity":          [x, y, z]       default [0, -9.81, 0]  [Units: wu/s2]
//   "raysHitTriggers":  bool            default false: ray casts pass through trigger colliders
//   "ignoredLayerPairs": [[a, b], ...]  default none: every layer collides with every layer;
//                                       a and b are layer names or numbers 0..31
//   "solverIterations": int             default 10  [Limit: 1..100]
//   "smoothMeshEdges":  bool            default true: contacts with a mesh near the edges between
//                                       its triangles take the face's normal, so bodies slide
//                                       over those edges instead of catching on them (false: as
//                                       Bullet leaves them, as other engines on Bullet do)
//
// What touches nothing costs nothing: a kinematic body with no solid collider (a ragdoll bone
// while it only senses) and no joint to a body that has one stays out of Bullet and out of the
// per-step walks, and so does a trigger on a layer that meets no layer while rays pass through
// triggers. Each joins Bullet, where its node stands then, once a change gives it something to
// touch (a solid collider, a dynamic switch, a joint to a moving body, a layer that meets
// others); a ray that asks for triggers still finds such a trigger where its node stands.
//
// Events: after each step, for every pair of colliders that overlap (a trigger and another
// collider) or touch (two solid colliders), enter the first step, stay every step after, exit
// the first step they are apart. They go to the components on each collider's node and on the
// node of its rigid body. Every enter is paired with exactly one exit: disabling, destroying or
// deactivating a collider, or switching its trigger flag, ends its pairs at once with their
// exits. Two colliders of the same body, two static colliders, two solid colliders of which
// neither moves with a dynamic body, and layers that the matrix keeps apart make no events.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/engine.h"

namespace platform {

class Collider;
class RigidBody;
class Joint;
struct ContactInfo;
namespace physics_detail {
struct BodyState;
}

// The nearest hit of a ray.
struct RayHit {
  Vec3 point{0};                // [Units: wu] world
  Vec3 normal{0};               // unit, world, facing the ray's origin side
  float distance = 0;           // [Units: wu] from the origin along the ray
  Collider* collider = nullptr;
  SceneNode* node = nullptr;    // the collider's node
  RigidBody* body = nullptr;    // the collider's body, null when static
  explicit operator bool() const { return collider != nullptr; }
};

// Whether a ray cast sees trigger colliders.
enum class RayTriggers { UseSetting, Hit, Ignore };

class PhysicsWorld : public EngineSystem {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  // The nearest collider on a layer of `mask` that the ray from `origin` along `direction`
  // (need not be unit length) meets within `maxDistance`. Fills `hit` and returns true, or
  // clears `hit` and returns false. Sees the colliders as of the last physics step, and those
  // added since.
  bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RayHit& hit,
               LayerSet mask = LayerSet::all(), RayTriggers triggers = RayTriggers::UseSetting);

  // Whether colliders on layers a and b collide and sense each other.
  bool layersCollide(int a, int b) const;
  Vec3 gravity() const;
  bool raysHitTriggers() const { return raysHitTriggers_; }

  // Every enabled collider, in the order they were enabled (the navigation bake reads these).
  const std::vector<Collider*>& colliders() const { return colliders_; }
  int stepCount() const { return steps_; }

  // What Bullet holds now and what the steps walk (for tests and benchmarks).
  struct Counts {
    int objects = 0;         // collision objects in Bullet: bodies, static colliders, triggers
    int steppedBodies = 0;   // bodies kept in step with their nodes every step
    int parkedBodies = 0;    // kinematic bodies that touch nothing, out of Bullet
    int silentTriggers = 0;  // triggers nothing can sense, out of Bullet
    int joints = 0;          // joints being solved
  };
  Counts counts() const;

  // One fixed step (the engine calls it; benchmarks may too).
  void physicsStep(float step) override;

  // Component side.
  void addBody(RigidBody& body);
  void removeBody(RigidBody& body);
  void addCollider(Collider& collider);
  void removeCollider(Collider& collider);
  void colliderChanged(Collider& collider, bool endPairs);
  void addJoint(Joint& joint);
  void removeJoint(Joint& joint);
  void bodyFlagsChanged(RigidBody& body);
  void bodyTeleported(RigidBody& body);

 private:
  struct Impl;
  void readSettings(const Json& settings);
  void sync();
  void syncStandalone();
  void syncSilent(bool poses);
  void attachPending();
  void endPairs(Collider& collider);
  void detachSolids(physics_detail::BodyState& body);
  bool silentLayer(int layer) const;
  void placeBody(RigidBody& body);
  void placeJoint(Joint& joint);
  void joinWorld(RigidBody& body);

  Engine& engine_;
  std::unique_ptr<Impl> impl_;
  std::vector<Collider*> colliders_;
  std::uint32_t layerMasks_[32];
  bool raysHitTriggers_ = false;
  bool smoothMeshEdges_ = true;
  int steps_ = 0;
};

}  // namespace platform
