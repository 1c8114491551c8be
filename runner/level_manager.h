// Slip Away. The runner's level manager: holds the level's track (its spline) and width, and
// turns the main character's death into a level failure after a short delay.
#pragma once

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

  platform::SplineComponent* LevelSpline() const { return levelSpline.get(); }
  float SplineWidth() const { return _splineWidth; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("levelSpline", &T::levelSpline)
        .add("delayToCallLevelFailed", &T::delayToCallLevelFailed)
        .add("_splineWidth", &T::_splineWidth);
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
