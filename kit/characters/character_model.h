// Slip Away. One look of a character: a rigged figure with its animator, main collider, hips
// and a ragdoll (a rigid body and collider per bone). The ragdoll is inert (kinematic bones with
// trigger colliders that follow the animation) from the model's start until the death ability
// makes it live.
#pragma once

#include <string>

#include "kit/characters/character_ability.h"
#include "platform/anim/animator.h"
#include "platform/math/math.h"
#include "platform/physics/collider.h"
#include "platform/render/components.h"

namespace kit {

class CharacterBase;

class CharacterModel : public CharacterComponent<CharacterBase> {
 public:
  platform::Ref<platform::Animator> _animator;
  platform::Ref<platform::Collider> _mainCollider;
  platform::Ref<platform::SceneNode> _hips;  // carries a rigid body of the ragdoll
  // Physics layers of the bones: while they only sense (inert) and once solid (live). An inert
  // layer that meets nothing keeps a living character's ragdoll out of the collision work.
  // Empty: the bones keep the layers they have.
  std::string inertLayer;
  std::string liveLayer;

  platform::SceneNode* Hips() const { return _hips.get(); }
  platform::Vec3 StartLocalPosition{0};   // the model node's local position when created
  platform::Rgba ModelColor;              // the main colour of its own material when created
  platform::MeshRenderer* ModelRenderer = nullptr;

  // Each applies to every active rigid body on the model's node or below it.
  void SetRagdollKinematic(bool isKinematic);
  void SetRagdollTrigger(bool isTrigger);  // bodies without a collider on their node are skipped
  void SetRagdollVelocity(const platform::Vec3& velocity);
  void SetRagdollGravity(bool useGravity);

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("_animator", &T::_animator)
        .add("_mainCollider", &T::_mainCollider)
        .add("_hips", &T::_hips)
        .add("inertLayer", &T::inertLayer)
        .add("liveLayer", &T::liveLayer);
  }

 protected:
  void onCreate() override;
  void onStart() override;
};

}  // namespace kit
