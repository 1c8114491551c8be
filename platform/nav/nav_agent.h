// Slip Away. Navigation agents: move their node over the navigation mesh towards a destination,
// steering round each other (crowd people, police officers). Scene files place them; game code
// sets destinations, stops and resumes them, and switches them off.
//
// The agent moves its node after the frame steps. A disabled agent moves nothing and ignores
// requests (they return false). With a rigid body on the same node, an enabled agent makes the
// body kinematic and drives it; disabling the agent gives the body back to physics as it was
// set (a police officer switches its agent off and leaps).
#pragma once

#include "platform/core/signal.h"
#include "platform/math/math.h"
#include "platform/nav/navigation.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace platform {

class RigidBody;

// How carefully an agent steers round the others.
enum class AvoidanceQuality { None, Low, Medium, Good, High };

}  // namespace platform
PLATFORM_ENUM_NAMES(platform::AvoidanceQuality, {platform::AvoidanceQuality::None, "None"},
                    {platform::AvoidanceQuality::Low, "Low"},
                    {platform::AvoidanceQuality::Medium, "Medium"},
                    {platform::AvoidanceQuality::Good, "Good"},
                    {platform::AvoidanceQuality::High, "High"});
namespace platform {

// Creation values of an agent.
struct NavAgentDesc {
  float speed = 3.5f;             // [Limit: >= 0] [Units: wu/s] top speed
  float acceleration = 8.0f;      // [Limit: >= 0] [Units: wu/s2]
  float angularSpeed = 120.0f;    // [Limit: >= 0] [Units: deg/s] turning towards its motion
  float radius = 0.5f;            // [Limit: > 0] [Units: wu]
  float height = 2.0f;            // [Limit: > 0] [Units: wu]
  float stoppingDistance = 0.0f;  // [Limit: >= 0] [Units: wu] arrives this far from the goal
  float baseOffset = 0.0f;        // [Units: wu] node origin above the mesh surface
  AvoidanceQuality avoidance = AvoidanceQuality::High;
  bool updateRotation = true;     // turns the node towards its motion

  static void describe(Fields<NavAgentDesc>& f);
};

class NavAgent : public Component {
 public:
  NavAgent() = default;
  ~NavAgent() override;

  static void describe(Fields<NavAgent>& f);

  const NavAgentDesc& desc() const { return desc_; }
  float speed() const { return desc_.speed; }
  void setSpeed(float speed);
  float acceleration() const { return desc_.acceleration; }
  void setAcceleration(float acceleration);
  float angularSpeed() const { return desc_.angularSpeed; }
  void setAngularSpeed(float degreesPerSecond);
  float radius() const { return desc_.radius; }
  void setRadius(float radius);
  float stoppingDistance() const { return desc_.stoppingDistance; }
  void setStoppingDistance(float distance);
  AvoidanceQuality avoidance() const { return desc_.avoidance; }
  void setAvoidance(AvoidanceQuality quality);

  // Heads for the mesh point nearest to `destination`. False when the agent is disabled or off
  // the mesh, or nothing of the mesh lies near the destination.
  bool setDestination(const Vec3& destination);
  const Vec3& destination() const { return destination_; }
  bool hasDestination() const { return hasDestination_; }
  // Stopping brakes at the agent's acceleration and keeps the destination for resume().
  void stop();
  void resume();
  bool isStopped() const { return stopped_; }
  void setStopped(bool stopped) { stopped ? stop() : resume(); }
  // Moves the agent to the mesh point nearest to `position` at once, keeping its destination.
  bool warp(const Vec3& position);

  // [Units: wu/s] current motion.
  Vec3 velocity() const { return velocity_; }
  // [Units: wu] along the path to the destination; 0 without one.
  float remainingDistance() const;
  bool pathPending() const { return pending_; }
  PathStatus pathStatus() const { return pathStatus_; }
  // Reached the end of its path (raised once per destination, as it arrives).
  bool hasArrived() const { return arrived_; }
  Signal<NavAgent&> onArrived;
  bool isOnNavMesh() const;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class NavigationSystem;
  NavAgentDesc desc_;
  Vec3 destination_{0};
  Vec3 velocity_{0};
  bool hasDestination_ = false;
  bool stopped_ = false;
  bool pending_ = false;
  bool arrived_ = false;
  PathStatus pathStatus_ = PathStatus::NotFound;
  int crowdIndex_ = -1;         // the crowd's slot, -1 while not placed
  unsigned poseVersion_ = 0;    // the node's pose as the agent last set it
  Vec3 placedAt_{0};            // the crowd's position the node was last set to
  RigidBody* drivenBody_ = nullptr;
  bool bodyWasKinematic_ = false;
};

}  // namespace platform
