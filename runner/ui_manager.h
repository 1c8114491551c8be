// Slip Away. What the runner's managers ask of the runner's UI manager: show the score and the
// end-of-level score. The screens' UI manager implements it; the managers skip these calls when
// a scene has none.
#pragma once

#include "kit/ui/ui_manager_base.h"

namespace runner {

class UIManager : public kit::UIManagerBase {
 public:
  static UIManager* Instance() { return instance_; }

  virtual void UpdateScore(int score) = 0;
  virtual void GameManager_DisplayEndLevelScore(int score, int endScore, float multiplier) = 0;

 protected:
  void onCreate() override {
    UIManagerBase::onCreate();
    instance_ = this;
  }
  void onDestroy() override {
    UIManagerBase::onDestroy();
    if (instance_ == this) instance_ = nullptr;
  }

 private:
  static inline UIManager* instance_ = nullptr;
};

}  // namespace runner
