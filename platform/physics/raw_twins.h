// Slip Away. The benchmarks' raw twins of the physics layer: the same scenes driven straight
// through Bullet, with the world configured as PhysicsWorld configures its own, so a benchmark
// can show what the layer costs. Only bench/ uses this; nothing of it reaches the game.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/math.h"

namespace platform::raw_twins {

// How the raw world is set up: as PhysicsWorld sets up its own, or as another engine would.
struct RawPhysicsConfig {
  bool smoothMeshEdges = true;  // contacts on a mesh take its faces' normals near inner edges
};

class RawPhysics {
 public:
  explicit RawPhysics(RawPhysicsConfig config = {});
  ~RawPhysics();
  void addMesh(const std::vector<Vec3>& vertices, const std::vector<std::uint32_t>& indices);
  void addStaticBox(const Vec3& center, const Vec3& size);
  // An upright capsule that only turns about y.
  void addCapsule(const Vec3& center, float radius, float height, float mass);
  void wakeAll();
  void step(float dt);
  bool raycast(const Vec3& from, const Vec3& to, Vec3& point) const;
  // [Units: wu] the mean height of the capsules' centres: the simulated result to compare.
  float meanCapsuleHeight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::raw_twins
