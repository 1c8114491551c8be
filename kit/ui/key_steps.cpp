// Slip Away. The key-step level-completed screen.
#include "kit/ui/key_steps.h"

#include <algorithm>
#include <string>

#include "kit/core/save_manager.h"
#include "kit/ui/screens.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/core/log.h"
#include "platform/fx/particles.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_tweens.h"

namespace kit {

using platform::Ease;
using platform::Tweens;

namespace {
// Does nothing when the step has no link or the link's node carries no image, so callers need not
// check.
void colorLink(const UIKeyStep& step, const platform::Rgba& color) {
  if (platform::SceneNode* link = step.IMG_link.get())
    if (auto* image = link->getComponent<platform::UiImage>()) image->color = color;
}
void setActive(const platform::Ref<platform::SceneNode>& node, bool active) {
  if (platform::SceneNode* n = node.get()) n->setActive(active);
}
}  // namespace

// Indices start at 0 while key counts start at 1, so the step for count k is Step(k - 1). An index
// off the track and an unset slot both give null.
UIKeyStep* Screen_LevelCompleted_old::Step(int index) const {
  if (index < 0 || index >= StepCount()) return nullptr;
  return keySteps[static_cast<std::size_t>(index)].get();
}

void Screen_LevelCompleted_old::onCreate() {
  Screen::onCreate();
  bigKeyPlaced_ = false;
}

void Screen_LevelCompleted_old::StoreBigKeyStart() {
  // Taken at the first display, once the rects below the screen have been placed against their
  // anchors (they are created with the screen, in no fixed order). Kept in the parent's space so
  // that a resized window does not throw the key off.
  if (bigKeyPlaced_) return;
  // Recorded once only, because the flight to the track later moves the key, and a second reading
  // would store the moved place. With no key set the flag stays false and the next display tries
  // again.
  if (platform::UiImage* key = bigKey.get()) {
    bigKeyStartPos = key->node().localPosition();
    bigKeyStartRot = key->node().localRotation();
    bigKeyPlaced_ = true;
  }
}

void Screen_LevelCompleted_old::onEnable() {
  if (platform::ScreenAnimation* a = Animation())
    a->introFinished.subscribe(this, &Screen_LevelCompleted_old::NotifyIntroAnimationEnd);
}

void Screen_LevelCompleted_old::onDisable() {
  if (platform::ScreenAnimation* a = Animation())
    a->introFinished.unsubscribe(this, &Screen_LevelCompleted_old::NotifyIntroAnimationEnd);
}

void Screen_LevelCompleted_old::Display() {
  Screen::Display();
  // Must come before ResetScreen, which puts the key back at the stored position and rotation.
  StoreBigKeyStart();
  ResetScreen();
  GameData& save = SaveManager::currentSave;
  // `save` is a reference, so the custom count is written into the current save record, not just
  // shown.
  if (d_customKeyCount) save.keyCount = d_customKeyCountAmount;
  ResetTitle();
  int k = save.keyCount;
  // The screen needs the key just won in the count: a count outside the track would point at a
  // step that does not exist. It is shown as the nearest step, and said.
  if (StepCount() > 0 && (k < 1 || k > StepCount())) {
    platform::Log::warning("Screen_LevelCompleted_old: a key count of " + std::to_string(k) +
                           " is outside the track of " + std::to_string(StepCount()) +
                           " steps; showing it as " + std::to_string(std::clamp(k, 1, StepCount())));
    // Only the local count is clamped; the save record keeps its value. On a track of 5 steps, 7
    // is shown as 5 and 0 as 1.
    k = std::clamp(k, 1, StepCount());
  }
  currentKeyCount = k;
  // With a count of 3 on a track of 5, the current step is index 2 and the next one index 3.
  currentKeyStep = Step(k - 1);
  nextKeyStep = k < StepCount() - 1 ? Step(k) : nullptr;
  // On a full track the big key does not fly, so it and its shine are hidden again after
  // ResetScreen switched them on.
  if (k == StepCount()) {
    if (platform::UiImage* key = bigKey.get()) key->node().setActive(false);
    if (platform::UiImage* shine = keyBGShine.get()) shine->node().setActive(false);
  }
  InitNeighboursKeysteps();
  if (platform::UiText* t = TXT_level.get()) t->setText("LEVEL " + std::to_string(CompletedLevel()));
  if (platform::UiText* t = TXT_currency.get()) t->setText(std::to_string(save.currencyCount));
  // Without an animation no introFinished signal will come, so the key steps are started from
  // here.
  if (!Animation()) NotifyIntroAnimationEnd();
}

void Screen_LevelCompleted_old::ResetScreen() {
  ResetKeySteps();
  ResetBigKey();
}

// Puts every step back to its disabled look, the base on which InitNeighboursKeysteps then marks
// the keys already won.
void Screen_LevelCompleted_old::ResetKeySteps() {
  for (const auto& ref : keySteps) {
    UIKeyStep* step = ref.get();
    if (!step) continue;
    setActive(step->IMG_keyDisabled, true);
    setActive(step->IMG_keyReady, false);
    setActive(step->IMG_keyValidate, false);
    colorLink(*step, step->disabledColor);
  }
}

void Screen_LevelCompleted_old::ResetBigKey() {
  if (platform::UiImage* key = bigKey.get()) {
    platform::SceneNode& n = key->node();
    // Running tweens are killed first, or they would go on overwriting the values restored below.
    // The scale of 1 undoes the shrink to 0.3 at the end of the flight.
    Tweens::killTarget(n);
    n.setActive(true);
    n.setLocalPosition(bigKeyStartPos);
    n.setLocalRotation(bigKeyStartRot);
    n.setLocalScale(platform::Vec3(1));
  }
  if (platform::UiImage* shine = keyBGShine.get()) {
    Tweens::killTarget(shine->node());
    shine->node().setActive(true);
    shine->node().setLocalScale(platform::Vec3(1));
  }
}

void Screen_LevelCompleted_old::ResetTitle() {
  platform::UiGraphic* parts[] = {IMG_win_bg.get(), TXT_level.get(), TXT_win.get()};
  for (platform::UiGraphic* g : parts) {
    if (!g) continue;
    // Two kills are needed because HideTitle tweens the scale on the node and the alpha on the
    // graphic itself.
    Tweens::killTarget(g->node());
    Tweens::killTarget(*g);
    g->setAlpha(1);
    g->node().setLocalScale(platform::Vec3(1));
  }
}

void Screen_LevelCompleted_old::InitNeighboursKeysteps() {
  // Marks the steps before the current one as won: a count of 3 covers indices 0 and 1, and a
  // count of 1 covers none. The current step is only made ready here; DisplayNewKeyStep validates
  // it.
  for (int i = 0; i <= currentKeyCount - 2; ++i) {
    UIKeyStep* step = Step(i);
    if (!step) continue;
    setActive(step->IMG_keyValidate, true);
    colorLink(*step, step->enabledColor);
  }
  if (currentKeyStep) setActive(currentKeyStep->IMG_keyReady, true);
}

void Screen_LevelCompleted_old::NotifyIntroAnimationEnd() {
  platform::UiImage* key = bigKey.get();
  platform::SceneNode* target = currentKeyStep ? currentKeyStep->IMG_keyReady.get() : nullptr;
  // With a full track, or with no key or no target to fly to, the flight is skipped and the new
  // step appears at once.
  if (currentKeyCount == StepCount() || !key || !target) {
    DisplayNewKeyStep();
    return;
  }
  platform::SceneNode& n = key->node();
  Tweens::move(n, target->position(), 0.5f).setEase(Ease::OutCubic);
  Tweens::rotateLocal(n, platform::Vec3(0, 0, 360), 0.2f, platform::RotateMode::LocalAxisAdd).setDelay(0.3f);
  // The spin and the shrink start at 0.3 s and last 0.2 s, so they end together with the 0.5 s
  // move. Only this tween carries the callback, so the next step runs once.
  Tweens::scale(n, 0.3f, 0.2f).setDelay(0.3f).setEase(Ease::OutCubic).onComplete([this] { DisplayNewKeyStep(); });
  if (platform::UiImage* shine = keyBGShine.get())
    Tweens::scale(shine->node(), 0.0f, 0.2f).setEase(Ease::OutCubic);
}

void Screen_LevelCompleted_old::DisplayNewKeyStep() {
  if (platform::UiImage* key = bigKey.get()) key->node().setActive(false);
  UIKeyStep* step = currentKeyStep;
  // With no current step, as on an empty track, there is nothing to reveal, but the outro must
  // still be started.
  if (!step) {
    OnEndDisplayKeySteps();
    return;
  }
  if (platform::SceneNode* validate = step->IMG_keyValidate.get()) {
    validate->setActive(true);
    if (platform::ParticleSystem* fx = step->FX_splash.get()) fx->play();
    validate->setLocalScale(platform::Vec3(0));
    // The outro waits for this 0.2 s pop to finish, while the link colour and the next step's key
    // below are handled right away.
    Tweens::scale(*validate, 1.0f, 0.2f).setEase(Ease::OutBack, 6.0f).onComplete([this] {
      OnEndDisplayKeySteps();
    });
  } else {
    OnEndDisplayKeySteps();
  }
  if (step->IMG_link.get()) colorLink(*step, step->enabledColor);
  if (UIKeyStep* next = nextKeyStep; next && next->IMG_keyReady.get()) {
    platform::SceneNode& ready = *next->IMG_keyReady.get();
    ready.setActive(true);
    ready.setLocalScale(platform::Vec3(0));
    Tweens::scale(ready, 1.0f, 0.1f).setEase(Ease::OutBack);
  }
}

void Screen_LevelCompleted_old::OnEndDisplayKeySteps() {
  const UIManagerBase* ui = UiManager();
  // Without a UI manager the maximum falls back to 4. A count of 3 then hides the title after 1 s,
  // while a count of 4 leaves it up.
  const int maxKeys = ui ? ui->MaxKeyCount() : 4;
  if (platform::ScreenAnimation* a = Animation()) a->playExit([this] { OnEndOutroAnimation(); });
  if (currentKeyCount < maxKeys) HideTitle(1.0f);
  // Stands in for the exit animation's callback when there is no animation, so the UI manager is
  // still told that the screen has ended.
  if (!Animation()) OnEndOutroAnimation();
}

void Screen_LevelCompleted_old::HideTitle(float delay) {
  platform::UiGraphic* parts[] = {IMG_win_bg.get(), TXT_level.get(), TXT_win.get()};
  for (platform::UiGraphic* g : parts) {
    if (!g) continue;
    // Fade and shrink share the same delay and length: with a delay of 1 s the title is gone at
    // 1.3 s. ResetTitle restores both at the next display.
    platform::UiTweens::alpha(*g, 0.0f, 0.3f).setDelay(delay).setEase(Ease::InBack);
    Tweens::scale(g->node(), 0.2f, 0.3f).setDelay(delay).setEase(Ease::InBack);
  }
}

void Screen_LevelCompleted_old::OnEndOutroAnimation() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenLevelCompleted_NotifyOutroEnd();
}

}  // namespace kit
