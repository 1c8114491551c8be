// Slip Away. Game behaviours: components that hear the game manager's game and level start and
// end. Each announces itself on enable and disable through two static signals, which only the
// game manager subscribes to; repeated notifications of the current state are ignored.
#pragma once

#include "platform/core/signal.h"
#include "platform/scene/component.h"

namespace kit {

class GameBehaviour : public platform::Component {
 public:
  static inline platform::Signal<GameBehaviour&> OnEnabling;
  static inline platform::Signal<GameBehaviour&> OnDisabling;

  void NotifyGameStart();
  void NotifyGameEnd();
  void NotifyLevelStart();
  void NotifyLevelEnd();

 protected:
  void onEnable() override { OnEnabling.raise(*this); }
  void onDisable() override { OnDisabling.raise(*this); }

  // Called once per state change; the flags are already set when they run.
  virtual void OnGameStart() {}
  virtual void OnGameEnd() {}
  virtual void OnLevelStart() {}
  virtual void OnLevelEnd() {}

  // A fresh behaviour counts as game ended and level ended.
  bool isGameStarted = false;
  bool isGameEnded = true;
  bool isLevelStarted = false;
  bool isLevelEnded = true;
};

}  // namespace kit
