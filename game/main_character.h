// Slip Away. The player's character: the one the level watches (its death fails the level) and
// the cameras and the autopilot follow. One per level, reached through MainCharacter::Instance().
#pragma once

#include "kit/characters/character_base.h"

namespace game {

class MainCharacter : public kit::Character {
 public:
  static MainCharacter* Instance() { return instance_; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    kit::CharacterBase::describe(f);
  }

 protected:
  void onCreate() override {
    Character::onCreate();
    instance_ = this;
  }
  void onDestroy() override {
    Character::onDestroy();
    if (instance_ == this) instance_ = nullptr;
  }

 private:
  static inline MainCharacter* instance_ = nullptr;
};

}  // namespace game
