// Slip Away. What the game manager asks of the UI manager: show the start screen and fade the
// game in, and show the failed screen. The UI manager of the screens implements it; a scene
// without one is allowed (the game then starts at once and a failure shows no screen).
#pragma once

#include "kit/core/singleton.h"

namespace kit {

class UIManagerBase : public Singleton<UIManagerBase> {
 public:
  // Shows the start screen and fades the game in; the game then waits for the tap.
  virtual void InitUI() = 0;
  // The level was lost: show the level-failed screen.
  virtual void GameManager_NotifyLevelFailed() = 0;
};

}  // namespace kit
