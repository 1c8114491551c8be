// Slip Away. The kit's level manager: the level reports its outcome here, and it passes it on
// to the game manager with the matching haptic. One per level scene.
#pragma once

#include "kit/core/singleton.h"
#include "platform/core/signal.h"

namespace kit {

class LevelManagerBase : public Singleton<LevelManagerBase> {
 public:
  platform::Signal<> OnLevelComplete;  // raised first when the level reports completion

  virtual void NotifyLevelComplete();
  virtual void NotifyLevelFailed();

  template <class T>
  static void describe(platform::Fields<T>&) {}
};

}  // namespace kit
