// Slip Away. The benchmarks' raw twins of the physics layer: the same scenes driven straight
// through Bullet, with the world configured as PhysicsWorld configures its own, so a benchmark
// can show what the layer costs. Only bench/ uses this; nothing of it reaches the game.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/math.h"

namespace platform::raw_twins {

class RawPhysics {
 public:
  RawPhysics();
  ~RawPhysics();
  void addMesh(const std::vector<Vec3>& vertices, const std::vector<std::uint32_t>& indices);
  void addStaticBox(const Vec3& center, const Vec3& size);
  // An upright capsule that only turns about y.
  void addCapsule(const Vec3& center, float radius, float height, float mass);
  void wakeAll();
  void step(float dt);
  bool raycast(const Vec3& from, const Vec3& to, Vec3& point) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::raw_twins
