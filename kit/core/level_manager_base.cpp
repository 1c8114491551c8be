// Slip Away. The kit's level manager.
#include "kit/core/level_manager_base.h"

#include "kit/core/game_manager_base.h"
#include "platform/fx/haptics.h"

namespace kit {

// Both reports share one latch: the first sets reported_, tells the game manager and plays its
// haptic, and later ones only log a warning. The latch is set before anything is called, so a
// listener reporting again is refused.
void LevelManagerBase::NotifyLevelComplete() {
  if (reported_) {
    platform::Log::warning("LevelManagerBase: the level has already ended; its completion is ignored");
    return;
  }
  reported_ = true;
  OnLevelComplete.raise();  // books the end-of-level coins before the success writes the file
  if (GameManagerBase* gm = Singleton<GameManagerBase>::Instance()) {
    gm->LevelManager_NotifyLevelComplete();
  } else {
    platform::Log::error("LevelManagerBase: no game manager to report the completed level to");
  }
  platform::Haptics::play(platform::HapticType::Success);
}

// Raises no signal of its own. Without a game manager the error is logged, but the outcome still
// counts as reported and the haptic still plays.
void LevelManagerBase::NotifyLevelFailed() {
  if (reported_) {
    platform::Log::warning("LevelManagerBase: the level has already ended; its failure is ignored");
    return;
  }
  reported_ = true;
  if (GameManagerBase* gm = Singleton<GameManagerBase>::Instance()) {
    gm->LevelManager_NotifyLevelFailed();
  } else {
    platform::Log::error("LevelManagerBase: no game manager to report the failed level to");
  }
  platform::Haptics::play(platform::HapticType::Failure);
}

}  // namespace kit
