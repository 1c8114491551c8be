// Slip Away. The parts of a character: components that find their owning character when they
// are created, and abilities that start, run their work in the phase they choose, and stop.
// A character has at most one current movement and one current skill ability; starting a new
// one of a kind stops the previous one (the owner does that, see CharacterBase).
#pragma once

#include <memory>

#include "platform/core/signal.h"
#include "platform/scene/engine.h"

namespace kit {

// The ability interface through which characters hold their current abilities.
class IAbility {
 public:
  virtual ~IAbility() = default;
  virtual void StartAbility() = 0;
  virtual void UpdateAbility() = 0;
  virtual void StopAbility() = 0;
};

// A character's hold on one of its current abilities. It reads empty once the ability's
// component is destroyed, so a character never calls into a freed ability.
class AbilitySlot {
 public:
  void set(IAbility& ability) {
    ability_ = &ability;
    auto* component = dynamic_cast<platform::Component*>(&ability);
    life_ = component ? std::weak_ptr<const bool>(component->lifeToken()) : std::weak_ptr<const bool>();
    tracked_ = component != nullptr;
  }
  IAbility* get() const { return tracked_ && life_.expired() ? nullptr : ability_; }

 private:
  IAbility* ability_ = nullptr;
  std::weak_ptr<const bool> life_;
  bool tracked_ = false;
};

// A component that serves a character of type T: its owner is the first T on its own node or
// up the parent chain, found when it is created.
template <class T>
class CharacterComponent : public platform::Component {
 public:
  T* Owner() const { return _owner.get(); }

 protected:
  void onCreate() override { _owner = node().template getComponentInParent<T>(true); }
  platform::Ref<T> _owner;
};

enum class AbilityType : int { AlwaysUpdate = 0, Movement = 1, Skill = 2 };
enum class UpdateMode : int { Frame = 0, PhysicsStep = 1, LateFrame = 2 };

template <class T>
class CharacterAbility : public CharacterComponent<T>, public IAbility {
 public:
  AbilityType Type() const { return _type; }
  bool IsAbilityStarted() const { return isAbilityStarted_; }

  platform::Signal<> OnAbilityStarted;
  platform::Signal<> OnAbilityEnded;

  void StartAbility() override {
    if (isAbilityStarted_) return;
    // The owner stops its previous ability of this kind before this one counts as started.
    if (T* owner = this->Owner()) {
      if (_type == AbilityType::Skill) owner->NotifySkillAbilityStart(*this);
      else if (_type == AbilityType::Movement) owner->NotifyMovementAbilityStart(*this);
    }
    isAbilityStarted_ = true;
    OnAbilityStarted.raise();
  }
  void UpdateAbility() override {}
  void StopAbility() override {
    if (!isAbilityStarted_) return;
    isAbilityStarted_ = false;
    OnAbilityEnded.raise();
  }

  template <class S>
  static void describe(platform::Fields<S>& f) {
    f.add("_type", &S::_type).add("updateMode", &S::updateMode);
  }

  AbilityType _type = AbilityType::AlwaysUpdate;
  UpdateMode updateMode = UpdateMode::Frame;

 protected:
  void onStart() override {
    if (_type == AbilityType::AlwaysUpdate) StartAbility();
  }
  void onUpdate() override { runIn(UpdateMode::Frame); }
  void onFixedUpdate() override { runIn(UpdateMode::PhysicsStep); }
  void onLateUpdate() override { runIn(UpdateMode::LateFrame); }

 private:
  void runIn(UpdateMode mode) {
    if (isAbilityStarted_ && updateMode == mode) UpdateAbility();
  }
  bool isAbilityStarted_ = false;
};

}  // namespace kit

PLATFORM_ENUM_NAMES(kit::AbilityType, {kit::AbilityType::AlwaysUpdate, "AlwaysUpdate"},
                    {kit::AbilityType::Movement, "Movement"}, {kit::AbilityType::Skill, "Skill"});
PLATFORM_ENUM_NAMES(kit::UpdateMode, {kit::UpdateMode::Frame, "Frame"},
                    {kit::UpdateMode::PhysicsStep, "PhysicsStep"},
                    {kit::UpdateMode::LateFrame, "LateFrame"});
