// Slip Away. Rigid bodies: what makes a node move under physics (dynamic) or push others while
// something else moves it (kinematic). Scene files place them; game code drives them.
//
// The node follows its body after each physics step. Moving the node from game code teleports a
// dynamic body (its velocity is kept) and gives a kinematic body its next target (it sweeps
// there in one step, pushing what is in the way). The colliders on the node and below it, down
// to the next rigid body, make its shape; its centre of mass is the volume-weighted centre of
// its solid colliders.
#pragma once

#include <memory>

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace platform {

namespace physics_detail {
struct BodyState;
}

// How addForce applies its vector.
enum class ForceMode {
  Force,           // [Units: N] over the next physics step, divided by mass
  Impulse,         // [Units: N s] at once, divided by mass
  VelocityChange,  // [Units: wu/s] at once, whatever the mass
  Acceleration,    // [Units: wu/s2] over the next physics step, whatever the mass
};

// Rotation axes that physics leaves alone (world axes).
struct FreezeAxes {
  bool x = false, y = false, z = false;
  static void describe(Fields<FreezeAxes>& f) {
    f.add("x", &FreezeAxes::x);
    f.add("y", &FreezeAxes::y);
    f.add("z", &FreezeAxes::z);
  }
  friend bool operator==(const FreezeAxes&, const FreezeAxes&) = default;
};

}  // namespace platform
PLATFORM_ENUM_NAMES(platform::ForceMode, {platform::ForceMode::Force, "Force"},
                    {platform::ForceMode::Impulse, "Impulse"},
                    {platform::ForceMode::VelocityChange, "VelocityChange"},
                    {platform::ForceMode::Acceleration, "Acceleration"});
namespace platform {

class RigidBody : public Component {
 public:
  RigidBody();
  ~RigidBody() override;

  static void describe(Fields<RigidBody>& f) {
    f.add("mass", &RigidBody::mass_);
    f.add("drag", &RigidBody::drag_);
    f.add("angularDrag", &RigidBody::angularDrag_);
    f.add("useGravity", &RigidBody::useGravity_);
    f.add("isKinematic", &RigidBody::isKinematic_);
    f.add("freezeRotation", &RigidBody::freezeRotation_);
  }

  // Kinematic: moved by its node (animation, navigation, game code), pushes dynamic bodies,
  // is not pushed. Switching keeps the body where it is and starts it from rest.
  bool isKinematic() const { return isKinematic_; }
  void setKinematic(bool kinematic);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool gravity);
  float mass() const { return mass_; }
  void setMass(float mass);            // [Limit: > 0] [Units: kg]
  float drag() const { return drag_; }
  void setDrag(float drag);            // [Limit: >= 0] [Units: 1/s] linear slowdown
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);     // [Limit: >= 0] [Units: 1/s]
  const FreezeAxes& freezeRotation() const { return freezeRotation_; }
  void setFreezeRotation(const FreezeAxes& axes);

  // [Units: wu/s] Setting it on a kinematic body has no effect: its motion is its node's.
  Vec3 velocity() const;
  void setVelocity(const Vec3& velocity);
  // [Units: rad/s] about world axes.
  Vec3 angularVelocity() const;
  void setAngularVelocity(const Vec3& velocity);
  // The body's pose, which is its node's world pose. Setting it teleports the body (no sweep,
  // velocity kept); movePosition / moveRotation give a kinematic body a target to sweep to.
  Vec3 position() const;
  Quat rotation() const;
  void setPosition(const Vec3& position);
  void setRotation(const Quat& rotation);
  void movePosition(const Vec3& position);
  void moveRotation(const Quat& rotation);
  // World position of the centre of mass.
  Vec3 worldCenterOfMass() const;
  // Velocity of the body's material at a world point (linear plus angular part).
  Vec3 pointVelocity(const Vec3& worldPoint) const;

  void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  // A push away from `center`: along the line from the centre (moved down by `upwardsLift`, so
  // the push also lifts) to the centre of mass, `strength` at the centre falling off linearly to
  // nothing at `radius` (a radius of 0 pushes at full strength at any distance). A body at the
  // centre itself is pushed straight up. Kinematic bodies are not pushed.
  void addExplosionForce(float strength, const Vec3& center, float radius,
                         float upwardsLift = 0.0f, ForceMode mode = ForceMode::Force);

  bool isSleeping() const;
  void wakeUp();

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsWorld;
  float mass_ = 1.0f;          // [Limit: > 0] [Units: kg]
  float drag_ = 0.0f;          // [Limit: >= 0] [Units: 1/s]
  float angularDrag_ = 0.05f;  // [Limit: >= 0] [Units: 1/s]
  bool useGravity_ = true;
  bool isKinematic_ = false;
  FreezeAxes freezeRotation_;
  std::unique_ptr<physics_detail::BodyState> state_;
};

}  // namespace platform
