// Slip Away. The kit's game manager: starts the game (at once, or at the start screen's tap),
// starts and ends the level, books a success in the save record, reloads the game scene for the
// next attempt, and handles the debug keys R (reload) and T (pause). One per game scene.
#pragma once

#include <string>
#include <vector>

#include "kit/core/game_behaviour.h"
#include "kit/core/singleton.h"
#include "platform/core/signal.h"

namespace kit {

class UIManagerBase;

// How the current attempt ended so far (for the program's summary and for tests).
enum class LevelOutcome { Running, Failed, Completed };

class GameManagerBase : public Singleton<GameManagerBase> {
 public:
  platform::SceneName gameScene = "Game";     // loaded on restart
  std::vector<GameBehaviour*> gameBehaviours;  // the registry, in order of registration
  bool isPaused = false;                       // the debug pause toggle

  platform::Signal<> OnGameStart;  // raised at the end of GameStart()
  platform::Signal<> OnGameEnd;    // raised at the end of GameEnd()

  bool IsLevelStarted() const { return isLevelStarted_; }
  LevelOutcome Outcome() const { return outcome_; }

  virtual void UIManager_NotifyClickStartGame();
  virtual void UIManager_NotifyClickNextLevel();
  virtual void LevelManager_NotifyLevelFailed();
  virtual void LevelManager_NotifyLevelComplete();
  void RestartGame();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("gameScene", &T::gameScene);
  }

 protected:
  void onCreate() override;
  void onDestroy() override;
  void onStart() override;
  void onUpdate() override;
  void onAppPause(bool paused) override;
  void onAppQuit() override;

  virtual void InitGame();
  virtual void GameStart();
  virtual void GameEnd();
  virtual void LevelStart();
  virtual void LevelFailed();
  virtual void LevelSuccess();
  virtual void GameBehaviour_OnEnabling(GameBehaviour& entity);
  virtual void GameBehaviour_OnDisabling(GameBehaviour& entity);

  void SetIsLevelStarted(bool started) { isLevelStarted_ = started; }

  UIManagerBase* uiManagerBase = nullptr;  // found at start; may be empty

 private:
  template <class F>
  void broadcast(F notify);
  bool isLevelStarted_ = false;
  LevelOutcome outcome_ = LevelOutcome::Running;
};

}  // namespace kit
