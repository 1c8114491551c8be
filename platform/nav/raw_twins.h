// Slip Away. The benchmarks' raw twin of the navigation crowd: the same mesh and agents driven
// straight through DetourCrowd, configured as NavigationSystem configures its own, so a
// benchmark can show what the layer costs. Only bench/ uses this; nothing of it reaches the game.
#pragma once

#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/nav/nav_agent.h"

namespace platform::raw_twins {

class RawCrowd {
 public:
  // `meshData` as NavigationSystem::meshData() gives it.
  RawCrowd(const std::vector<unsigned char>& meshData, int capacity, float maxAgentRadius);
  ~RawCrowd();
  // An agent with the defaults of NavAgentDesc (and this speed), high-quality avoidance.
  int addAgent(const Vec3& position, float speed);
  // An agent as a NavAgent of this description would be (its base offset left to the caller).
  int addAgent(const Vec3& position, const NavAgentDesc& desc);
  bool moveTo(int agent, const Vec3& destination);
  // Brakes to a stop, as a stopped NavAgent does.
  void stop(int agent);
  void update(float dt);
  Vec3 position(int agent) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::raw_twins
