// Slip Away. Character models and their ragdoll switches.
#include "kit/characters/character_model.h"

#include "kit/characters/character_base.h"

#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/components.h"

namespace kit {

// Records the model's starting position, renderer and colour, and switches its ragdoll. Each
// switch searches for the rigid bodies again, so bones are not cached between calls. onStart makes
// the ragdoll inert; on death the bones turn dynamic, then solid, and then receive the running
// velocity.
void CharacterModel::onCreate() {
  CharacterComponent::onCreate();
  StartLocalPosition = node().localPosition();
  ModelRenderer = node().getComponentInChildren<platform::MeshRenderer>(true);
  // Taking the renderer's material makes it this character's own copy.
  if (ModelRenderer) ModelColor = ModelRenderer->material().mainColor();
}

void CharacterModel::onStart() {
  SetRagdollKinematic(true);
  SetRagdollTrigger(true);
}

void CharacterModel::SetRagdollKinematic(bool isKinematic) {
  for (auto* body : node().getComponentsInChildren<platform::RigidBody>()) body->setKinematic(isKinematic);
}

void CharacterModel::SetRagdollTrigger(bool isTrigger) {
  const int layer = platform::Engine::current().layerIndex(isTrigger ? inertLayer : liveLayer);
  for (auto* body : node().getComponentsInChildren<platform::RigidBody>()) {
    auto* collider = body->node().getComponent<platform::Collider>();
    if (!collider) continue;
    collider->setTrigger(isTrigger);
    // A negative index leaves the bone on its present layer; its trigger flag has already changed
    // by then.
    if (layer >= 0) body->node().setLayer(layer);
  }
}

// Overwrites each bone's own velocity with the same one, so the figure moves as a whole. GoRagdoll
// makes the bones non-kinematic before calling this.
void CharacterModel::SetRagdollVelocity(const platform::Vec3& velocity) {
  for (auto* body : node().getComponentsInChildren<platform::RigidBody>()) body->setVelocity(velocity);
}

void CharacterModel::SetRagdollGravity(bool useGravity) {
  for (auto* body : node().getComponentsInChildren<platform::RigidBody>()) body->setUseGravity(useGravity);
}

}  // namespace kit
