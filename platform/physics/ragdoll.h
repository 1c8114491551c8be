// Slip Away. A ragdoll over a humanoid rig: a rigid body, a collider and a joint per bone, made
// when the ragdoll is created, switchable between inert (kinematic bones with trigger colliders
// that follow the animation) and live (dynamic, solid bones that fall and tumble).
// Character models carry one; death switches it live.
//
// Bones are found by node name anywhere below the ragdoll's node. With no "bones" given, the
// humanoid rig's eleven bones are used, by the animator's names: Hips, Spine, Head, Arm.L,
// Forearm.L, Arm.R, Forearm.R, Leg.L, Shin.L, Leg.R, Shin.R (with Hand.L, Hand.R, Foot.L, Foot.R
// as ends where the rig has them). A bone that already
// has a rigid body keeps it (and its colliders); missing bones are skipped with a warning.
#pragma once

#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace platform {

// One bone of a ragdoll.
struct RagdollBone {
  std::string name;            // the bone's node name
  std::string parent;          // the parent bone's name; empty for the root bone (no joint)
  std::string end;             // node where the bone's capsule ends; empty: it continues its
                               // parent's direction for the parent's length
  bool sphere = false;         // a sphere (a head) instead of a capsule
  float thickness = 0.2f;      // [Limit: 0.01..1] radius as a share of the bone's length
  float massShare = 1.0f;      // [Limit: > 0] share of the ragdoll's mass (shares are summed)
  JointDesc joint;             // axis and anchor are worked out from the rig

  static void describe(Fields<RagdollBone>& f) {
    f.add("name", &RagdollBone::name);
    f.add("parent", &RagdollBone::parent);
    f.add("end", &RagdollBone::end);
    f.add("sphere", &RagdollBone::sphere);
    f.add("thickness", &RagdollBone::thickness);
    f.add("massShare", &RagdollBone::massShare);
    f.add("joint", &RagdollBone::joint);
  }
};

class Ragdoll : public Component {
 public:
  static void describe(Fields<Ragdoll>& f) {
    f.add("totalMass", &Ragdoll::totalMass_);
    f.add("live", &Ragdoll::live_);
    f.add("bones", &Ragdoll::bones_);
  }
  // The humanoid rig's bones with their proportions and joint limits.
  static std::vector<RagdollBone> humanoidBones();

  bool isLive() const { return live_; }
  // Live: every bone dynamic and solid, starting from rest. Inert: kinematic and sensing only.
  void setLive(bool live);
  void setVelocity(const Vec3& velocity);  // [Units: wu/s] every bone
  void setUseGravity(bool gravity);
  // The bones' bodies (those whose nodes are active), root first.
  std::vector<RigidBody*> bodies() const;
  float totalMass() const { return totalMass_; }

 protected:
  void onEnable() override;

 private:
  void build();
  bool built_ = false;
  float totalMass_ = 20.0f;  // [Limit: > 0] [Units: kg]
  bool live_ = false;        // the state it starts in
  std::vector<RagdollBone> bones_;
  std::vector<Ref<RigidBody>> bodies_;
};

}  // namespace platform
