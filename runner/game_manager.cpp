// Slip Away. The runner's game manager.
#include "runner/game_manager.h"

#include <cmath>
#include <string>

#include "kit/core/level_manager_base.h"
#include "kit/core/save_manager.h"
#include "kit/effects/cues/sound_cues.h"
#include "platform/analytics/analytics.h"
#include "platform/core/numbers.h"
#include "platform/input/input.h"
#include "runner/ui_manager.h"

namespace runner {

// Keeps the run's score and, when the level manager raises OnLevelComplete, turns it into currency
// in the current save and then into the end display. onStart finds the UI manager and subscribes,
// and onDestroy undoes the subscription only if one was made. The debug keys go through the level
// manager's own notifications, so they take the same path as a real ending.
void GameManager::onCreate() {
  GameManagerBase::onCreate();
  instance_ = this;
}

void GameManager::onStart() {
  GameManagerBase::onStart();
  uiManager = UIManager::Instance();
  if (auto* level = kit::LevelManagerBase::Instance()) {
    level->OnLevelComplete.subscribe(this, &GameManager::LevelManager_OnLevelComplete);
    // The start screen's tap is no button: it sounds as the game starts.
    OnGameStart.subscribe([] { kit::SoundCues::ButtonTap(); });
    subscribed_ = true;
  } else {
    platform::Log::error("GameManager: no level manager to hear the level's completion from");
  }
}

void GameManager::onDestroy() {
  GameManagerBase::onDestroy();
  // The level manager is looked up again because it may be gone before this object is.
  if (subscribed_)
    if (auto* level = kit::LevelManagerBase::Instance())
      level->OnLevelComplete.unsubscribe(this, &GameManager::LevelManager_OnLevelComplete);
  subscribed_ = false;
  // A newer manager that has already taken the slot in onCreate keeps it.
  if (instance_ == this) instance_ = nullptr;
}

void GameManager::onUpdate() {
  GameManagerBase::onUpdate();
  if (!IsLevelStarted()) return;
  using platform::Input;
  using platform::Key;
  auto* level = kit::LevelManagerBase::Instance();
  if (!level) return;
  if (Input::keyDown(Key::E)) level->NotifyLevelComplete();
  // Completing ends the level, so E and Y in one frame complete it.
  if (IsLevelStarted() && Input::keyDown(Key::Y)) level->NotifyLevelFailed();
}

void GameManager::AddScore(int scoreBonus) {
  score = platform::saturatingAdd(score, scoreBonus);
  if (uiManager) uiManager->UpdateScore(score);
}

void GameManager::LevelManager_OnLevelComplete() {
  DisplayEndLevelScore(static_cast<float>(currentScoreMultiplier));
}

void GameManager::DisplayEndLevelScore(float multiplier) {
  // Held at the top of the save's range: a coin total that reaches it stays there.
  const float product = multiplier * static_cast<float>(score);
  const int endScore = platform::ceilToIntSaturated(static_cast<double>(product));
  auto& coins = kit::SaveManager::currentSave.currencyCount;
  coins = platform::saturatingAdd<std::int32_t>(coins, endScore);
  delayedCall(0.5f, [this, endScore, multiplier] {
    if (uiManager) uiManager->GameManager_DisplayEndLevelScore(score, endScore, multiplier);
  });
}

void GameManager::LevelSuccess() {
  platform::Analytics::gameFinished(true, static_cast<float>(score),
                                    std::to_string(kit::SaveManager::currentSave.level));
  kit::SoundCues::Play("Win", 0.7f);
  kit::SoundCues::ResumeMusic(3.0f, 0.4f);  // softly under the completed screen
  GameManagerBase::LevelSuccess();
}

void GameManager::LevelFailed() {
  platform::Analytics::gameFinished(false, static_cast<float>(score),
                                    std::to_string(kit::SaveManager::currentSave.level));
  kit::SoundCues::Play("Fail", 0.5f);  // its squares are loud
  GameManagerBase::LevelFailed();
}

}  // namespace runner
