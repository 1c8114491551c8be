// Slip Away. Scene-file names of the physics components.
#include "platform/physics/register.h"

#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/rigid_body.h"

namespace platform {

// Ties each physics component class to the string that scene files use for it; the string is
// separate from the C++ name, so renaming a class needs no change to existing scenes.
void registerPhysicsComponents(ComponentRegistry& registry) {
  registry.add<RigidBody>("RigidBody");
  registry.add<BoxCollider>("BoxCollider");
  registry.add<SphereCollider>("SphereCollider");
  registry.add<CapsuleCollider>("CapsuleCollider");
  registry.add<MeshCollider>("MeshCollider");
  registry.add<Joint>("Joint");
  registry.add<Ragdoll>("Ragdoll");
}

}  // namespace platform
