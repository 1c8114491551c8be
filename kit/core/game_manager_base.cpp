// Slip Away. The kit's game manager.
#include "kit/core/game_manager_base.h"

#include <algorithm>

#include "kit/core/save_manager.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/core/numbers.h"
#include "platform/core/time.h"
#include "platform/fx/haptics.h"
#include "platform/input/input.h"

namespace kit {

void GameManagerBase::onCreate() {
  Singleton::onCreate();
  // Bound to the overridable members, so a deriving manager's versions are the ones called.
  GameBehaviour::OnEnabling.subscribe(this, &GameManagerBase::GameBehaviour_OnEnabling);
  GameBehaviour::OnDisabling.subscribe(this, &GameManagerBase::GameBehaviour_OnDisabling);
}

void GameManagerBase::onDestroy() {
  GameBehaviour::OnEnabling.unsubscribe(this, &GameManagerBase::GameBehaviour_OnEnabling);
  GameBehaviour::OnDisabling.unsubscribe(this, &GameManagerBase::GameBehaviour_OnDisabling);
  Singleton::onDestroy();
}

void GameManagerBase::GameBehaviour_OnEnabling(GameBehaviour& entity) {
  if (std::find(gameBehaviours.begin(), gameBehaviours.end(), &entity) == gameBehaviours.end())
    gameBehaviours.push_back(&entity);
}

void GameManagerBase::GameBehaviour_OnDisabling(GameBehaviour& entity) {
  std::erase(gameBehaviours, &entity);
}

void GameManagerBase::onStart() {
  uiManagerBase = platform::Engine::current().findFirst<UIManagerBase>();
  InitGame();
}

void GameManagerBase::InitGame() {
  if (uiManagerBase) uiManagerBase->InitUI();
  else GameStart();
}

void GameManagerBase::onUpdate() {
  using platform::Input;
  using platform::Key;
  if (Input::keyDown(Key::R)) RestartGame();
  if (Input::keyDown(Key::T)) {
    isPaused = !isPaused;
    platform::Time::setTimeScale(isPaused ? 0.0f : 1.0f);
  }
}

void GameManagerBase::RestartGame() {
  platform::Engine::current().scenes().load(gameScene.name, platform::LoadMode::Single);
}

void GameManagerBase::onAppPause(bool) {
  // Both going to the background and coming back write, once the scene has settled.
  if (platform::Time::timeSinceSceneLoad() > 1.0f) SaveManager::SaveGame();
}

void GameManagerBase::onAppQuit() { SaveManager::SaveGame(); }

// Walks the behaviours registered when the broadcast begins; one that leaves the registry
// during the walk (a hook disabled it) is still notified, and one that was destroyed is skipped.
template <class F>
void GameManagerBase::broadcast(F notify) {
  std::vector<platform::Ref<GameBehaviour>> snapshot(gameBehaviours.begin(), gameBehaviours.end());
  for (auto& b : snapshot)
    if (GameBehaviour* behaviour = b.get()) notify(*behaviour);
}

void GameManagerBase::GameStart() {
  broadcast([](GameBehaviour& b) { b.NotifyGameStart(); });
  LevelStart();
  OnGameStart.raise();
}

void GameManagerBase::LevelStart() {
  isLevelStarted_ = true;
  outcome_ = LevelOutcome::Running;
  broadcast([](GameBehaviour& b) { b.NotifyLevelStart(); });
}

void GameManagerBase::GameEnd() {
  broadcast([](GameBehaviour& b) { b.NotifyGameEnd(); });
  OnGameEnd.raise();
}

void GameManagerBase::LevelFailed() {
  if (uiManagerBase) uiManagerBase->GameManager_NotifyLevelFailed();
  isLevelStarted_ = false;
  outcome_ = LevelOutcome::Failed;
  broadcast([](GameBehaviour& b) { b.NotifyLevelEnd(); });
}

void GameManagerBase::LevelSuccess() {
  isLevelStarted_ = false;
  outcome_ = LevelOutcome::Completed;
  broadcast([](GameBehaviour& b) { b.NotifyLevelEnd(); });
  // The last level there can be is played again and again rather than wrapping to a negative one.
  SaveManager::currentSave.level = platform::saturatingAdd(SaveManager::currentSave.level, std::int32_t{1});
  SaveManager::SaveGame();
  GameEnd();
}

void GameManagerBase::UIManager_NotifyClickStartGame() {
  GameStart();
  platform::Haptics::play(platform::HapticType::LightImpact);
}

void GameManagerBase::UIManager_NotifyClickNextLevel() { RestartGame(); }
void GameManagerBase::LevelManager_NotifyLevelFailed() {
  // A level that has ended stays as it ended: a death after the finish (an officer still
  // leaping, a fall) must not put the failed screen over a completed level whose success is
  // already saved, whose try again would load the next level.
  if (!isLevelStarted_) return;
  LevelFailed();
}
void GameManagerBase::LevelManager_NotifyLevelComplete() { LevelSuccess(); }

}  // namespace kit
