// Slip Away. The runner's game manager: the run's score, the coins a completed level earns, the
// end-of-level score display, analytics of each level's outcome, and the debug keys E (complete)
// and Y (fail) on top of the kit's game manager.
#pragma once

#include "kit/core/game_manager_base.h"

namespace runner {

class UIManager;

class GameManager : public kit::GameManagerBase {
 public:
  static GameManager* Instance() { return instance_; }

  int score = 0;                   // the run's score; never stored
  int currentScoreMultiplier = 1;  // applied when the level completes

  // Adds to the score and shows it.
  void AddScore(int scoreBonus);
  // Turns the score into the level's coins (rounded up) and, 0.5 s of game time later, shows
  // the end score.
  void DisplayEndLevelScore(float multiplier);

  template <class T>
  static void describe(platform::Fields<T>& f) {
    kit::GameManagerBase::describe(f);
  }

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;
  void onUpdate() override;
  void LevelSuccess() override;
  void LevelFailed() override;

  UIManager* uiManager = nullptr;  // may be empty

 private:
  void LevelManager_OnLevelComplete();
  static inline GameManager* instance_ = nullptr;
  bool subscribed_ = false;
};

}  // namespace runner
