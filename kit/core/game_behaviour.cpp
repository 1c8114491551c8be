// Slip Away. Game behaviour guard flags.
#include "kit/core/game_behaviour.h"

namespace kit {

// Each notification returns early when its own flag is already set; otherwise it flips the started
// and ended flags as a pair before calling the hook, so a hook that causes the same notification
// again does nothing.
void GameBehaviour::NotifyGameStart() {
  if (isGameStarted) return;
  isGameStarted = true;
  isGameEnded = false;
  OnGameStart();
}

void GameBehaviour::NotifyGameEnd() {
  if (isGameEnded) return;
  isGameStarted = false;
  isGameEnded = true;
  OnGameEnd();
}

void GameBehaviour::NotifyLevelStart() {
  if (isLevelStarted) return;
  isLevelStarted = true;
  isLevelEnded = false;
  OnLevelStart();
}

void GameBehaviour::NotifyLevelEnd() {
  if (isLevelEnded) return;
  isLevelStarted = false;
  isLevelEnded = true;
  OnLevelEnd();
}

}  // namespace kit
