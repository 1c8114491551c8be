// Slip Away. The runner's UI manager.
#include "runner/ui_manager.h"

#include "kit/characters/character_base.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "platform/render/components.h"
#include "platform/scene/scene_node.h"
#include "runner/main_chara.h"

namespace runner {

void UIManager::onCreate() {
  UIManagerBase::onCreate();
  instance_ = this;
}

void UIManager::onDestroy() {
  UIManagerBase::onDestroy();
  if (instance_ == this) instance_ = nullptr;
}

// Tries the model's hips first, then the character's own node, raising either by 0.4: hips at (2,
// 1, 30) give (2, 1.4, 30). With no character registered, this manager's own position is returned
// unraised.
platform::Vec3 UIManager::FadeCenter() const {
  constexpr float kAboveHips = 0.4f;
  const kit::CharacterBase* chara = MainChara::Current();
  if (!chara) return node().position();
  const kit::CharacterBody* body = chara->Body();
  const kit::CharacterModel* model = body ? body->Model() : nullptr;
  const platform::SceneNode* hips = model ? model->Hips() : nullptr;
  const platform::Vec3 base = hips ? hips->position() : chara->node().position();
  return base + platform::Vec3(0, kAboveHips, 0);
}

platform::UiRoundFader* UIManager::Fader() const {
  platform::CanvasGroup* group = faderRound.get();
  return group ? group->node().getComponentInChildren<platform::UiRoundFader>(true) : nullptr;
}

void UIManager::CenterFader() {
  platform::UiRoundFader* fader = Fader();
  const platform::Camera* camera = platform::Camera::main();
  if (!fader || !camera) return;
  const platform::Vec3 p = camera->worldToScreenPoint(FadeCenter());
  // A point without positive depth has no usable place on screen, so the fader keeps its last
  // centre.
  if (p.z > 0) fader->setCenter(platform::Vec2(p));
}

void UIManager::onLateUpdate() {
  // While the fader covers anything, its centre is worked out again each frame, as the character
  // and camera may move during a fade; at zero coverage the projection is skipped.
  if (const platform::UiRoundFader* fader = Fader(); fader && fader->coverage > 0) CenterFader();
}

void UIManager::GameFadeIn() {
  // The group must be opaque for the round fader to show; GameFadeOut leaves this alpha as it
  // finds it.
  if (platform::CanvasGroup* fader = faderRound.get()) fader->alpha = 1;
  CenterFader();
  platform::FeedbackSet* fade = mmFadeIn.get();
  // Only the set's first feedback is played, hence the count check before index 0.
  if (fade && fade->feedbackCount() > 0) fade->playFeedback(0, FadeCenter(), 1);
}

void UIManager::GameFadeOut() {
  CenterFader();
  platform::FeedbackSet* fade = mmFadeOut.get();
  if (fade && fade->feedbackCount() > 0) fade->playFeedback(0, FadeCenter(), 1);
}

}  // namespace runner
