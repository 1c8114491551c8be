// Slip Away. Registers the physics components under their scene-file names: RigidBody,
// BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, Joint, Ragdoll. The app calls it
// once per engine.
#pragma once

#include "platform/scene/registry.h"

namespace platform {

void registerPhysicsComponents(ComponentRegistry& registry);

}  // namespace platform
