// Slip Away. Police officers: PoliceNPC notices the main character within its detection radius
// while it is visible, chases it over the navigation mesh, and within its jump radius leaps (a
// real velocity change on its dynamic body) at the spot where the character is about to be. A
// hidden character is neither noticed nor chased on. Its state is held as the current state's
// per-frame action; an alert marker pops above its head as a chase begins. The hit itself is the
// death trigger's business (death_collider.h), once per officer.
#pragma once

#include "kit/characters/character_base.h"
#include "platform/anim/animator.h"
#include "platform/math/math.h"
#include "platform/nav/nav_agent.h"
#include "platform/tween/tween.h"
#include "platform/tween/tween_fields.h"

namespace game {

class MainCharacter;

class PoliceNPC : public kit::Character {
 public:
  // Only Idle, Chase and Jump are ever entered.
  enum class BehaviourState { Void = 0, Idle = 1, Chase = 2, Jump = 3, Alert = 4 };

  platform::Ref<platform::NavAgent> agent;  // speed and acceleration: scene-set
  float jumpRadius = 5;       // [Units: wu] a chasing officer closer than this leaps
  float rotationSpeed = 10;   // [Units: 1/s] turning towards the leap
  float jumpForce = 10;       // [Units: wu/s] scale of the leap's velocity
  float timePredict = 0.5f;   // [Units: s] how far ahead (along world z) the leap aims
  // Weights of the leap's directions: x to the right of the aim, y the body's up, z the aim.
  platform::Vec3 jumpAxis{0, 0, 0};
  float detectionRadius = 1;  // [Units: wu] noticed within, given up beyond
  int gizmosCorners = 30;     // segments of the detection circle drawn by editors
  platform::Ref<platform::SceneNode> alertFeedback;  // the marker above the head
  float alertFeedbackSpawnTime = 0.25f;  // [Units: s] each grow or shrink of the marker
  float alertFeedbackDelay = 0.15f;      // [Units: s] the grown marker stays this long
  platform::Ease alertFeedbackEase = platform::Ease::InOutSine;

  BehaviourState CurrentState() const { return currentState; }
  const platform::Vec3& JumpDirectionFlat() const { return jumpDirectionFlat; }
  platform::NavAgent* Agent() const { return agent.get(); }
  // Distance between this officer's body node and the main character's (0 without one).
  float DistanceToTarget() const;

  // Back to Idle (for scene and animation hooks).
  void Relax();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    kit::CharacterBase::describe(f);
    f.add("agent", &T::agent)
        .add("jumpRadius", &T::jumpRadius)
        .add("rotationSpeed", &T::rotationSpeed)
        .add("jumpForce", &T::jumpForce)
        .add("timePredict", &T::timePredict)
        .add("jumpAxis", &T::jumpAxis)
        .add("detectionRadius", &T::detectionRadius)
        .add("gizmosCorners", &T::gizmosCorners)
        .add("alertFeedback", &T::alertFeedback)
        .add("alertFeedbackSpawnTime", &T::alertFeedbackSpawnTime)
        .add("alertFeedbackDelay", &T::alertFeedbackDelay)
        .add("alertFeedbackEase", &T::alertFeedbackEase);
    f.method("Relax", &T::Relax);
  }

 protected:
  void onStart() override;
  // Replaces the base character's frame step.
  void onUpdate() override;

  void EnterIdle();
  void EnterChase();
  void EnterJump();
  void VoidAction() {}
  void IdleAction();
  void ChaseAction();
  void JumpAction();

  void (PoliceNPC::*doAction)() = &PoliceNPC::VoidAction;
  platform::Ref<platform::SceneNode> target;  // the main character's body node
  BehaviourState currentState = BehaviourState::Void;
  platform::Vec3 jumpDirectionFlat{0, 0, 1};
  platform::Ref<MainCharacter> mainCharacter;
  platform::Vec3 alertFeedbackBaseScale{1};

 private:
  platform::SceneNode* bodyNode() const;
  void scaleMarker(const platform::Vec3& to, float delay = 0);
  platform::ParameterHandle normalizedSpeed_{"NormalizedSpeed"};  // set every frame
};

}  // namespace game

PLATFORM_ENUM_NAMES(game::PoliceNPC::BehaviourState,
                    {game::PoliceNPC::BehaviourState::Void, "Void"},
                    {game::PoliceNPC::BehaviourState::Idle, "Idle"},
                    {game::PoliceNPC::BehaviourState::Chase, "Chase"},
                    {game::PoliceNPC::BehaviourState::Jump, "Jump"},
                    {game::PoliceNPC::BehaviourState::Alert, "Alert"});
