// Slip Away. Raw Bullet twins of the benchmark scenes (see raw_twins.h).
#include "platform/physics/raw_twins.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

namespace platform::raw_twins {
namespace {
// The mesh triangle may be on either side of the contact, so the adjustment is tried both ways
// round. Bullet's function returns without change when its first object is not a triangle, so at
// most the matching call alters the normal.
bool smoothMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int partA, int indexA,
                       const btCollisionObjectWrapper* b, int partB, int indexB) {
  btAdjustInternalEdgeContacts(cp, b, a, partB, indexB);
  btAdjustInternalEdgeContacts(cp, a, b, partA, indexA);
  return true;
}
}  // namespace

// Owns everything the Bullet world points to. Bullet keeps raw pointers to shapes, motion states,
// mesh arrays and edge maps, so each is held here for as long as the world lives. Declaration
// order matters: the dispatcher needs the configuration, and the world needs the four members it
// is built from.
struct RawPhysics::Impl {
  static btDefaultCollisionConstructionInfo poolSizes() {  // as the layer's
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
  }
  btDefaultCollisionConfiguration config{poolSizes()};
  btCollisionDispatcher dispatcher{&config};
  btGjkEpaPenetrationDepthSolver epa;
  btConvexConvexAlgorithm::CreateFunc boxOnTriangle{&epa};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<std::unique_ptr<btMotionState>> motions;
  std::vector<std::unique_ptr<btTriangleIndexVertexArray>> meshes;
  std::vector<std::unique_ptr<btTriangleInfoMap>> edges;
  std::vector<std::vector<float>> vertexData;
  std::vector<std::vector<int>> indexData;
  std::vector<btRigidBody*> bodies;
  RawPhysicsConfig setup;
  explicit Impl(RawPhysicsConfig c) : setup(c) {
    // When a pair has fewer than three contact points, Bullet repeats the test with slightly
    // rotated shapes, up to three times, to gather more points at once.
    boxOnTriangle.m_numPerturbationIterations = 3;
    boxOnTriangle.m_minimumPointsPerturbationThreshold = 3;
    // The dispatcher looks up an algorithm by the ordered pair of shape types, so both orders are
    // registered.
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, TRIANGLE_SHAPE_PROXYTYPE, &boxOnTriangle);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxOnTriangle);
    // Bullet then refreshes bounds for active objects alone, which spares the static ones put to
    // sleep below. Their transform must therefore be final when they are added.
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, -9.81f, 0));
    // A mesh without the flag below never calls it, so the hook itself can stay set.
    gContactAddedCallback = smoothMeshContact;
  }
  ~Impl() {
    // Members are destroyed in reverse order, so the objects would go before the world that still
    // lists them. Removing them first leaves the world no dangling pointers; for a rigid body this
    // call also does the rigid body removal.
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

RawPhysics::RawPhysics(RawPhysicsConfig config) : impl_(std::make_unique<Impl>(config)) {}
RawPhysics::~RawPhysics() = default;

void RawPhysics::addMesh(const std::vector<Vec3>& vertices, const std::vector<std::uint32_t>& indices) {
  Impl& w = *impl_;
  // Bullet reads vertices and indices in place, so they are copied into storage owned here. Later
  // meshes may grow the outer vector, but that moves the inner vectors without moving their
  // buffers, and the pointers stay valid.
  auto& v = w.vertexData.emplace_back();
  for (const Vec3& p : vertices) v.insert(v.end(), {p.x, p.y, p.z});
  auto& i = w.indexData.emplace_back(indices.begin(), indices.end());
  btIndexedMesh part;
  // Three indices make a triangle, so 36 give 12; a remainder of one or two is dropped.
  part.m_numTriangles = static_cast<int>(i.size() / 3);
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(i.data());
  part.m_triangleIndexStride = 3 * sizeof(int);
  part.m_numVertices = static_cast<int>(vertices.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(v.data());
  part.m_vertexStride = 3 * sizeof(float);
  auto& mesh = w.meshes.emplace_back(std::make_unique<btTriangleIndexVertexArray>());
  mesh->addIndexedMesh(part, PHY_INTEGER);
  // The constructor builds the bounding volume tree at once, so the mesh part must already be in
  // the array. The flag asks for quantized, more compact tree nodes.
  auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (w.setup.smoothMeshEdges) {
    auto& info = w.edges.emplace_back(std::make_unique<btTriangleInfoMap>());
    // Records the angles between neighbouring triangles and attaches the map to the shape, where
    // smoothMeshContact finds it. The material callback flag makes Bullet call that hook for this
    // object.
    btGenerateInternalEdgeInfo(shape.get(), info.get());
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  }
  // This replaces the flags a collision object starts with, so the static flag has to be included
  // again.
  object->setCollisionFlags(flags);
  object->forceActivationState(ISLAND_SLEEPING);
  w.world.addCollisionObject(object.get(), 1, -1);
  w.shapes.push_back(std::move(shape));
  w.objects.push_back(std::move(object));
}

void RawPhysics::addStaticBox(const Vec3& center, const Vec3& size) {
  Impl& w = *impl_;
  // Bullet takes half extents: a size of (2, 1, 4) becomes (1, 0.5, 2). The object needs no flags
  // set, since a plain btCollisionObject starts out static.
  auto shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(shape.get());
  object->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                        btVector3(center.x, center.y, center.z)));
  object->forceActivationState(ISLAND_SLEEPING);
  w.world.addCollisionObject(object.get(), 1, -1);
  w.shapes.push_back(std::move(shape));
  w.objects.push_back(std::move(object));
}

void RawPhysics::addCapsule(const Vec3& center, float radius, float height, float mass) {
  Impl& w = *impl_;
  // Bullet's capsule height leaves out the two round caps, while `height` here is the full one:
  // 1.8 with radius 0.3 passes 1.2. It must be at least twice the radius.
  auto shape = std::make_unique<btCapsuleShape>(radius, height - 2 * radius);
  btVector3 inertia;
  shape->calculateLocalInertia(mass, inertia);
  // The body takes its starting pose from the motion state when it is constructed.
  auto motion = std::make_unique<btDefaultMotionState>(
      btTransform(btQuaternion::getIdentity(), btVector3(center.x, center.y, center.z)));
  btRigidBody::btRigidBodyConstructionInfo info(mass, motion.get(), shape.get(), inertia);
  info.m_friction = 0.6f;
  auto body = std::make_unique<btRigidBody>(info);
  // Zero factors on x and z stop contacts from tipping the capsule over.
  body->setAngularFactor(btVector3(0, 1, 0));
  body->setDamping(0, 0.05f);
  w.world.addRigidBody(body.get(), 1, -1);
  w.bodies.push_back(body.get());
  w.shapes.push_back(std::move(shape));
  w.motions.push_back(std::move(motion));
  w.objects.push_back(std::move(body));
}

void RawPhysics::wakeAll() {
  // Forces each capsule active and resets its sleep timer, so resting ones are simulated again in
  // the next step.
  for (btRigidBody* b : impl_->bodies) b->activate(true);
}

// Zero substeps makes Bullet run one step of exactly `dt`, without accumulating time or
// interpolating poses.
void RawPhysics::step(float dt) { impl_->world.stepSimulation(dt, 0, dt); }

// Tests the segment between the two points and reports the nearest hit. On a miss `point` keeps
// its old value.
bool RawPhysics::raycast(const Vec3& from, const Vec3& to, Vec3& point) const {
  const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
  btCollisionWorld::ClosestRayResultCallback cb(a, b);
  impl_->world.rayTest(a, b, cb);
  if (!cb.hasHit()) return false;
  point = Vec3(cb.m_hitPointWorld.x(), cb.m_hitPointWorld.y(), cb.m_hitPointWorld.z());
  return true;
}

float RawPhysics::meanCapsuleHeight() const {
  if (impl_->bodies.empty()) return 0;
  // Summed in double so that adding many heights loses little precision.
  double sum = 0;
  for (const btRigidBody* b : impl_->bodies) sum += b->getWorldTransform().getOrigin().y();
  return static_cast<float>(sum / static_cast<double>(impl_->bodies.size()));
}

}  // namespace platform::raw_twins
