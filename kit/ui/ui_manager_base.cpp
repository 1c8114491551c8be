// Slip Away. The kit's UI manager and the screen flow.
#include "kit/ui/ui_manager_base.h"

#include <algorithm>
#include <typeindex>

#include "kit/core/game_manager_base.h"
#include "kit/core/save_manager.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_node.h"

namespace kit {

// Runs the screen flow: at start it settles the key count and picks the first screen, and
// afterwards notifications from the screens and the game manager turn into the next screen, a
// change of the save record or a request to the game manager. Screen changes go through
// DisplayScreen, which hides the listed screens before showing one. Continue and try again wait
// for the fade out through DelayedRestart, while the reward screens ask for the next level at
// once. The video placeholder returns to the screen stored in nextScreenAfterPub.
void GameScreens::describe(platform::Fields<GameScreens>& f) {
  f.add("startScreen", &GameScreens::startScreen)
      .add("levelCompleted", &GameScreens::levelCompleted)
      .add("levelFailed", &GameScreens::levelFailed)
      .add("levelCompletedChestRoom", &GameScreens::levelCompletedChestRoom)
      .add("chestRoom", &GameScreens::chestRoom)
      .add("rewardLoading", &GameScreens::rewardLoading)
      .add("rewardWon", &GameScreens::rewardWon)
      .add("debugRewarded", &GameScreens::debugRewarded)
      .add("screen_hud", &GameScreens::screen_hud);
}

GameManagerBase* UIManagerBase::Game() const {
  return gameManager ? gameManager : GameManagerBase::Instance();
}

void UIManagerBase::onStart() {
  gameManager = GameManagerBase::Instance();
  PrepareKeys();
  DisplayScreen(FirstScreen());
}

void UIManagerBase::ApplyForcedScreenType() {
  if (forcedTypeApplied_ || forcedScreenType.empty()) return;
  // Set before the search, so a name that matches nothing is searched for and warned about once,
  // although both PrepareKeys and FirstScreen call this.
  forcedTypeApplied_ = true;
  const platform::ComponentRegistry& registry = platform::Engine::current().registry();
  platform::Scene* scene = node().scene();
  for (std::size_t r = 0; scene && r < scene->rootCount(); ++r) {
    for (Screen* s : scene->root(r)->getComponentsInChildren<Screen>(true)) {
      // typeid of the dereferenced pointer gives the screen's most derived type, so the name must
      // match exactly: the name of a base screen type does not select a variant derived from it.
      const platform::ComponentType* type = registry.find(std::type_index(typeid(*s)));
      if (!type || type->name != forcedScreenType) continue;
      d_forceScreen = true;
      screenToDebug.reset(s);
      return;
    }
  }
  platform::Log::warning("UIManager: the scene has no screen of type " + forcedScreenType +
                         " to show; showing the start screen");
}

Screen* UIManagerBase::FirstScreen() {
  ApplyForcedScreenType();
  return d_forceScreen ? screenToDebug.get() : screens.startScreen.get();
}

void UIManagerBase::PrepareKeys() {
  ApplyForcedScreenType();
  // onStart and InitUI both come through here. With 3 keys saved and the key-step screen forced,
  // the first pass raises them to 4, a full set; without this return the second pass would turn 4
  // into 0 and then into 1.
  if (keyAwarded_) return;  // this load's count stands
  GameData& save = SaveManager::currentSave;
  // Comes before the award, so a saved 4 ends as 1 with the key-step screen forced, not as 5.
  if (save.keyCount >= maxKeyCount_) save.keyCount = 0;
  if (d_forceScreen && dynamic_cast<Screen_LevelCompleted_old*>(screenToDebug.get())) {
    ++save.keyCount;
    keyAwarded_ = true;
  }
}

void UIManagerBase::HideAllScreens() {
  // Over a copy: a screen's hide may end another screen's life.
  const std::vector<Screen*> all = Screen::list();
  // The copy may hold pointers to screens destroyed during the loop, so each is looked up in the
  // live list, which onDestroy keeps current, before it is used.
  for (Screen* s : all)
    if (std::find(Screen::list().begin(), Screen::list().end(), s) != Screen::list().end()) s->Hide();
}

void UIManagerBase::DisplayScreen(Screen* screen) {
  HideAllScreens();
  if (screen) screen->Display();
}

void UIManagerBase::InitUI() {
  PrepareKeys();
  // The forced debug screen wins over the start screen whichever start step runs last.
  DisplayScreen(FirstScreen());
  GameFadeIn();
}

float UIManagerBase::RestartDelay() const {
  const platform::FeedbackSet* out = mmFadeOut.get();
  return out && out->feedbackCount() > 0 ? out->feedback(0).duration : 0.0f;
}

void UIManagerBase::DelayedRestart(std::function<void()> then) {
  GameFadeOut();
  restartPending_ = true;
  delayedCall(RestartDelay(), [this, then = std::move(then)] {
    // Cleared before the request, so code run by `then` sees no restart pending.
    restartPending_ = false;
    then();
  });
}

// A template because IsDisplayingAfterPub is set through the concrete screen type, not through
// Screen. The return screen stored here is what ScreenDebugRewarded_NotifyFinishVideo reads.
template <class S>
void UIManagerBase::RewardedVideoDetour(S* screen) {
  DisplayScreen(screens.debugRewarded.get());
  nextScreenAfterPub.reset(screen);
  if (screen) screen->IsDisplayingAfterPub = true;
}

// ---- Called by the game manager -------------------------------------------------------------

void UIManagerBase::GameManager_NotifyLevelFailed() { DisplayScreen(screens.levelFailed.get()); }

void UIManagerBase::GameManager_DisplayEndLevelScore(int scoreBeforeMultiplier,
                                                     int scoreAfterMultiplier, float multiplier) {
  // Kept even without a HUD, because the completed screen reads it later through LevelCurrencyWon.
  levelCurrencyWon_ = scoreAfterMultiplier;
  if (Screen_HUD* hud = screens.screen_hud.get())
    hud->DisplayEndLevelScore(scoreBeforeMultiplier, scoreAfterMultiplier, multiplier);
}

void UIManagerBase::UpdateScore(int score) {
  if (Screen_HUD* hud = screens.screen_hud.get()) hud->UpdateScoreText(score);
}

void UIManagerBase::CollectCoin(int value) {
  // Raised before the HUD call, which passes no amount. Only the record in memory changes here;
  // this method does not save it.
  SaveManager::currentSave.currencyCount += value;
  if (Screen_HUD* hud = screens.screen_hud.get()) hud->UpdateCurrencyText();
}

// ---- Called by the screens ------------------------------------------------------------------

void UIManagerBase::ScreenStart_NotifyTapToStart() {
  if (GameManagerBase* gm = GameManagerBase::Instance()) gm->UIManager_NotifyClickStartGame();
}

void UIManagerBase::ScreenStart_NotifyOutroEnd() { DisplayScreen(screens.screen_hud.get()); }

void UIManagerBase::ScreenLevelFailed_NotifyTryAgain() {
  DelayedRestart([this] {
    if (GameManagerBase* gm = Game()) gm->RestartGame();
  });
}

void UIManagerBase::ScreenHUD_DisplayLevelCompleteScreen() {
  DisplayScreen(screens.levelCompleted.get());
}

void UIManagerBase::ScreenLevelCompleted_NotifyClickContinue() {
  DelayedRestart([this] {
    if (GameManagerBase* gm = Game()) gm->UIManager_NotifyClickNextLevel();
  });
}

void UIManagerBase::ScreenLevelCompleted_NotifyOutroEnd() {
  // With maxKeyCount_ at 4, 3 keys lead to the reward bar and 4 to the screen that opens the chest
  // room.
  if (SaveManager::currentSave.keyCount < maxKeyCount_) DisplayScreen(screens.rewardLoading.get());
  else DisplayScreen(screens.levelCompletedChestRoom.get());
}

void UIManagerBase::ScreenLevelCompletedChestRoom_NotifyOutroEnd() {
  DisplayScreen(screens.chestRoom.get());
}

void UIManagerBase::ScreenChestRoom_NotifyClickPub() { RewardedVideoDetour(screens.chestRoom.get()); }
void UIManagerBase::ScreenChestRoom_NotifyClickSkip() { DisplayScreen(screens.rewardLoading.get()); }
void UIManagerBase::ScreenChestRoom_NotifyClickNext() { DisplayScreen(screens.rewardLoading.get()); }

void UIManagerBase::ScreenRewardLoading_NotifyLoadindEnd() {
  // The reward screen's Display runs while the percentage still has its old value; the reset
  // follows it.
  DisplayScreen(screens.rewardWon.get());
  SaveManager::currentSave.currentRewardLoadingPercent = 0;
  // The full bar starts again from 0 at the next level, which reads the file.
  SaveManager::SaveGame();
}

void UIManagerBase::ScreenRewardLoading_NotifyClickPub() {
  RewardedVideoDetour(screens.rewardLoading.get());
}

void UIManagerBase::ScreenRewardLoading_NotifyClickSkip() {
  // No DelayedRestart here: the next level is asked for without waiting for the fade out.
  if (GameManagerBase* gm = Game()) gm->UIManager_NotifyClickNextLevel();
}
void UIManagerBase::ScreenRewardLoading_NotifyClickNext() {
  if (GameManagerBase* gm = Game()) gm->UIManager_NotifyClickNextLevel();
}

void UIManagerBase::ScreenRewardWon_NotifyClickGetIt() { RewardedVideoDetour(screens.rewardWon.get()); }
void UIManagerBase::ScreenRewardWon_NotifyClickLoseIt() {
  if (GameManagerBase* gm = Game()) gm->UIManager_NotifyClickNextLevel();
}
void UIManagerBase::ScreenRewardWon_NotifyClickClaim() {
  if (GameManagerBase* gm = Game()) gm->UIManager_NotifyClickNextLevel();
}

void UIManagerBase::ScreenDebugRewarded_NotifyFinishVideo() {
  // The placeholder opened on its own (a forced test screen) has no screen to return to: the
  // player goes on to the next level instead of being left with no screen at all.
  if (Screen* back = nextScreenAfterPub.get()) {
    DisplayScreen(back);
    return;
  }
  // No other screen is displayed on this path, so the placeholder has to be hidden explicitly.
  HideAllScreens();
  if (GameManagerBase* gm = Game()) gm->UIManager_NotifyClickNextLevel();
}

}  // namespace kit
