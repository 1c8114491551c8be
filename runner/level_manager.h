// Slip Away. The runner's level manager: holds the level's track (its spline) and width, and
// turns the main character's death into a level failure after a short delay.
#pragma once

#include <optional>
#include <string>

#include "kit/core/level_manager_base.h"

namespace platform {
class SplineComponent;
}

namespace runner {

class LevelManager : public kit::LevelManagerBase {
 public:
  static LevelManager* Instance() { return instance_; }

  platform::Ref<platform::SplineComponent> levelSpline;  // the track
  float delayToCallLevelFailed = 1;                       // [Units: s] death to failure
  float _splineWidth = 7.5f;                              // [Units: wu] width of the track
  std::string music;  // the level's music loop; empty: the one of its setting, told by the road

  platform::SplineComponent* LevelSpline() const { return levelSpline.get(); }
  // The music loop the level plays: `music`, else by the road's surface (town roads, park
  // gravel, harbour cobbles).
  std::string MusicClip() const;
  float SplineWidth() const { return _splineWidth; }
  // A level runs along its track: a file that names none is refused (it would complete at
  // distance 0).
  std::optional<std::string> checkLoaded() const override;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("levelSpline", &T::levelSpline)
        .add("delayToCallLevelFailed", &T::delayToCallLevelFailed)
        .add("_splineWidth", &T::_splineWidth)
        .add("music", &T::music);
  }

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

 private:
  void MainChara_OnDeath();
  platform::Ref<platform::Component> watched_;  // the main character we listen to
  static inline LevelManager* instance_ = nullptr;
};

}  // namespace runner
