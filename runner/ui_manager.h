// Slip Away. The runner's UI manager: the kit's UI manager and screen flow, with the circular
// fade that closes and opens around the runner (0.4 units above its hips) as an attempt ends
// and begins. The fader is a UiRoundFader below `faderRound`; the fade feedback sets tween its
// coverage. The runner's managers reach it through UIManager::Instance().
#pragma once

#include "kit/ui/ui_manager_base.h"
#include "platform/ui/ui.h"

namespace runner {

class UIManager : public kit::UIManagerBase {
 public:
  static UIManager* Instance() { return instance_; }

  // Where the fades are centred: 0.4 above the main character's hips (its position without a
  // model, this node's without a character).
  platform::Vec3 FadeCenter() const;

 protected:
  void onCreate() override;
  void onDestroy() override;
  void GameFadeIn() override;
  void GameFadeOut() override;
  void onLateUpdate() override;  // the fader's circle follows the runner on screen

 private:
  platform::UiRoundFader* Fader() const;
  void CenterFader();
  static inline UIManager* instance_ = nullptr;
};

}  // namespace runner
