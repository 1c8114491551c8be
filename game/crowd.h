// Slip Away. Crowds: CrowdNPC, a person who idles until the game starts and then walks straight
// down the level (+z) over the navigation mesh; CrowdTrigger, the zone around a crowd's people, an
// axis-aligned box recomputed every frame from their body centres, inside which the main
// character counts as hidden (it takes the crowd's colour and speed). Scenes place both; the
// main character reads the zones' flags in its late step.
#pragma once

#include <vector>

#include "kit/characters/character_base.h"
#include "platform/anim/animator.h"
#include "platform/math/math.h"
#include "platform/nav/nav_agent.h"

namespace kit {
class GameManagerBase;
}

namespace game {

class MainCharacter;

class CrowdNPC : public kit::Character {
 public:
  platform::Ref<platform::NavAgent> agent;  // its speed, acceleration, avoidance: scene-set
  float runDistance = 100;                  // [Units: wu] how far ahead it walks at game start

  platform::NavAgent* Agent() const { return agent.get(); }
  bool IsWalking() const { return walking_; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    kit::CharacterBase::describe(f);
    f.add("agent", &T::agent).add("runDistance", &T::runDistance);
  }

 protected:
  void onStart() override;
  // Replaces the base character's frame step: the walk blend follows the agent, and the
  // animator's level of detail the distance from the main character.
  void onUpdate() override;
  void onDestroy() override;

  // Once, at game start: leaves the idle pose and heads runDistance down world +z.
  void GameManager_OnGameStart();

 private:
  platform::Ref<kit::GameManagerBase> gameManager_;  // while subscribed
  bool walking_ = false;
  platform::ParameterHandle normalizedSpeed_{"NormalizedSpeed"};  // set every frame
};

class CrowdTrigger : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> crowdNPCContainer;  // the people are placed under it
  platform::Vec3 boundsExpansion{1, 1, 1};  // [Units: wu] added to the box's size on each axis
  platform::Vec3 boundsOffset{0, 0, 0};     // [Units: wu] shift of the box's centre
  float crowdSpeed = 5;                     // [Units: wu/s] the hidden character's speed

  // The box as computed now from the people's body centres; empty at the origin without people.
  platform::Bounds ComputeBounds() const;
  // The box of this frame's step (what the character was tested against).
  const platform::Bounds& CurrentBounds() const { return bounds_; }
  const platform::Rgba& CrowdColor() const { return crowdColor; }
  const std::vector<platform::Ref<CrowdNPC>>& Npcs() const { return npcs; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("crowdNPCContainer", &T::crowdNPCContainer)
        .add("boundsExpansion", &T::boundsExpansion)
        .add("boundsOffset", &T::boundsOffset)
        .add("crowdSpeed", &T::crowdSpeed);
  }

 protected:
  void onStart() override;
  void onUpdate() override;

  std::vector<platform::Ref<CrowdNPC>> npcs;  // found at start, hierarchy order
  platform::Ref<MainCharacter> mainCharacter;
  platform::Rgba crowdColor;  // the first person's model colour

 private:
  platform::Bounds bounds_;
  // The centres' box as last measured (before expansion and offset), and each person's centre
  // node and its pose then: while none has moved, the box is the same (the trigger, the
  // officer hint and the pilots ask for it every frame).
  struct Measured {
    const platform::SceneNode* centre;
    unsigned pose;
  };
  mutable std::vector<Measured> measured_;
  mutable platform::Bounds measuredBounds_;
  mutable bool measuredAny_ = false;
  mutable bool hasMeasured_ = false;
};

}  // namespace game
