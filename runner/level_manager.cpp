// Slip Away. The runner's level manager.
#include "runner/level_manager.h"

#include "kit/characters/character_base.h"
#include "kit/effects/cues/sound_cues.h"
#include "platform/render/components.h"
#include "runner/main_chara.h"
#include "platform/scene/scene.h"

namespace runner {

void LevelManager::onCreate() {
  LevelManagerBase::onCreate();
  instance_ = this;
}

std::optional<std::string> LevelManager::checkLoaded() const {
  if (!levelSpline) return std::string("LevelManager: levelSpline names no spline (a level needs its track)");
  return std::nullopt;
}

// Roots are tried in scene order, and the first "Track" root whose "Road" shows a known surface
// decides. A road with no ribbon, no material or another surface name lets the search go on, and
// with no scene the loop never runs, so both end at MusicTown.
std::string LevelManager::MusicClip() const {
  if (!music.empty()) return music;
  platform::Scene* scene = node().scene();
  for (std::size_t i = 0; scene && i < scene->rootCount(); ++i) {
    platform::SceneNode* road = scene->root(i)->name() == "Track" ? scene->root(i)->find("Road") : nullptr;
    auto* ribbon = road ? road->getComponent<platform::TrackRibbon>() : nullptr;
    if (!ribbon || !ribbon->sharedMaterial()) continue;
    const std::string& surface = ribbon->sharedMaterial()->name();
    if (surface == "Gravel") return "MusicPark";
    if (surface == "Cobbles") return "MusicHarbour";
  }
  return "MusicTown";
}

void LevelManager::onStart() {
  kit::SoundCues::PlayMusic(MusicClip(), 1.0f);
  // Only the character registered at this moment is watched, so it must have been set before this
  // runs.
  if (kit::CharacterBase* chara = MainChara::Current()) {
    chara->OnDeathInstance.subscribe(this, &LevelManager::MainChara_OnDeath);
    // Remembered so that unsubscribing reaches this same character, even if MainChara::Current()
    // has changed since.
    watched_ = chara;
  }
}

void LevelManager::onDestroy() {
  LevelManagerBase::onDestroy();
  if (auto* chara = static_cast<kit::CharacterBase*>(watched_.get()))
    chara->OnDeathInstance.unsubscribe(this, &LevelManager::MainChara_OnDeath);
  watched_.reset();
  // A later level manager may already have put itself here in its onCreate; its entry must survive
  // this one's end.
  if (instance_ == this) instance_ = nullptr;
}

void LevelManager::MainChara_OnDeath() {
  // One death fails the level once.
  if (auto* chara = static_cast<kit::CharacterBase*>(watched_.get()))
    chara->OnDeathInstance.unsubscribe(this, &LevelManager::MainChara_OnDeath);
  // Leaves onDestroy nothing to unsubscribe after a death.
  watched_.reset();
  delayedCall(delayToCallLevelFailed, [this] { NotifyLevelFailed(); });
}

}  // namespace runner
