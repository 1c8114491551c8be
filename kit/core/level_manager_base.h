// Slip Away. The kit's level manager: the level reports its outcome here, and it passes it on
// to the game manager with the matching haptic. One per level scene.
#pragma once

#include "kit/core/singleton.h"
#include "platform/core/signal.h"

namespace kit {

class LevelManagerBase : public Singleton<LevelManagerBase> {
 public:
  platform::Signal<> OnLevelComplete;  // raised first when the level reports completion

  // A level ends once: the first outcome stands, and a later one is ignored (a runner caught
  // on its finish slide has lost, and the completion due after the slide does not undo it).
  virtual void NotifyLevelComplete();
  virtual void NotifyLevelFailed();
  bool HasReportedOutcome() const { return reported_; }

  template <class T>
  static void describe(platform::Fields<T>&) {}

 private:
  bool reported_ = false;
};

}  // namespace kit
