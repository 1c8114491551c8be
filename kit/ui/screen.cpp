// Slip Away. Screens and buttons.
#include "kit/ui/screen.h"

#include <algorithm>

#include "kit/ui/ui_manager_base.h"
#include "platform/fx/haptics.h"
#include "platform/scene/scene_node.h"

namespace kit {
namespace {
// Keeps a process-wide list of live screens, gives them showing, hiding and real-time waits, and
// animates buttons. A screen enters the list in onCreate and leaves it in onDestroy, which lets
// the UI manager hide the listed screens before it displays the next. Buttons shrink on pointer
// down; on pointer up they spring back and raise OnClick, from which the screens' handlers run.
std::vector<Screen*>& screenList() {
  static std::vector<Screen*> screens;
  return screens;
}
}  // namespace

const std::vector<Screen*>& Screen::list() { return screenList(); }

void Screen::onCreate() {
  auto& screens = screenList();
  // The search keeps the list free of duplicates, so HideAllScreens calls Hide once per screen.
  if (std::find(screens.begin(), screens.end(), this) == screens.end()) screens.push_back(this);
}

void Screen::onStart() { uiManager = UIManagerBase::Instance(); }

void Screen::onDestroy() { std::erase(screenList(), this); }

void Screen::Display() {
  node().setActive(true);
  // A set that does not start by itself on activation starts here, once every rect below the
  // screen has been placed against its anchors.
  if (platform::ScreenAnimation* animation = uiAnimation.get(); animation && !animation->playIntroOnEnable)
    animation->playIntro();
}
void Screen::Hide() { node().setActive(false); }
bool Screen::IsShown() const { return node().activeInHierarchy(); }

void Screen::WaitToExecute(float delay, std::function<void()> callback) {
  delayedCallRealtime(delay, std::move(callback));
}

void Screen::RunRoutine(const UIUtils::Routine& routine) {
  routine([this](float seconds, std::function<void()> next) {
    delayedCallRealtime(seconds, std::move(next));
  });
}

UIManagerBase* Screen::UiManager() const {
  return uiManager ? uiManager : UIManagerBase::Instance();
}

// ---- UIButton -------------------------------------------------------------------------------

void UIButton::onStart() {
  platform::SceneNode* parent = node().parent();
  // A root button has no parent, so with scaleParent set it still scales itself.
  transformToScale.reset(scaleParent && parent ? parent : &node());
}

platform::SceneNode* UIButton::TransformToScale() const {
  // The reference is empty until onStart has run, so the same choice is made again below for an
  // earlier press.
  if (platform::SceneNode* n = transformToScale.get()) return n;
  platform::SceneNode* parent = node().parent();
  return scaleParent && parent ? parent : &node();
}

void UIButton::onPointerDown(const platform::PointerEvent& event) {
  UiEventTrigger::onPointerDown(event);
  // The handle is kept for onPointerUp to kill: a tap of 0.04 s leaves 0.06 s of shrinking that
  // would pull against the spring back.
  pressTween_ = platform::Tweens::scale(*TransformToScale(), PRESSED_SCALE, PRESSED_SCALE_DURATION)
                    .setEase(platform::Ease::OutCubic)
                    .setRealTime();
  platform::Haptics::play(platform::HapticType::LightImpact);
}

void UIButton::onPointerUp(const platform::PointerEvent& event) {
  UiEventTrigger::onPointerUp(event);
  // A quick tap releases before the shrink is over: the spring back alone drives the scale.
  pressTween_.kill();
  platform::Tweens::scale(*TransformToScale(), 1.0f, PRESSED_SCALE_DURATION).setRealTime();
  OnClick.raise();
  platform::Haptics::play(platform::HapticType::LightImpact);
}

}  // namespace kit
