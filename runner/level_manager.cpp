// Slip Away. The runner's level manager.
#include "runner/level_manager.h"

#include "game/main_character.h"

namespace runner {

// Turns the main character's death into one level failure, delayToCallLevelFailed seconds later.
// onStart subscribes and remembers the character in watched_, which also marks that the
// subscription is live: the death handler and onDestroy both unsubscribe through it and then clear
// it.
void LevelManager::onCreate() {
  LevelManagerBase::onCreate();
  instance_ = this;
}

void LevelManager::onStart() {
  if (game::MainCharacter* chara = game::MainCharacter::Instance()) {
    chara->OnDeathInstance.subscribe(this, &LevelManager::MainChara_OnDeath);
    watched_ = chara;
  }
}

void LevelManager::onDestroy() {
  LevelManagerBase::onDestroy();
  if (auto* chara = static_cast<game::MainCharacter*>(watched_.get()))
    chara->OnDeathInstance.unsubscribe(this, &LevelManager::MainChara_OnDeath);
  watched_.reset();
  if (instance_ == this) instance_ = nullptr;
}

void LevelManager::MainChara_OnDeath() {
  // One death fails the level once.
  if (auto* chara = static_cast<game::MainCharacter*>(watched_.get()))
    chara->OnDeathInstance.unsubscribe(this, &LevelManager::MainChara_OnDeath);
  // Cleared here so that onDestroy does not unsubscribe a second time.
  watched_.reset();
  delayedCall(delayToCallLevelFailed, [this] { NotifyLevelFailed(); });
}

}  // namespace runner
