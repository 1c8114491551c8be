// Slip Away. The kit's UI manager: owns the game's screens, shows exactly one at a time, and is
// the hub through which the screens report what the player did. It decides which screen comes
// next, changes the save record where the flow asks for it, and passes start and restart
// requests to the game manager, which calls it back for the failed screen and the end score.
// A scene without one is allowed: the game then starts at once and a failure shows no screen.
//
// The flow of one attempt: start screen (keys at 4 go back to 0, the game fades in) -> first tap
// starts the game -> the start screen's exit set -> HUD. A death: the failed screen 1 s later ->
// try again -> fade out -> the game scene reloads, same level. A win: 0.5 s -> the HUD's end
// score and coin cloud -> the completed screen -> continue -> fade out -> the next level.
// The restarts wait the fade-out's duration in game time, so the debug pause holds them.
//
// The forced test screen (d_forceScreen and screenToDebug, or a screen type named for the run
// with forcedScreenType) takes the start screen's place. The key-step completed screen is reached
// only that way: it celebrates the key of the level just won, so showing it adds that key to the
// save record (once per load, after the keys of a full set went back to 0), and its exit leads on
// to the reward bar, the reward won screen, the video placeholder and, with a full set, the chest
// room.
#pragma once

#include <functional>
#include <string>

#include "kit/core/singleton.h"
#include "kit/ui/economy.h"
#include "kit/ui/hud.h"
#include "kit/ui/key_steps.h"
#include "kit/ui/screens.h"
#include "platform/fx/feedback.h"
#include "platform/ui/ui.h"

namespace kit {

class GameManagerBase;

struct Screens {};

// The game's screens, set in the scene.
struct GameScreens : Screens {
  platform::Ref<Screen_Start> startScreen;
  platform::Ref<Screen_LevelCompleted> levelCompleted;  // or one of its variants
  platform::Ref<Screen_LevelFailed> levelFailed;
  platform::Ref<Screen_LevelCompleted_ChestRoom> levelCompletedChestRoom;
  platform::Ref<Screen_ChestRoom> chestRoom;
  platform::Ref<Screen_RewardLoading> rewardLoading;
  platform::Ref<Screen_RewardWon> rewardWon;
  platform::Ref<Screen_Debug_Rewarded> debugRewarded;  // the rewarded-video placeholder
  platform::Ref<Screen_HUD> screen_hud;

  static void describe(platform::Fields<GameScreens>& f);
};

class UIManagerBase : public Singleton<UIManagerBase> {
 public:
  // The registered type name of a screen to force for the run (the program's --screen); empty:
  // the scene's own setting. A name that no screen of the scene has is warned about and ignored.
  static inline std::string forcedScreenType;

  const GameScreens& Screens() const { return screens; }
  int LevelCurrencyWon() const { return levelCurrencyWon_; }
  int MaxKeyCount() const { return maxKeyCount_; }

  // Called by the game manager.
  // Prepares a new attempt: keys back to 0 once they reached MaxKeyCount, the start screen
  // (or the forced debug screen), the fade in.
  virtual void InitUI();
  virtual void GameManager_NotifyLevelFailed();
  // Records the level's coins and starts the HUD's end-score show.
  virtual void GameManager_DisplayEndLevelScore(int scoreBeforeMultiplier, int scoreAfterMultiplier,
                                                float multiplier);
  virtual void UpdateScore(int score);
  // Adds coins to the save record and refreshes the HUD's counter.
  void CollectCoin(int value);

  // Called by the screens.
  void ScreenStart_NotifyTapToStart();
  void ScreenStart_NotifyOutroEnd();
  void ScreenLevelCompleted_NotifyClickContinue();
  void ScreenLevelCompleted_NotifyOutroEnd();
  void ScreenLevelFailed_NotifyTryAgain();
  void ScreenRewardLoading_NotifyLoadindEnd();
  void ScreenRewardLoading_NotifyClickPub();
  void ScreenRewardLoading_NotifyClickSkip();
  void ScreenRewardLoading_NotifyClickNext();
  void ScreenRewardWon_NotifyClickGetIt();
  void ScreenRewardWon_NotifyClickLoseIt();
  void ScreenRewardWon_NotifyClickClaim();
  void ScreenDebugRewarded_NotifyFinishVideo();
  void ScreenLevelCompletedChestRoom_NotifyOutroEnd();
  void ScreenChestRoom_NotifyClickPub();
  void ScreenChestRoom_NotifyClickSkip();
  void ScreenChestRoom_NotifyClickNext();
  void ScreenHUD_DisplayLevelCompleteScreen();

  // Whether a restart is waiting for the fade out.
  bool IsRestartPending() const { return restartPending_; }
  // The restart's wait: the duration of the fade-out's first feedback (0 without one).
  float RestartDelay() const;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("screens", &T::screens)
        .add("mmFadeIn", &T::mmFadeIn)
        .add("mmFadeOut", &T::mmFadeOut)
        .add("faderRound", &T::faderRound)
        .add("d_forceScreen", &T::d_forceScreen)
        .add("screenToDebug", &T::screenToDebug);
  }

 protected:
  void onStart() override;

  virtual void HideAllScreens();
  virtual void DisplayScreen(Screen* screen);
  virtual void GameFadeIn() {}
  virtual void GameFadeOut() {}

  GameScreens screens;
  platform::Ref<platform::FeedbackSet> mmFadeIn;   // its first feedback is the fade in
  platform::Ref<platform::FeedbackSet> mmFadeOut;  // its first feedback is the fade out
  platform::Ref<platform::CanvasGroup> faderRound;  // the circular fader's layer
  bool d_forceScreen = false;                      // show screenToDebug instead of the start
  platform::Ref<Screen> screenToDebug;
  platform::Ref<Screen> nextScreenAfterPub;  // where the rewarded-video detour returns
  GameManagerBase* gameManager = nullptr;

 private:
  // The fade out, then `then` after its duration of game time.
  void DelayedRestart(std::function<void()> then);
  template <class S>
  void RewardedVideoDetour(S* screen);
  GameManagerBase* Game() const;
  // The first screen of a load: the forced test screen or the start screen.
  Screen* FirstScreen();
  // Finds the screen of forcedScreenType in the scene, once.
  void ApplyForcedScreenType();
  // Keys of a full set back to 0; with the key-step screen forced, the key of the level it
  // celebrates added (once per load).
  void PrepareKeys();

  bool forcedTypeApplied_ = false;
  bool keyAwarded_ = false;

  int levelCurrencyWon_ = 0;
  int maxKeyCount_ = 4;
  bool restartPending_ = false;
};

}  // namespace kit
