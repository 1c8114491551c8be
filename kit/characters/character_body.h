// Slip Away. The physical part of a character: the rigid body the abilities drive, the ground
// test run in the physics steps, and the choice of the model (look) it wears, made when it is
// created so that every start step already knows it.
//
// The ground test runs every step for a body under physics (the runner, a leaping officer): its
// fall and its landing decide at once. A held body (kinematic, or without a rigid body: walked by
// its navigation agent or placed by the game) stands where it is put on ground that does not
// move: it tests again only once it has moved, and then at most every groundCheckHeldSteps steps,
// so a held body that walks off an edge knows within that many steps. A body whose ground nothing
// reads (an officer and a crowd person tell their animators how they stand) turns the test off
// with groundCheck, and casts no ray at all.
#pragma once

#include <vector>

#include "kit/characters/character_ability.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace kit {

class CharacterBase;
class CharacterModel;

class CharacterBody : public CharacterComponent<CharacterBase> {
 public:
  platform::Ref<platform::SceneNode> _center;   // the body's centre point
  platform::Ref<platform::SceneNode> _rotator;
  std::vector<platform::Ref<CharacterModel>> models;  // at least one
  float groundCheckDistance = 1.1f;        // [Units: wu] length of each ground ray
  bool groundCheckMultipleCheck = false;   // also cast four side rays
  float groundCheckSidePermission = 0.5f;  // [Units: wu] sideways offset of the side rays
  int groundCheckHeldSteps = 5;            // [Limit: >= 1] [Units: steps] a held body's test rate
  bool groundCheck = true;                 // false: no ground test (IsGrounded stays false)
  platform::LayerSet _groundMask;

  platform::RigidBody* Rb = nullptr;  // the rigid body on the body's own node
  bool IsGrounded = false;            // the result of the last ground test
  platform::RayHit CurrentGroundHit;  // the hit of the ray that decided, or none

  platform::SceneNode* Center() const { return _center.get(); }
  platform::SceneNode* Rotator() const { return _rotator.get(); }
  platform::LayerSet GroundMask() const { return _groundMask; }
  CharacterModel* Model() const { return currentModel.get(); }
  platform::Quat Rotation() const;
  void SetRotation(const platform::Quat& rotation);

  // The ground test along the node's own down direction; fills `hit`.
  bool GroundCheck(float distance, platform::RayHit& hit);

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("_center", &T::_center)
        .add("_rotator", &T::_rotator)
        .add("models", &T::models)
        .add("groundCheckDistance", &T::groundCheckDistance)
        .add("groundCheckMultipleCheck", &T::groundCheckMultipleCheck)
        .add("groundCheckSidePermission", &T::groundCheckSidePermission)
        .add("groundCheckHeldSteps", &T::groundCheckHeldSteps)
        .add("groundCheck", &T::groundCheck)
        .add("_groundMask", &T::_groundMask);
  }

 protected:
  void onCreate() override;
  void onFixedUpdate() override;

 private:
  bool cast(const platform::Vec3& origin, const platform::Vec3& down, float distance,
            platform::RayHit& hit);
  platform::Ref<CharacterModel> currentModel;
  // The last test: the node's pose then, and the steps since (a held body tests by these).
  unsigned testedPose_ = 0;
  int stepsSinceTest_ = 0;
  bool testedHeld_ = false;
};

}  // namespace kit
