// Slip Away. Joints between two rigid bodies (ragdoll bones): fixed, hinge with angle limits,
// and cone-twist (a ball joint with a swing cone and a twist range). Scene files or the ragdoll
// builder place them on the node of the child body.
//
// The joint is made where the two bodies stand when it is first enabled (their rest pose), at
// `anchor` on this node; bodies joined by a joint do not collide with each other.
#pragma once

#include <memory>

#include "platform/math/math.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/registry.h"

namespace platform {

namespace physics_detail {
struct JointState;
}

enum class JointType {
  Fixed,      // holds the two bodies together
  Hinge,      // turns about `axis` between lowLimit and highLimit
  ConeTwist,  // swings inside a cone about `axis` and twists about it
};

}  // namespace platform
PLATFORM_ENUM_NAMES(platform::JointType, {platform::JointType::Fixed, "Fixed"},
                    {platform::JointType::Hinge, "Hinge"},
                    {platform::JointType::ConeTwist, "ConeTwist"});
namespace platform {

// Creation values; each angle in degrees.
struct JointDesc {
  JointType type = JointType::ConeTwist;
  Vec3 anchor{0};              // [Units: wu, node-local] the pivot
  Vec3 axis{1, 0, 0};          // node-local; hinge axis, or the cone's centre line
  float lowLimit = -45.0f;     // [Limit: -180..0] [Units: deg] hinge
  float highLimit = 45.0f;     // [Limit: 0..180] [Units: deg] hinge
  float swingLimit1 = 30.0f;   // [Limit: 0..180] [Units: deg] cone half-angle, first direction
  float swingLimit2 = 30.0f;   // [Limit: 0..180] [Units: deg] cone half-angle, second direction
  float twistLimit = 20.0f;    // [Limit: 0..180] [Units: deg] twist either way

  static void describe(Fields<JointDesc>& f) {
    f.add("jointType", &JointDesc::type);
    f.add("anchor", &JointDesc::anchor);
    f.add("axis", &JointDesc::axis);
    f.add("lowLimit", &JointDesc::lowLimit);
    f.add("highLimit", &JointDesc::highLimit);
    f.add("swingLimit1", &JointDesc::swingLimit1);
    f.add("swingLimit2", &JointDesc::swingLimit2);
    f.add("twistLimit", &JointDesc::twistLimit);
  }
};

// Joins the rigid body on this node to `connectedBody` (null: to a fixed point in the world).
class Joint : public Component {
 public:
  Joint();
  ~Joint() override;

  static void describe(Fields<Joint>& f);

  const JointDesc& desc() const { return desc_; }
  // Takes effect when the joint is next made (set it before enabling).
  void setDesc(const JointDesc& desc);
  RigidBody* connectedBody() const { return connectedBody_.get(); }
  void setConnectedBody(RigidBody* body);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsWorld;
  JointDesc desc_;
  Ref<RigidBody> connectedBody_;
  std::unique_ptr<physics_detail::JointState> state_;
};

}  // namespace platform
