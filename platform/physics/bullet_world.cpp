// Slip Away. The physics world on Bullet: every Bullet object of the engine lives in this file.
// Components own their Bullet state (BodyState, ColliderState, JointState); the world owns the
// dynamics world and the lists it steps, and delivers the events after each step.
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_node.h"

namespace platform {
namespace {

constexpr float kContactSlop = 0.005f;   // [Units: wu] solid shapes this close count as touching
constexpr float kMaxRayLength = 1.0e6f;  // [Units: wu]
constexpr int kBodyObject = 1;           // btCollisionObject user index: a rigid body
constexpr int kColliderObject = 2;       // a collider of its own (static or trigger)

btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

btTransform nodePose(const SceneNode& node) {
  return btTransform(toBt(node.rotation()), toBt(node.position()));
}

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag keeps 1 / (1 + drag dt).
float dampingFor(float drag, float dt) {
  if (drag <= 0) return 0;
  return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

Vec3 absScale(const SceneNode& node) { return glm::abs(node.lossyScale()); }

// Bodies sliding over a triangle mesh would catch on the edges between its triangles; Bullet's
// edge utility turns those contact normals back to the face's.
bool smoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int partA, int indexA,
                       const btCollisionObjectWrapper* b, int partB, int indexB) {
  btAdjustInternalEdgeContacts(cp, b, a, partB, indexB);
  btAdjustInternalEdgeContacts(cp, a, b, partA, indexA);
  return true;
}

}  // namespace

namespace physics_detail {

// Kinematic bodies read their next pose from here; dynamic ones write theirs.
struct TargetMotionState : btMotionState {
  btTransform pose = btTransform::getIdentity();
  void getWorldTransform(btTransform& t) const override { t = pose; }
  void setWorldTransform(const btTransform& t) override { pose = t; }
};

// Where a body stands in the world's lists.
enum class BodyList { None, Stepped, Parked };

struct BodyState {
  RigidBody* owner = nullptr;
  int id = 0;  // filter identity: objects of one body never pair
  std::uint64_t order = 0;  // when it was added: ties between bodies of one depth
  TargetMotionState motion;
  btEmptyShape empty;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<Collider*> solids;    // compound child order, or the single direct shape
  std::vector<Collider*> attached;  // every collider that moves with it, solid or trigger
  std::vector<Joint*> joints;       // made joints with this body at either end
  btTransform com = btTransform::getIdentity();  // centre of mass in the node's frame
  btVector3 velocityBefore{0, 0, 0};              // at the start of the last step
  bool useCompound = false;
  bool dirty = true;
  bool inWorld = false;
  BodyList list = BodyList::None;
  int dirtyIndex = -1;   // in the world's list of bodies to rebuild
  int parkedIndex = -1;  // in the world's list of parked bodies
  unsigned poseVersion = 0;
  unsigned layerVersion = 0;
  int layer = -1;
  int depth = 0;
};

struct ColliderState {
  Collider* owner = nullptr;
  std::uint64_t order = 0;  // when it was enabled: colliders attach in this order
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btTriangleInfoMap> edges;  // smooths contacts across the mesh's inner edges
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btCollisionObject> object;  // when it stands alone (static or trigger)
  RigidBody* body = nullptr;                  // the body it moves with
  Vec3 builtScale{-1};
  bool pending = true;
  bool inWorld = false;
  int pendingIndex = -1;  // in the world's list of colliders to attach
  int silentIndex = -1;   // in the world's list of silent triggers (kept out of Bullet)
  unsigned poseVersion = 0;
  unsigned layerVersion = 0;
  int layer = -1;
};

struct JointState {
  std::unique_ptr<btTypedConstraint> constraint;
  RigidBody* a = nullptr;
  RigidBody* b = nullptr;
  std::uint64_t order = 0;  // when it was enabled: joints are made in this order
  int index = -1;           // in the world's list of joints
  int pendingIndex = -1;    // in the world's list of joints to make
  bool pending = true;
  bool inWorld = false;
};

}  // namespace physics_detail

using physics_detail::BodyState;
using physics_detail::ColliderState;
using physics_detail::JointState;
using physics_detail::BodyList;

// ---- The world's Bullet side ----------------------------------------------------------------

namespace {

// Layers, one body, and static-with-static decide which objects may pair at all. Two solid
// objects of which neither is dynamic (static or kinematic) never touch either.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask)) return false;
    if (!(p1->m_collisionFilterGroup & p0->m_collisionFilterMask)) return false;
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int ownerA = a->getUserIndex2(), ownerB = b->getUserIndex2();
    if (ownerA == 0 && ownerB == 0) return false;  // two static colliders
    if (ownerA == ownerB) return false;            // parts of one body
    return !(a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() &&
             a->hasContactResponse() && b->hasContactResponse());
  }
};

struct ClosestRay : btCollisionWorld::RayResultCallback {
  bool triggers = false;
  int child = -1;
  btVector3 normal{0, 0, 0};
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!(proxy->m_collisionFilterGroup & m_collisionFilterMask)) return false;
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return triggers || !(object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    normal = normalInWorld ? r.m_hitNormalLocal
                           : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct PairKey {
  std::uint64_t a, b;
  bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
  std::size_t operator()(const PairKey& k) const {
    return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
  }
};

struct Pair {
  PairKey key{0, 0};
  Collider* first = nullptr;
  Collider* second = nullptr;
  bool trigger = false;
  bool entered = false;
  int seen = -1;
  Vec3 relativeVelocity{0};  // first's minus second's
  int pointCount = 0;
  ContactPoint points[ContactInfo::kMaxPoints];  // as seen by `first`
};

enum class EventKind { Enter, Stay, Exit };
struct Event {
  EventKind kind;
  PairKey key;
  Pair exitCopy;  // filled for exits, whose pair is already gone
};

PairKey keyOf(const Collider& a, const Collider& b) {
  return a.id() < b.id() ? PairKey{a.id(), b.id()} : PairKey{b.id(), a.id()};
}

}  // namespace

// Bullet's pools of contact manifolds and collision algorithms, allocated and touched whole
// when the world is made (4096 of each by default, 4.4 MB): a level needs a few hundred, and
// what goes past a pool comes from the heap instead.
namespace {
btDefaultCollisionConstructionInfo poolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 1024;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
  return info;
}
}  // namespace

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config{poolSizes()};
  btCollisionDispatcher dispatcher{&config};
  btGjkEpaPenetrationDepthSolver epa;
  btConvexConvexAlgorithm::CreateFunc boxOnTriangle{&epa};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;

  // Bodies the steps keep in step with their nodes, by hierarchy depth (then the order they
  // came), so parents are written before children.
  std::vector<RigidBody*> bodies;
  // Parked bodies: kinematic, with no solid shape and no joint to a body that has one. They
  // touch nothing, so they stay out of Bullet and out of every per-step walk (the bones of a
  // living character's ragdoll) until a change gives them something to touch.
  std::vector<RigidBody*> parked;
  std::vector<Collider*> standalone;  // colliders with their own collision object in Bullet
  // Silent triggers: on a layer that meets no layer, while rays pass through triggers; nothing
  // can sense them, so they stay out of Bullet too. Rays that ask for triggers test them here.
  // Each with its node and the layer version it was placed at, side by side, so the walk that
  // looks for layer changes every step reads little more than the nodes themselves.
  struct Silent {
    Collider* collider;
    SceneNode* node;
    unsigned layerVersion;
  };
  // The silent list was last looked through for new layers when the process had made this many
  // layer changes (none since: nothing to look for), unless a scan is due anyway.
  unsigned silentLayerChanges = 0;
  bool silentScanDue = true;
  std::vector<Silent> silent;
  std::vector<Joint*> joints;
  // What changed since the last attach: colliders to attach, bodies to rebuild, joints to make.
  std::vector<Collider*> pendingColliders;
  std::vector<RigidBody*> dirtyBodies;
  std::vector<Joint*> pendingJoints;
  std::vector<RigidBody*> snapshot;  // the stepped bodies as a step began
  int nextBodyId = 1;
  std::uint64_t nextOrder = 1;

  std::vector<Pair> pairs;
  std::unordered_map<PairKey, std::uint32_t, PairKeyHash> pairIndex;
  std::vector<Event> events;

  Impl() {
    // A box meeting a mesh triangle gets several contact points from the first touch, so a box
    // landing flat lands flat instead of tipping on one corner and sliding off.
    boxOnTriangle.m_numPerturbationIterations = 3;
    boxOnTriangle.m_minimumPointsPerturbationThreshold = 3;
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE, &boxOnTriangle);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxOnTriangle);
    world.setForceUpdateAllAabbs(false);  // static objects are refreshed when they move
    gContactAddedCallback = smoothMeshContact;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  }

  Pair* findPair(const PairKey& key) {
    auto it = pairIndex.find(key);
    return it == pairIndex.end() ? nullptr : &pairs[it->second];
  }
  bool structureDirty() const {
    return !pendingColliders.empty() || !dirtyBodies.empty() || !pendingJoints.empty();
  }

  // Unordered lists with each member's index kept in its state, for removal in constant time.
  template <class T>
  static void listAdd(std::vector<T*>& list, T* item, int& index) {
    if (index >= 0) return;
    index = static_cast<int>(list.size());
    list.push_back(item);
  }
  template <class T, class IndexOf>
  static void listRemove(std::vector<T*>& list, int& index, IndexOf indexOf) {
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (i + 1 != list.size()) {
      list[i] = list.back();
      indexOf(*list[i]) = index;
    }
    list.pop_back();
    index = -1;
  }
  void queueCollider(Collider& c) {
    listAdd(pendingColliders, &c, c.state_->pendingIndex);
  }
  void unqueueCollider(Collider& c) {
    listRemove(pendingColliders, c.state_->pendingIndex,
               [](Collider& o) -> int& { return o.state_->pendingIndex; });
  }
  void queueBody(RigidBody& rb) { listAdd(dirtyBodies, &rb, rb.state_->dirtyIndex); }
  void unqueueBody(RigidBody& rb) {
    listRemove(dirtyBodies, rb.state_->dirtyIndex,
               [](RigidBody& o) -> int& { return o.state_->dirtyIndex; });
  }
  void queueJoint(Joint& j) { listAdd(pendingJoints, &j, j.state_->pendingIndex); }
  void unqueueJoint(Joint& j) {
    listRemove(pendingJoints, j.state_->pendingIndex,
               [](Joint& o) -> int& { return o.state_->pendingIndex; });
  }
  void addSilent(Collider& c) {
    if (c.state_->silentIndex >= 0) return;
    c.state_->silentIndex = static_cast<int>(silent.size());
    silent.push_back({&c, &c.node(), c.state_->layerVersion});
    silentScanDue = true;  // its layer may have changed since it was built
  }
  void removeSilent(Collider& c) {
    int& index = c.state_->silentIndex;
    if (index < 0) return;
    const auto i = static_cast<std::size_t>(index);
    if (i + 1 != silent.size()) {
      silent[i] = silent.back();
      silent[i].collider->state_->silentIndex = index;
    }
    silent.pop_back();
    index = -1;
  }

  // The stepped list stays sorted by (depth, order).
  static bool steppedBefore(const RigidBody* a, const RigidBody* b) {
    if (a->state_->depth != b->state_->depth) return a->state_->depth < b->state_->depth;
    return a->state_->order < b->state_->order;
  }
  void listBody(RigidBody& rb, BodyList to) {
    BodyState& s = *rb.state_;
    if (s.list == to) return;
    if (s.list == BodyList::Stepped) {
      auto it = std::lower_bound(bodies.begin(), bodies.end(), &rb, steppedBefore);
      if (it != bodies.end() && *it == &rb) bodies.erase(it);
    } else if (s.list == BodyList::Parked) {
      listRemove(parked, s.parkedIndex, [](RigidBody& o) -> int& { return o.state_->parkedIndex; });
    }
    s.list = to;
    if (to == BodyList::Stepped)
      bodies.insert(std::upper_bound(bodies.begin(), bodies.end(), &rb, steppedBefore), &rb);
    else if (to == BodyList::Parked)
      listAdd(parked, &rb, s.parkedIndex);
  }

  void removePairAt(std::size_t i) {
    pairIndex.erase(pairs[i].key);
    if (i + 1 != pairs.size()) {
      pairs[i] = pairs.back();
      pairIndex[pairs[i].key] = static_cast<std::uint32_t>(i);
    }
    pairs.pop_back();
  }
};

// ---- Shapes ---------------------------------------------------------------------------------

namespace {

// The collider's own shape, scaled by its node; null when it has nothing to collide (an empty
// mesh).
void buildShape(Collider& c, ColliderState& s, bool smoothEdges) {
  const Vec3 scale = absScale(c.node());
  s.builtScale = scale;
  s.shape.reset();
  s.mesh.reset();
  s.edges.reset();
  switch (c.kind()) {
    case ColliderShape::Box: {
      const Vec3 half = static_cast<BoxCollider&>(c).size() * scale * 0.5f;
      s.shape = std::make_unique<btBoxShape>(toBt(glm::max(half, Vec3(0.001f))));
      break;
    }
    case ColliderShape::Sphere: {
      const float r = static_cast<SphereCollider&>(c).radius() *
                      std::max({scale.x, scale.y, scale.z});
      s.shape = std::make_unique<btSphereShape>(std::max(r, 0.001f));
      break;
    }
    case ColliderShape::Capsule: {
      auto& cap = static_cast<CapsuleCollider&>(c);
      const int axis = static_cast<int>(cap.direction());
      const float along = scale[axis];
      const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float r = std::max(cap.radius() * across, 0.001f);
      const float h = std::max(cap.height() * along - 2 * r, 0.0f);
      if (axis == 0) s.shape = std::make_unique<btCapsuleShapeX>(r, h);
      else if (axis == 1) s.shape = std::make_unique<btCapsuleShape>(r, h);
      else s.shape = std::make_unique<btCapsuleShapeZ>(r, h);
      break;
    }
    case ColliderShape::Mesh: {
      auto& mesh = static_cast<MeshCollider&>(c);
      if (mesh.indices().empty()) return;
      s.meshVertices.clear();
      for (const Vec3& v : mesh.vertices()) {
        const Vec3 p = v * c.node().lossyScale();
        s.meshVertices.insert(s.meshVertices.end(), {p.x, p.y, p.z});
      }
      s.meshIndices.assign(mesh.indices().begin(), mesh.indices().end());
      btIndexedMesh part;
      part.m_numTriangles = static_cast<int>(s.meshIndices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s.meshIndices.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = static_cast<int>(mesh.vertices().size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(s.meshVertices.data());
      part.m_vertexStride = 3 * sizeof(btScalar);
      s.mesh = std::make_unique<btTriangleIndexVertexArray>();
      s.mesh->addIndexedMesh(part, PHY_INTEGER);
      auto shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh.get(), true);
      if (smoothEdges) {
        s.edges = std::make_unique<btTriangleInfoMap>();
        btGenerateInternalEdgeInfo(shape.get(), s.edges.get());
      }
      s.shape = std::move(shape);
      break;
    }
  }
}

// A convex shape's volume, for the centre of mass.
float volumeOf(const Collider& c) {
  const Vec3 scale = absScale(c.node());
  switch (c.kind()) {
    case ColliderShape::Box: {
      const Vec3 size = static_cast<const BoxCollider&>(c).size() * scale;
      return std::max(size.x * size.y * size.z, 1e-6f);
    }
    case ColliderShape::Sphere: {
      const float r = static_cast<const SphereCollider&>(c).radius() *
                      std::max({scale.x, scale.y, scale.z});
      return std::max(4.0f / 3.0f * kPi * r * r * r, 1e-6f);
    }
    case ColliderShape::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(c);
      const int axis = static_cast<int>(cap.direction());
      const float r = cap.radius() * std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float h = std::max(cap.height() * scale[axis] - 2 * r, 0.0f);
      return std::max(kPi * r * r * (h + 4.0f / 3.0f * r), 1e-6f);
    }
    case ColliderShape::Mesh: return 1e-6f;
  }
  return 1e-6f;
}

// The collider's shape pose in its body node's frame (no scale).
btTransform offsetInBody(const Collider& c, const SceneNode& bodyNode) {
  const Quat qBody = bodyNode.rotation();
  const Vec3 centre = c.node().transformPoint(c.center());
  const Vec3 rel = glm::inverse(qBody) * (centre - bodyNode.position());
  const Quat relRot = glm::inverse(qBody) * c.node().rotation();
  return btTransform(toBt(relRot), toBt(rel));
}

btTransform colliderWorldPose(const Collider& c) {
  return btTransform(toBt(c.node().rotation()), toBt(c.node().transformPoint(c.center())));
}

bool nearlyIdentity(const btQuaternion& q) { return std::abs(std::abs(q.w()) - 1.0f) < 1e-6f; }

}  // namespace

// ---- World lifetime and settings ------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
  for (auto& m : layerMasks_) m = 0xFFFFFFFFu;
  const Json& settings = engine.projectSettings();
  readSettings(settings.contains("physics") ? settings["physics"] : Json::object());
}

PhysicsWorld::~PhysicsWorld() {
  // Whatever is still registered leaves the world before the world goes.
  for (Joint* j : impl_->joints) {
    if (j->state_ && j->state_->inWorld) impl_->world.removeConstraint(j->state_->constraint.get());
    j->state_.reset();
  }
  // Every body: stepped, parked, or waiting for its first rebuild.
  std::vector<RigidBody*> all = impl_->bodies;
  all.insert(all.end(), impl_->parked.begin(), impl_->parked.end());
  for (RigidBody* b : impl_->dirtyBodies)
    if (b->state_->list == BodyList::None) all.push_back(b);
  // Bodies leave before the colliders whose shapes they use.
  for (RigidBody* b : all)
    if (b->state_ && b->state_->inWorld) impl_->world.removeRigidBody(b->state_->body.get());
  for (Collider* c : colliders_) {
    if (c->state_ && c->state_->inWorld) impl_->world.removeCollisionObject(c->state_->object.get());
    c->state_.reset();
  }
  for (RigidBody* b : all) b->state_.reset();
}

void PhysicsWorld::readSettings(const Json& s) {
  auto warn = [](const std::string& what) { Log::warning("project.json: physics: " + what); };
  if (!s.is_object()) return warn("expected an object");
  Vec3 gravity(0, -9.81f, 0);
  if (s.contains("gravity")) {
    const Json& g = s["gravity"];
    if (g.is_array() && g.size() == 3 && g[0].is_number() && g[1].is_number() && g[2].is_number())
      gravity = Vec3(g[0].get<float>(), g[1].get<float>(), g[2].get<float>());
    else warn("\"gravity\" must be [x, y, z], got " + g.dump());
  }
  impl_->world.setGravity(toBt(gravity));
  if (s.contains("smoothMeshEdges")) {
    if (s["smoothMeshEdges"].is_boolean()) smoothMeshEdges_ = s["smoothMeshEdges"].get<bool>();
    else warn("\"smoothMeshEdges\" must be true or false");
  }
  if (s.contains("raysHitTriggers")) {
    if (s["raysHitTriggers"].is_boolean()) raysHitTriggers_ = s["raysHitTriggers"].get<bool>();
    else warn("\"raysHitTriggers\" must be true or false");
  }
  if (s.contains("solverIterations")) {
    const Json& n = s["solverIterations"];
    if (n.is_number_integer() && n.get<int>() >= 1 && n.get<int>() <= 100)
      impl_->world.getSolverInfo().m_numIterations = n.get<int>();
    else warn("\"solverIterations\" must be an integer in 1..100, got " + n.dump());
  }
  if (s.contains("ignoredLayerPairs")) {
    const Json& pairs = s["ignoredLayerPairs"];
    auto layerOf = [&](const Json& j) {
      if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() < 32) return j.get<int>();
      if (j.is_string()) return engine_.layerIndex(j.get<std::string>());
      return -1;
    };
    if (!pairs.is_array()) return warn("\"ignoredLayerPairs\" must be a list of [a, b] pairs");
    for (const Json& p : pairs) {
      const int a = p.is_array() && p.size() == 2 ? layerOf(p[0]) : -1;
      const int b = p.is_array() && p.size() == 2 ? layerOf(p[1]) : -1;
      if (a < 0 || b < 0) {
        warn("\"ignoredLayerPairs\": " + p.dump() + " is not a pair of known layers");
        continue;
      }
      layerMasks_[a] &= ~(1u << b);
      layerMasks_[b] &= ~(1u << a);
    }
  }
}

bool PhysicsWorld::layersCollide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (layerMasks_[a] >> b) & 1u;
}

Vec3 PhysicsWorld::gravity() const { return fromBt(impl_->world.getGravity()); }

PhysicsWorld::Counts PhysicsWorld::counts() const {
  Counts c;
  c.objects = impl_->world.getNumCollisionObjects();
  c.steppedBodies = static_cast<int>(impl_->bodies.size());
  c.parkedBodies = static_cast<int>(impl_->parked.size());
  c.silentTriggers = static_cast<int>(impl_->silent.size());
  c.joints = impl_->world.getNumConstraints();
  return c;
}

// ---- Registration ---------------------------------------------------------------------------

void PhysicsWorld::addBody(RigidBody& rb) {
  if (rb.state_) return;
  rb.state_ = std::make_unique<BodyState>();
  BodyState& s = *rb.state_;
  s.owner = &rb;
  s.id = impl_->nextBodyId++;
  s.order = impl_->nextOrder++;
  s.motion.pose = nodePose(rb.node());
  btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, &s.motion, &s.empty);
  s.body = std::make_unique<btRigidBody>(info);
  s.body->setUserIndex(kBodyObject);
  s.body->setUserIndex2(s.id);
  s.body->setUserPointer(&s);
  for (const SceneNode* n = rb.node().parent(); n; n = n->parent()) ++s.depth;
  impl_->queueBody(rb);  // joins a list when it is first built
  // Colliders below it that were attached elsewhere (or static) move to it.
  for (Collider* c : rb.node().getComponentsInChildren<Collider>())
    if (c->state_ && !c->state_->pending) colliderChanged(*c, false);
}

void PhysicsWorld::removeBody(RigidBody& rb) {
  if (!rb.state_) return;
  Impl& w = *impl_;
  BodyState& s = *rb.state_;
  // Its joints wait to be made again with another body; the bodies at their other ends may
  // have nothing left to touch.
  const std::vector<Joint*> joints = s.joints;
  std::vector<RigidBody*> others;
  for (Joint* j : joints) {
    JointState& js = *j->state_;
    if (js.inWorld) w.world.removeConstraint(js.constraint.get());
    js.inWorld = false;
    RigidBody* other = js.a == &rb ? js.b : js.a;
    if (other && other != &rb) {
      std::erase(other->state_->joints, j);
      others.push_back(other);
    }
    js.constraint.reset();
    js.a = js.b = nullptr;
    js.pending = true;
    w.queueJoint(*j);
  }
  s.joints.clear();
  const std::vector<Collider*> attached = s.attached;
  for (Collider* c : attached) colliderChanged(*c, false);
  if (s.inWorld) w.world.removeRigidBody(s.body.get());
  s.inWorld = false;
  w.listBody(rb, BodyList::None);
  w.unqueueBody(rb);
  rb.state_.reset();
  for (RigidBody* other : others)
    if (other->state_) placeBody(*other);
}

void PhysicsWorld::addCollider(Collider& c) {
  if (c.state_) return;
  c.state_ = std::make_unique<ColliderState>();
  c.state_->owner = &c;
  c.state_->order = impl_->nextOrder++;
  colliders_.push_back(&c);
  impl_->queueCollider(c);
}

// A body whose solid colliders change leaves the world until it is rebuilt, so Bullet never
// meets a shape that is about to go.
void PhysicsWorld::detachSolids(physics_detail::BodyState& b) {
  if (b.inWorld) impl_->world.removeRigidBody(b.body.get());
  b.inWorld = false;
  b.body->setCollisionShape(&b.empty);
  b.compound.reset();
  b.useCompound = false;
  b.dirty = true;
  impl_->queueBody(*b.owner);
}

// Takes the collider out of wherever it is and queues it to be attached again.
void PhysicsWorld::colliderChanged(Collider& c, bool endAll) {
  if (!c.state_) return;
  if (endAll) endPairs(c);
  Impl& w = *impl_;
  ColliderState& s = *c.state_;
  if (s.inWorld) {
    w.world.removeCollisionObject(s.object.get());
    s.inWorld = false;
    std::erase(w.standalone, &c);
  }
  w.removeSilent(c);
  if (s.body && s.body->state_) {
    BodyState& b = *s.body->state_;
    if (std::find(b.solids.begin(), b.solids.end(), &c) != b.solids.end()) {
      detachSolids(b);
      std::erase(b.solids, &c);
    }
    std::erase(b.attached, &c);
  }
  s.body = nullptr;
  s.pending = true;
  w.queueCollider(c);
}

void PhysicsWorld::removeCollider(Collider& c) {
  if (!c.state_) return;
  colliderChanged(c, true);
  impl_->unqueueCollider(c);
  std::erase(colliders_, &c);
  c.state_.reset();
}

void PhysicsWorld::addJoint(Joint& j) {
  if (j.state_) return;
  j.state_ = std::make_unique<JointState>();
  j.state_->order = impl_->nextOrder++;
  Impl::listAdd(impl_->joints, &j, j.state_->index);
  impl_->queueJoint(j);
}

void PhysicsWorld::removeJoint(Joint& j) {
  if (!j.state_) return;
  Impl& w = *impl_;
  JointState& js = *j.state_;
  if (js.inWorld) w.world.removeConstraint(js.constraint.get());
  js.inWorld = false;
  std::vector<RigidBody*> ends;
  for (RigidBody* end : {js.a, js.b})
    if (end && end->state_) {
      std::erase(end->state_->joints, &j);
      ends.push_back(end);
    }
  w.unqueueJoint(j);
  Impl::listRemove(w.joints, js.index, [](Joint& o) -> int& { return o.state_->index; });
  j.state_.reset();
  for (RigidBody* end : ends) placeBody(*end);  // may have nothing left to touch
}

// ---- Keeping Bullet in step with the scene --------------------------------------------------

namespace {

RigidBody* liveBodyAbove(const SceneNode& node) {
  for (const SceneNode* n = &node; n; n = n->parent())
    for (std::size_t i = 0; i < n->componentCount(); ++i)
      if (auto* rb = dynamic_cast<RigidBody*>(&n->componentAt(i)))
        if (rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

}  // namespace

void PhysicsWorld::attachPending() {
  Impl& w = *impl_;
  if (!w.structureDirty()) return;

  // Colliders find their body: solid ones join its shape, triggers and static ones stand alone.
  // In the order they were enabled, whatever order they changed in.
  std::vector<Collider*> colliders;
  colliders.swap(w.pendingColliders);
  std::sort(colliders.begin(), colliders.end(),
            [](Collider* a, Collider* b) { return a->state_->order < b->state_->order; });
  for (Collider* c : colliders) {
    ColliderState& s = *c->state_;
    s.pendingIndex = -1;
    if (!s.pending) continue;
    s.pending = false;
    RigidBody* rb = liveBodyAbove(c->node());
    if (rb && !rb->state_) rb = nullptr;
    if (rb && c->kind() == ColliderShape::Mesh) {
      Log::warning("MeshCollider on '" + c->node().path() +
                   "' is under a rigid body; mesh colliders are static, so it stays in place");
      rb = nullptr;
    }
    s.body = rb;
    if (rb) rb->state_->attached.push_back(c);
    if (!s.shape || s.builtScale != absScale(c->node())) buildShape(*c, s, smoothMeshEdges_);
    if (rb && !c->isTrigger()) {
      auto& solids = rb->state_->solids;
      if (std::find(solids.begin(), solids.end(), c) == solids.end()) solids.push_back(c);
      rb->state_->dirty = true;
      w.queueBody(*rb);
      continue;
    }
    if (!s.shape) continue;  // an empty mesh
    if (!s.object) s.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *s.object;
    o.setCollisionShape(s.shape.get());
    o.setUserIndex(kColliderObject);
    o.setUserIndex2(rb ? rb->state_->id : 0);
    o.setUserPointer(&s);
    o.setFriction(c->friction());
    o.setRestitution(c->bounciness());
    o.setWorldTransform(colliderWorldPose(*c));
    s.layer = c->node().layer();
    s.layerVersion = c->node().layerVersion();
    c->node().localToWorld();
    s.poseVersion = c->node().poseVersion();
    if (c->isTrigger()) {
      o.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                          btCollisionObject::CF_KINEMATIC_OBJECT);
      o.forceActivationState(DISABLE_DEACTIVATION);  // senses sleeping bodies too
      if (silentLayer(s.layer)) {
        w.addSilent(*c);
        continue;
      }
    } else {
      int flags = btCollisionObject::CF_STATIC_OBJECT;
      if (c->kind() == ColliderShape::Mesh && s.edges)
        flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
      o.setCollisionFlags(flags);
      o.forceActivationState(ISLAND_SLEEPING);
    }
    w.world.addCollisionObject(&o, static_cast<int>(1u << s.layer),
                               static_cast<int>(layerMasks_[s.layer]));
    s.inWorld = true;
    w.standalone.push_back(c);
  }

  // Bodies whose set of solid colliders changed rebuild their shape and mass, parents first.
  std::vector<RigidBody*> dirty;
  dirty.swap(w.dirtyBodies);
  std::sort(dirty.begin(), dirty.end(), Impl::steppedBefore);
  for (RigidBody* rb : dirty) {
    BodyState& s = *rb->state_;
    s.dirtyIndex = -1;
    if (!s.dirty) continue;
    s.dirty = false;
    std::erase_if(s.solids, [&](Collider* c) {
      return !c->state_ || c->state_->body != rb || c->isTrigger();
    });
    if (s.inWorld) w.world.removeRigidBody(s.body.get());
    const SceneNode& node = rb->node();
    btCollisionShape* shape = &s.empty;
    s.compound.reset();
    s.useCompound = false;
    s.com = btTransform::getIdentity();
    if (!s.solids.empty()) {
      // Centre of mass: the volume-weighted centre of the solid shapes.
      btVector3 centre(0, 0, 0);
      float volume = 0;
      std::vector<btTransform> offsets;
      for (Collider* c : s.solids) {
        offsets.push_back(offsetInBody(*c, node));
        const float v = volumeOf(*c);
        centre += offsets.back().getOrigin() * v;
        volume += v;
      }
      s.com.setOrigin(centre / volume);
      if (s.solids.size() == 1 && nearlyIdentity(offsets[0].getRotation())) {
        s.com.setOrigin(offsets[0].getOrigin());
        shape = s.solids[0]->state_->shape.get();
      } else {
        s.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(s.solids.size()));
        for (std::size_t i = 0; i < s.solids.size(); ++i) {
          btTransform child = offsets[i];
          child.setOrigin(child.getOrigin() - s.com.getOrigin());
          s.compound->addChildShape(child, s.solids[i]->state_->shape.get());
        }
        s.useCompound = true;
        shape = s.compound.get();
      }
    }
    btRigidBody& b = *s.body;
    b.setCollisionShape(shape);
    if (!s.solids.empty()) {
      b.setFriction(s.solids[0]->friction());
      b.setRestitution(s.solids[0]->bounciness());
    }
    const btTransform pose = nodePose(node) * s.com;
    b.setWorldTransform(pose);
    b.setInterpolationWorldTransform(pose);
    s.motion.pose = pose;
    s.inWorld = false;
    // Its joints are made again from where the bodies stand now.
    const std::vector<Joint*> joints = s.joints;
    for (Joint* j : joints) {
      JointState& js = *j->state_;
      if (js.inWorld) w.world.removeConstraint(js.constraint.get());
      js.inWorld = false;
      for (RigidBody* end : {js.a, js.b})
        if (end && end != rb && end->state_) std::erase(end->state_->joints, j);
      js.constraint.reset();
      js.a = js.b = nullptr;
      js.pending = true;
      w.queueJoint(*j);
    }
    s.joints.clear();
    bodyFlagsChanged(*rb);  // mass, flags, damping; adds it to the world or parks it
  }

  // Joints whose bodies are in place, in the order they were enabled. One still waiting for a
  // body is tried again whenever bodies were built.
  std::vector<Joint*> joints;
  joints.swap(w.pendingJoints);
  if (!dirty.empty())
    for (Joint* j : w.joints)
      if (j->state_->pending && j->state_->pendingIndex < 0) joints.push_back(j);
  std::sort(joints.begin(), joints.end(),
            [](Joint* a, Joint* b) { return a->state_->order < b->state_->order; });
  for (Joint* j : joints) {
    JointState& js = *j->state_;
    if (js.pendingIndex >= 0) js.pendingIndex = -1;
    if (!js.pending) continue;
    RigidBody* a = nullptr;
    for (RigidBody* rb : j->node().getComponents<RigidBody>())
      if (rb->state_) a = rb;
    RigidBody* b = j->connectedBody();
    if (!a || (b && !b->state_) || a == b) continue;  // made once both are there
    js.pending = false;
    js.a = a;
    js.b = b;
    const JointDesc& d = j->desc();
    const Vec3 pivot = j->node().transformPoint(d.anchor);
    const Vec3 axis = normalizeSafe(j->node().transformDirection(d.axis));
    // The joint frame in the world: x along the axis for cone-twist, z along it for a hinge.
    const Quat frameRot = d.type == JointType::Hinge ? fromToRotation(axis::forward, axis)
                                                     : fromToRotation(axis::right, axis);
    const btTransform world(toBt(frameRot), toBt(pivot));
    btRigidBody& ba = *a->state_->body;
    // Without a connected body the joint holds on to Bullet's fixed body, which sits at the
    // world origin, so the second frame is the world frame itself.
    btRigidBody& bb = b ? *b->state_->body : btTypedConstraint::getFixedBody();
    const btTransform inA = ba.getWorldTransform().inverse() * world;
    const btTransform inB = bb.getWorldTransform().inverse() * world;
    switch (d.type) {
      case JointType::Fixed:
        js.constraint = std::make_unique<btFixedConstraint>(ba, bb, inA, inB);
        break;
      case JointType::Hinge: {
        auto hinge = std::make_unique<btHingeConstraint>(ba, bb, inA, inB);
        hinge->setLimit(d.lowLimit * kDegToRad, d.highLimit * kDegToRad);
        js.constraint = std::move(hinge);
        break;
      }
      case JointType::ConeTwist: {
        auto cone = std::make_unique<btConeTwistConstraint>(ba, bb, inA, inB);
        cone->setLimit(d.swingLimit1 * kDegToRad, d.swingLimit2 * kDegToRad,
                       d.twistLimit * kDegToRad);
        js.constraint = std::move(cone);
        break;
      }
    }
    a->state_->joints.push_back(j);
    if (b) b->state_->joints.push_back(j);
    placeJoint(*j);
  }
}

// ---- Parking: what touches nothing stays out of Bullet --------------------------------------

namespace {

// Kinematic with no solid shape: it can push nothing, be pushed by nothing and hit no ray.
bool touchesNothing(const BodyState& s) { return s.owner->isKinematic() && s.solids.empty(); }

}  // namespace

bool PhysicsWorld::silentLayer(int layer) const {
  return layer >= 0 && layer < 32 && layerMasks_[layer] == 0 && !raysHitTriggers_;
}

// A joint is solved while one of its bodies touches something; between two bodies that touch
// nothing (an inert ragdoll) it waits out of Bullet, made and ready.
void PhysicsWorld::placeJoint(Joint& j) {
  Impl& w = *impl_;
  JointState& js = *j.state_;
  if (!js.constraint) return;
  const bool wanted =
      !touchesNothing(*js.a->state_) || (js.b && !touchesNothing(*js.b->state_));
  if (wanted == js.inWorld) return;
  if (wanted) {
    // Both ends in Bullet first: the solver works on bodies of the world.
    for (RigidBody* end : {js.a, js.b})
      if (end && !end->state_->inWorld && !end->state_->dirty) joinWorld(*end);
    w.world.addConstraint(js.constraint.get(), true);
    js.inWorld = true;
    return;
  }
  w.world.removeConstraint(js.constraint.get());
  js.inWorld = false;
  for (RigidBody* end : {js.a, js.b})
    if (end) placeBody(*end);
}

// Parks the body when nothing can touch it, or puts it in the world; then its joints follow.
void PhysicsWorld::placeBody(RigidBody& rb) {
  BodyState& s = *rb.state_;
  if (s.dirty) return;  // placed when it is rebuilt
  bool park = touchesNothing(s);
  for (Joint* j : s.joints)
    if (j->state_->inWorld) park = false;
  if (park) {
    if (s.inWorld) impl_->world.removeRigidBody(s.body.get());
    s.inWorld = false;
    impl_->listBody(rb, BodyList::Parked);
  } else if (!s.inWorld) {
    joinWorld(rb);
  }
  const std::vector<Joint*> joints = s.joints;
  for (Joint* j : joints) placeJoint(*j);
}

// Adds the body to Bullet where its node stands now (a parked body's pose is not kept).
void PhysicsWorld::joinWorld(RigidBody& rb) {
  BodyState& s = *rb.state_;
  btRigidBody& b = *s.body;
  if (s.list != BodyList::Stepped) {
    const btTransform pose = nodePose(rb.node()) * s.com;
    b.setWorldTransform(pose);
    b.setInterpolationWorldTransform(pose);
    s.motion.pose = pose;
    impl_->listBody(rb, BodyList::Stepped);
  }
  s.layer = rb.node().layer();
  s.layerVersion = rb.node().layerVersion();
  const int group = s.solids.empty() ? 0 : static_cast<int>(1u << s.layer);
  const int mask = s.solids.empty() ? 0 : static_cast<int>(layerMasks_[s.layer]);
  impl_->world.addRigidBody(&b, group, mask);  // sets the world's gravity when it applies
  if (!rb.useGravity_) b.setGravity(btVector3(0, 0, 0));
  s.inWorld = true;
  rb.node().localToWorld();
  s.poseVersion = rb.node().poseVersion();
}

void PhysicsWorld::bodyFlagsChanged(RigidBody& rb) {
  if (!rb.state_) return;
  BodyState& s = *rb.state_;
  btRigidBody& b = *s.body;
  // A body waiting for its rebuild takes the new flags and mass now (a push in the same frame
  // meets the right mass) and is placed when it is rebuilt.
  if (s.inWorld) impl_->world.removeRigidBody(&b);
  s.inWorld = false;
  int flags = b.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (rb.isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (s.solids.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  b.setCollisionFlags(flags);
  if (rb.isKinematic_) {
    b.setMassProps(0, btVector3(0, 0, 0));
    // A kinematic body without a solid shape (a ragdoll bone while it only senses) touches
    // nothing: kept in Bullet only for a joint, it costs no bounds update a step.
    b.forceActivationState(s.solids.empty() ? DISABLE_SIMULATION : DISABLE_DEACTIVATION);
    s.motion.pose = b.getWorldTransform();
  } else {
    btVector3 inertia(1, 1, 1);
    if (b.getCollisionShape() != &s.empty)
      b.getCollisionShape()->calculateLocalInertia(rb.mass_, inertia);
    else inertia *= rb.mass_;
    b.setMassProps(rb.mass_, inertia);
    b.forceActivationState(ACTIVE_TAG);
    b.setDeactivationTime(0);
  }
  b.updateInertiaTensor();
  const float dt = Time::kFixedStep;
  b.setDamping(dampingFor(rb.drag_, dt), dampingFor(rb.angularDrag_, dt));
  b.setAngularFactor(btVector3(rb.freezeRotation_.x ? 0.0f : 1.0f,
                               rb.freezeRotation_.y ? 0.0f : 1.0f,
                               rb.freezeRotation_.z ? 0.0f : 1.0f));
  if (rb.useGravity_) b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  else b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  s.layer = rb.node().layer();
  s.layerVersion = rb.node().layerVersion();
  placeBody(rb);
}

void PhysicsWorld::bodyTeleported(RigidBody& rb) {
  if (!rb.state_) return;
  BodyState& s = *rb.state_;
  const btTransform pose = nodePose(rb.node()) * s.com;
  s.body->setWorldTransform(pose);
  s.body->setInterpolationWorldTransform(pose);
  s.motion.pose = pose;
  if (s.inWorld) impl_->world.updateSingleAabb(s.body.get());
  s.body->activate(true);
  rb.node().localToWorld();
  s.poseVersion = rb.node().poseVersion();
}

void PhysicsWorld::sync() {
  attachPending();
  Impl& w = *impl_;
  // Over a snapshot: a layer change may park a body or bring a parked one in.
  w.snapshot = w.bodies;
  for (RigidBody* rb : w.snapshot) {
    BodyState& s = *rb->state_;
    if (s.list != BodyList::Stepped) continue;
    SceneNode& node = rb->node();
    if (node.layerVersion() != s.layerVersion && node.layer() != s.layer) bodyFlagsChanged(*rb);
    if (node.poseVersion() == s.poseVersion) continue;
    if (rb->isKinematic_) {
      s.motion.pose = nodePose(node) * s.com;  // swept to during the step
      node.localToWorld();
      s.poseVersion = node.poseVersion();
    } else {
      bodyTeleported(*rb);
    }
  }
  syncStandalone();
  syncSilent(false);
  attachPending();
}

void PhysicsWorld::syncStandalone() {
  Impl& w = *impl_;
  for (std::size_t i = 0; i < w.standalone.size(); ++i) {
    Collider* c = w.standalone[i];
    ColliderState& s = *c->state_;
    SceneNode& node = c->node();
    const bool moved = node.poseVersion() != s.poseVersion;
    const bool relayered = node.layerVersion() != s.layerVersion && node.layer() != s.layer;
    if (!moved && !relayered) continue;
    if (relayered || (moved && absScale(node) != s.builtScale)) {
      colliderChanged(*c, false);  // rebuilt and re-added with its new layer or size
      --i;
      continue;
    }
    s.object->setWorldTransform(colliderWorldPose(*c));
    w.world.updateSingleAabb(s.object.get());
    node.localToWorld();
    s.poseVersion = node.poseVersion();
  }
}

// Silent triggers follow their nodes only when a ray is about to look for them (an animated
// inert ragdoll costs nothing); a new layer, looked for every step, may make one heard.
void PhysicsWorld::syncSilent(bool poses) {
  Impl& w = *impl_;
  if (!poses) {
    if (!w.silentScanDue && w.silentLayerChanges == SceneNode::layerChangesEverywhere()) return;
    w.silentScanDue = false;
    w.silentLayerChanges = SceneNode::layerChangesEverywhere();
  }
  for (std::size_t i = 0; i < w.silent.size();) {
    if (!poses && w.silent[i].node->layerVersion() == w.silent[i].layerVersion) {
      ++i;
      continue;
    }
    Collider* c = w.silent[i].collider;
    ColliderState& s = *c->state_;
    SceneNode& node = c->node();
    if (node.layerVersion() != s.layerVersion && node.layer() != s.layer) {
      colliderChanged(*c, false);  // leaves the list: the last one takes its place
      continue;
    }
    s.layerVersion = w.silent[i].layerVersion = node.layerVersion();  // set to the same layer
    ++i;
    if (!poses || node.poseVersion() == s.poseVersion) continue;
    if (absScale(node) != s.builtScale) buildShape(*c, s, smoothMeshEdges_);
    if (s.shape) s.object->setCollisionShape(s.shape.get());
    s.object->setWorldTransform(colliderWorldPose(*c));
    node.localToWorld();
    s.poseVersion = node.poseVersion();
  }
}

// ---- The step and its events ----------------------------------------------------------------

namespace {

Collider* colliderOf(const btCollisionObject* o, int child) {
  if (o->getUserIndex() == kColliderObject)
    return static_cast<ColliderState*>(o->getUserPointer())->owner;
  auto* b = static_cast<BodyState*>(o->getUserPointer());
  if (b->solids.empty()) return nullptr;
  if (!b->useCompound) return b->solids[0];
  return child >= 0 && child < static_cast<int>(b->solids.size()) ? b->solids[child] : nullptr;
}

template <class F>
void forReceivers(Collider& c, F&& f) {
  SceneNode& node = c.node();
  for (std::size_t i = 0; i < node.componentCount(); ++i) f(node.componentAt(i));
  RigidBody* rb = c.attachedBody();
  if (rb && &rb->node() != &node) {
    SceneNode& bodyNode = rb->node();
    for (std::size_t i = 0; i < bodyNode.componentCount(); ++i) f(bodyNode.componentAt(i));
  }
}

void deliver(EventKind kind, const Pair& p) {
  Collider& a = *p.first;
  Collider& b = *p.second;
  if (p.trigger) {
    auto send = [kind](Collider& self, Collider& other) {
      forReceivers(self, [&](Component& c) {
        if (kind == EventKind::Enter) ComponentEvents::triggerEnter(c, other);
        else if (kind == EventKind::Stay) ComponentEvents::triggerStay(c, other);
        else ComponentEvents::triggerExit(c, other);
      });
    };
    send(a, b);
    send(b, a);
    return;
  }
  ContactInfo info;
  auto send = [&](Collider& self, Collider& other, bool flip) {
    info.collider = &self;
    info.otherCollider = &other;
    info.otherNode = &other.node();
    info.otherBody = other.attachedBody();
    info.relativeVelocity = flip ? -p.relativeVelocity : p.relativeVelocity;
    info.pointCount = kind == EventKind::Exit ? 0 : p.pointCount;
    for (int i = 0; i < info.pointCount; ++i) {
      info.points[i] = p.points[i];
      if (flip) {
        info.points[i].normal = -info.points[i].normal;
        info.points[i].point += p.points[i].normal * p.points[i].separation;
      }
    }
    forReceivers(self, [&](Component& c) {
      if (kind == EventKind::Enter) ComponentEvents::contactEnter(c, info);
      else if (kind == EventKind::Stay) ComponentEvents::contactStay(c, info);
      else ComponentEvents::contactExit(c, info);
    });
  };
  send(a, b, false);
  send(b, a, true);
}

}  // namespace

void PhysicsWorld::physicsStep(float step) {
  Impl& w = *impl_;
  sync();
  for (RigidBody* rb : w.bodies) rb->state_->velocityBefore = rb->state_->body->getLinearVelocity();
  w.world.stepSimulation(step, 0, step);
  ++steps_;

  // The node follows its body. Parents come first, so children land where their body is.
  for (RigidBody* rb : w.bodies) {
    BodyState& s = *rb->state_;
    if (rb->isKinematic_ || !s.body->isActive()) continue;
    const btTransform pose = s.body->getWorldTransform() * s.com.inverse();
    SceneNode& node = rb->node();
    node.setPositionAndRotation(fromBt(pose.getOrigin()), fromBt(pose.getRotation()));
    node.localToWorld();
    s.poseVersion = node.poseVersion();
  }

  // Which collider pairs overlap or touch now.
  const int now = steps_;
  const int manifolds = w.dispatcher.getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    const btPersistentManifold* manifold = w.dispatcher.getManifoldByIndexInternal(m);
    const int count = manifold->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* oa = manifold->getBody0();
    const btCollisionObject* ob = manifold->getBody1();
    const bool trigger = !oa->hasContactResponse() || !ob->hasContactResponse();
    const float limit = trigger ? 0.0f : kContactSlop;
    Collider* ca = nullptr;
    Collider* cb = nullptr;
    ContactPoint points[ContactInfo::kMaxPoints];
    int used = 0;
    for (int i = 0; i < count && used < ContactInfo::kMaxPoints; ++i) {
      const btManifoldPoint& pt = manifold->getContactPoint(i);
      if (pt.getDistance() > limit) continue;
      if (!ca) {
        ca = colliderOf(oa, pt.m_index0);
        cb = colliderOf(ob, pt.m_index1);
      }
      points[used++] = {fromBt(pt.m_positionWorldOnB), fromBt(pt.m_normalWorldOnB),
                        pt.getDistance()};
    }
    if (!ca || !cb || ca == cb) continue;
    const PairKey key = keyOf(*ca, *cb);
    Pair* p = w.findPair(key);
    if (!p) {
      w.pairIndex.emplace(key, static_cast<std::uint32_t>(w.pairs.size()));
      p = &w.pairs.emplace_back();
      p->key = key;
      p->first = ca;
      p->second = cb;
      p->trigger = trigger;
    }
    if (p->seen == now) continue;  // a second manifold of the same pair
    p->seen = now;
    if (!trigger) {
      const bool flip = p->first != ca;  // points are seen from `ca`
      p->pointCount = used;
      for (int i = 0; i < used; ++i) {
        p->points[i] = points[i];
        if (flip) {
          p->points[i].point += points[i].normal * points[i].separation;
          p->points[i].normal = -points[i].normal;
        }
      }
      // As they met: the velocities before the step's solver pulled them apart.
      auto velocityOf = [](const Collider& c) {
        RigidBody* rb = c.attachedBody();
        return rb && rb->state_ ? fromBt(rb->state_->velocityBefore) : Vec3(0);
      };
      p->relativeVelocity = velocityOf(*p->first) - velocityOf(*p->second);
    }
  }

  // Enter the new, stay the known, exit the gone.
  w.events.clear();
  for (std::size_t i = 0; i < w.pairs.size();) {
    Pair& p = w.pairs[i];
    if (p.seen == now) {
      w.events.push_back({p.entered ? EventKind::Stay : EventKind::Enter, p.key, {}});
      ++i;
      continue;
    }
    if (p.entered) w.events.push_back({EventKind::Exit, p.key, p});
    w.removePairAt(i);
  }
  // Handlers may disable colliders (whose pairs then exit at once) or enable new ones; each
  // event looks its pair up again.
  for (std::size_t e = 0; e < w.events.size(); ++e) {
    Event& ev = w.events[e];
    if (ev.kind == EventKind::Exit) {
      deliver(EventKind::Exit, ev.exitCopy);
      continue;
    }
    Pair* p = w.findPair(ev.key);
    if (!p) continue;
    if (ev.kind == EventKind::Enter) p->entered = true;
    else if (!p->entered) continue;
    const Pair copy = *p;  // the handler may change the pair list
    deliver(ev.kind, copy);
  }
}

// Ends every pair of `c` now, with exits for those that had entered.
void PhysicsWorld::endPairs(Collider& c) {
  Impl& w = *impl_;
  std::vector<Pair> ended;
  for (std::size_t i = 0; i < w.pairs.size();) {
    Pair& p = w.pairs[i];
    if (p.first == &c || p.second == &c) {
      if (p.entered) ended.push_back(p);
      w.removePairAt(i);
    } else {
      ++i;
    }
  }
  for (const Pair& p : ended) deliver(EventKind::Exit, p);
}

// ---- Ray casts ------------------------------------------------------------------------------

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           RayHit& hit, LayerSet mask, RayTriggers triggers) {
  hit = RayHit{};
  const Vec3 dir = normalizeSafe(direction);
  if (dir == Vec3(0) || !(maxDistance > 0)) return false;
  attachPending();
  const float length = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = toBt(origin);
  const btVector3 to = toBt(origin + dir * length);
  ClosestRay cb;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = static_cast<int>(mask.bits);
  cb.triggers = triggers == RayTriggers::Hit ||
                (triggers == RayTriggers::UseSetting && raysHitTriggers_);
  if (cb.triggers) {
    // Triggers are visible to this ray, as their nodes stand now.
    syncStandalone();
    syncSilent(true);
    attachPending();  // those that changed layer or size
  }
  impl_->world.rayTest(from, to, cb);
  if (cb.triggers && !impl_->silent.empty()) {
    // The silent ones stand outside Bullet: each one in turn.
    const btTransform rayFrom(btQuaternion::getIdentity(), from);
    const btTransform rayTo(btQuaternion::getIdentity(), to);
    for (const Impl::Silent& entry : impl_->silent) {
      ColliderState& s = *entry.collider->state_;
      if (!s.shape || !((1u << s.layer) & mask.bits)) continue;
      btVector3 lo, hi, normal;
      btScalar fraction = cb.m_closestHitFraction;
      s.shape->getAabb(s.object->getWorldTransform(), lo, hi);
      if (!btRayAabb(from, to, lo, hi, fraction, normal)) continue;
      btCollisionWorld::rayTestSingle(rayFrom, rayTo, s.object.get(), s.shape.get(),
                                      s.object->getWorldTransform(), cb);
    }
  }
  if (!cb.hasHit()) return false;
  Collider* c = colliderOf(cb.m_collisionObject, cb.child);
  if (!c) return false;
  hit.distance = cb.m_closestHitFraction * length;
  hit.point = origin + dir * hit.distance;
  Vec3 n = normalizeSafe(fromBt(cb.normal));
  if (glm::dot(n, dir) > 0) n = -n;
  hit.normal = n;
  hit.collider = c;
  hit.node = &c->node();
  hit.body = c->attachedBody();
  return true;
}

// ---- Component sides that touch Bullet ------------------------------------------------------

Collider::Collider() = default;
Collider::~Collider() = default;

RigidBody* Collider::attachedBody() const {
  if (state_ && !state_->pending) return state_->body;
  return liveBodyAbove(node());
}

RigidBody::RigidBody() = default;
RigidBody::~RigidBody() = default;

Joint::Joint() = default;
Joint::~Joint() = default;

namespace {
PhysicsWorld* worldOf() {
  Engine* e = Engine::currentOrNull();
  return e ? e->findSystem<PhysicsWorld>() : nullptr;
}
}  // namespace

void RigidBody::setKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  if (!state_) return;
  if (PhysicsWorld* w = worldOf()) {
    w->bodyFlagsChanged(*this);
    state_->body->setLinearVelocity(btVector3(0, 0, 0));
    state_->body->setAngularVelocity(btVector3(0, 0, 0));
  }
}

void RigidBody::setUseGravity(bool gravity) {
  if (useGravity_ == gravity) return;
  useGravity_ = gravity;
  if (state_)
    if (PhysicsWorld* w = worldOf()) w->bodyFlagsChanged(*this);
}

void RigidBody::setMass(float mass) {
  if (!(mass > 0)) {
    Log::warning("RigidBody on '" + node().path() + "': mass must be above 0, got " +
                 std::to_string(mass));
    return;
  }
  mass_ = mass;
  if (state_)
    if (PhysicsWorld* w = worldOf()) w->bodyFlagsChanged(*this);
}

void RigidBody::setDrag(float drag) {
  drag_ = std::max(drag, 0.0f);
  if (state_) state_->body->setDamping(dampingFor(drag_, Time::kFixedStep),
                                       dampingFor(angularDrag_, Time::kFixedStep));
}

void RigidBody::setAngularDrag(float drag) {
  angularDrag_ = std::max(drag, 0.0f);
  setDrag(drag_);
}

void RigidBody::setFreezeRotation(const FreezeAxes& axes) {
  freezeRotation_ = axes;
  if (state_)
    state_->body->setAngularFactor(btVector3(axes.x ? 0.0f : 1.0f, axes.y ? 0.0f : 1.0f,
                                             axes.z ? 0.0f : 1.0f));
}

Vec3 RigidBody::velocity() const {
  return state_ ? fromBt(state_->body->getLinearVelocity()) : Vec3(0);
}

void RigidBody::setVelocity(const Vec3& v) {
  if (!state_ || isKinematic_) return;
  state_->body->setLinearVelocity(toBt(v));
  if (v != Vec3(0)) state_->body->activate(true);
}

Vec3 RigidBody::angularVelocity() const {
  return state_ ? fromBt(state_->body->getAngularVelocity()) : Vec3(0);
}

void RigidBody::setAngularVelocity(const Vec3& v) {
  if (!state_ || isKinematic_) return;
  state_->body->setAngularVelocity(toBt(v));
  if (v != Vec3(0)) state_->body->activate(true);
}

Vec3 RigidBody::position() const { return node().position(); }
Quat RigidBody::rotation() const { return node().rotation(); }

void RigidBody::setPosition(const Vec3& p) {
  node().setPosition(p);
  if (PhysicsWorld* w = worldOf()) w->bodyTeleported(*this);
}

void RigidBody::setRotation(const Quat& q) {
  node().setRotation(q);
  if (PhysicsWorld* w = worldOf()) w->bodyTeleported(*this);
}

void RigidBody::movePosition(const Vec3& p) {
  if (isKinematic_) node().setPosition(p);
  else setPosition(p);
}

void RigidBody::moveRotation(const Quat& q) {
  if (isKinematic_) node().setRotation(q);
  else setRotation(q);
}

Vec3 RigidBody::worldCenterOfMass() const {
  if (!state_) return node().position();
  return node().position() + node().rotation() * fromBt(state_->com.getOrigin());
}

Vec3 RigidBody::pointVelocity(const Vec3& p) const {
  return velocity() + glm::cross(angularVelocity(), p - worldCenterOfMass());
}

void RigidBody::addForce(const Vec3& force, ForceMode mode) {
  if (!state_ || isKinematic_ || force == Vec3(0)) return;
  btRigidBody& b = *state_->body;
  switch (mode) {
    case ForceMode::Force: b.applyCentralForce(toBt(force)); break;
    case ForceMode::Acceleration: b.applyCentralForce(toBt(force * mass_)); break;
    case ForceMode::Impulse: b.applyCentralImpulse(toBt(force)); break;
    case ForceMode::VelocityChange: b.setLinearVelocity(b.getLinearVelocity() + toBt(force)); break;
  }
  b.activate(true);
}

void RigidBody::addTorque(const Vec3& torque, ForceMode mode) {
  if (!state_ || isKinematic_ || torque == Vec3(0)) return;
  btRigidBody& b = *state_->body;
  const btVector3 t = toBt(torque);
  switch (mode) {
    case ForceMode::Force: b.applyTorque(t); break;
    case ForceMode::Impulse: b.applyTorqueImpulse(t); break;
    case ForceMode::Acceleration:
      b.applyTorque(b.getInvInertiaTensorWorld().inverse() * t);
      break;
    case ForceMode::VelocityChange: b.setAngularVelocity(b.getAngularVelocity() + t); break;
  }
  b.activate(true);
}

void RigidBody::addExplosionForce(float strength, const Vec3& center, float radius,
                                  float upwardsLift, ForceMode mode) {
  if (!state_ || isKinematic_) return;
  const Vec3 source = center - axis::up * upwardsLift;
  const Vec3 offset = worldCenterOfMass() - source;
  const float distance = glm::length(offset);
  if (radius > 0 && distance >= radius) return;
  const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
  const Vec3 direction = distance > 1e-6f ? offset / distance : axis::up;
  addForce(direction * (strength * falloff), mode);
}

bool RigidBody::isSleeping() const {
  return state_ && !isKinematic_ && !state_->body->isActive();
}

void RigidBody::wakeUp() {
  if (state_) state_->body->activate(true);
}

}  // namespace platform
