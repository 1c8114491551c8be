// Slip Away. Screens and buttons: every full-screen panel of the game is a Screen, shown by
// activating its node and hidden by deactivating it, and listed once in Screen::list() so the UI
// manager can hide them all before showing the next; UIButton is the press-and-release button.
#pragma once

#include <functional>
#include <vector>

#include "kit/ui/ui_utils.h"
#include "platform/core/signal.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/tween/screen_animation.h"
#include "platform/tween/tween.h"
#include "platform/ui/events.h"

namespace kit {

class UIManagerBase;

class IScreen {
 public:
  virtual ~IScreen() = default;
  virtual void Display() = 0;
  virtual void Hide() = 0;
};

// A screen is visible exactly while its node is active. It joins the list when first created
// (at scene load for a screen that starts active, at its first display otherwise) and leaves it
// when destroyed; the list itself lasts for the whole process and owns nothing.
class Screen : public platform::Component, public IScreen {
 public:
  // Every screen created and not yet destroyed, in order of creation.
  static const std::vector<Screen*>& list();

  // Activates the node (its components' enabled steps run) and plays the intro set unless the
  // set plays by itself on activation.
  void Display() override;
  void Hide() override;     // deactivates it
  bool IsShown() const;
  platform::ScreenAnimation* Animation() const { return uiAnimation.get(); }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("uiAnimation", &T::uiAnimation);
  }

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;
  // Puts the screen back into its first look; each screen decides when it calls it.
  virtual void ResetScreen() {}
  // Runs `callback` once after `delay` seconds of real time; dropped when the screen is hidden
  // or destroyed first.
  void WaitToExecute(float delay, std::function<void()> callback);
  // Runs a UI routine (UIUtils) on this screen's real-time waits.
  void RunRoutine(const UIUtils::Routine& routine);
  // The UI manager taken at start (or the registered one, before the start step has run).
  UIManagerBase* UiManager() const;

  platform::Ref<platform::ScreenAnimation> uiAnimation;  // the intro and exit sets
  UIManagerBase* uiManager = nullptr;
};

// Shrinks while pressed, springs back on release, a light haptic on both, and OnClick on every
// release, wherever the finger is lifted (the UI delivers the release to the pressed object).
// The scale tweens run in real time, so buttons answer while the game is paused.
class UIButton : public platform::UiEventTrigger {
 public:
  static constexpr float PRESSED_SCALE = 0.85f;
  static constexpr float PRESSED_SCALE_DURATION = 0.1f;  // [Units: s] each way

  bool scaleParent = false;  // the press scales the parent node instead of the button's
  platform::Signal<> OnClick;

  void onPointerDown(const platform::PointerEvent& event) override;
  void onPointerUp(const platform::PointerEvent& event) override;
  platform::SceneNode* TransformToScale() const;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("scaleParent", &T::scaleParent);
  }

 protected:
  void onStart() override;

 private:
  platform::Ref<platform::SceneNode> transformToScale;
  platform::Tween pressTween_;
};

}  // namespace kit
