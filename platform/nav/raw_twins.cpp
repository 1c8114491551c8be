// Slip Away. Raw DetourCrowd twin of the benchmark crowd (see raw_twins.h).
#include "platform/nav/raw_twins.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>


namespace platform::nav_blob {
// The mesh of a blob of NavigationSystem::meshData() (nav_system.cpp); null when it is damaged.
dtNavMesh* load(const std::vector<unsigned char>& blob);
}  // namespace platform::nav_blob

namespace platform::raw_twins {

struct RawCrowd::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  dtQueryFilter filter;
  // The query and the crowd both keep pointers to the mesh, so the mesh is freed last.
  ~Impl() {
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

RawCrowd::RawCrowd(const std::vector<unsigned char>& data, int capacity, float maxAgentRadius)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.mesh = nav_blob::load(data);
  w.query = dtAllocNavMeshQuery();
  w.query->init(w.mesh, 4096);
  // Only moveTo() searches with this filter; the crowd steers with filters of its own. Polygons
  // without flag bit 0 are skipped.
  w.filter.setIncludeFlags(1);
  w.crowd = dtAllocCrowd();
  w.crowd->init(capacity, maxAgentRadius, w.mesh);
  const unsigned char levels[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    // Slot 0 is overwritten in the first pass, but every pass sets the same four fields, so later
    // copies still carry Bullet-independent Detour defaults in the rest.
    dtObstacleAvoidanceParams p = *w.crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = levels[i][0];
    p.adaptiveRings = levels[i][1];
    p.adaptiveDepth = levels[i][2];
    w.crowd->setObstacleAvoidanceParams(i, &p);
  }
}

RawCrowd::~RawCrowd() = default;

int RawCrowd::addAgent(const Vec3& position, float speed) {
  NavAgentDesc d;
  d.speed = speed;
  return addAgent(position, d);
}

int RawCrowd::addAgent(const Vec3& position, const NavAgentDesc& d) {
  dtCrowdAgentParams p{};
  p.radius = d.radius;
  p.height = d.height;
  p.maxAcceleration = d.acceleration;
  p.maxSpeed = d.speed;
  // Both ranges grow with the agent: a radius of 0.5 gives 6 and 15.
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (d.avoidance != AvoidanceQuality::None) {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // Slots count from 0 while None takes no slot, so an enum value of 1 picks the constructor's
    // first row, {5, 2, 1}.
    p.obstacleAvoidanceType = static_cast<unsigned char>(static_cast<int>(d.avoidance) - 1);
  }
  // Passes x, y and z as one float array, so Vec3 must keep them adjacent. The result is -1 when
  // the crowd is full.
  return impl_->crowd->addAgent(&position.x, &p);
}

bool RawCrowd::moveTo(int agent, const Vec3& destination) {
  // Half extents: the destination may lie up to 2 off the mesh sideways and 4 up or down.
  const float half[3] = {2, 4, 2};
  float nearest[3];
  dtPolyRef ref = 0;
  impl_->query->findNearestPoly(&destination.x, half, &impl_->filter, &ref, nearest);
  // A zero ref means no polygon was in reach; the agent then keeps its earlier target. Otherwise
  // the request is only queued, and update() plans the path.
  return ref && impl_->crowd->requestMoveTarget(agent, ref, nearest);
}

void RawCrowd::stop(int agent) {
  // A zero velocity request replaces the move target, and the agent slows within its
  // maxAcceleration over later updates.
  const float zero[3] = {0, 0, 0};
  impl_->crowd->requestMoveVelocity(agent, zero);
}

void RawCrowd::update(float dt) { impl_->crowd->update(dt, nullptr); }

Vec3 RawCrowd::position(int agent) const {
  const float* p = impl_->crowd->getAgent(agent)->npos;
  return {p[0], p[1], p[2]};
}

}  // namespace platform::raw_twins
