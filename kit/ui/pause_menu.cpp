// Slip Away. The pause menu and the settings panel.
#include "kit/ui/pause_menu.h"

#include <algorithm>

#include "kit/core/game_manager_base.h"
#include "kit/core/settings.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"

namespace kit {

namespace {
// The panel pops in on real time: the game's time stands still behind it.
void popIn(platform::SceneNode& node) {
  node.setActive(true);
  // Each opening starts again from 0.6, whatever scale an interrupted pop left behind, and the
  // tween carries the card to full size in 0.25 s, overshooting a little on the way because of the
  // OutBack ease.
  node.setLocalScale(platform::Vec3(0.6f));
  platform::Tweens::scale(node, 1.0f, 0.25f).setEase(platform::Ease::OutBack, 2.0f).setRealTime();
}
// Serves both the pause menu and the settings. An unset panel is ignored, and a panel without
// children is simply switched on or off with no pop.
void showPanel(const platform::Ref<platform::SceneNode>& panel, bool shown) {
  platform::SceneNode* node = panel.get();
  if (!node) return;
  // The last child is the card; the others (the dim) just appear.
  platform::SceneNode* card = node->childCount() > 0 ? node->child(node->childCount() - 1) : nullptr;
  // A pop still running from the last opening is stopped on hiding as well as on showing, so an
  // old scale tween cannot pull against a new one.
  if (card) platform::Tweens::killTarget(*card);
  if (!shown) return node->setActive(false);
  node->setActive(true);
  if (card) popIn(*card);
}
}  // namespace

// ---- UIPauseMenu ----------------------------------------------------------------------------

void UIPauseMenu::onEnable() {
  if (UIButton* b = BTN_pause.get()) b->OnClick.subscribe(this, &UIPauseMenu::Pause);
  if (UIButton* b = BTN_resume.get()) b->OnClick.subscribe(this, &UIPauseMenu::Resume);
}

// Mirrors onEnable pair by pair: a button subscribed there needs its line here too, or it would
// keep calling this component while it is disabled.
void UIPauseMenu::onDisable() {
  if (UIButton* b = BTN_pause.get()) b->OnClick.unsubscribe(this, &UIPauseMenu::Pause);
  if (UIButton* b = BTN_resume.get()) b->OnClick.unsubscribe(this, &UIPauseMenu::Resume);
}

void UIPauseMenu::onDestroy() {
  // The scene goes while paused (the app quits): the next scene starts with time running.
  if (paused_) platform::Time::setTimeScale(scaleBefore_);
  paused_ = false;
}

// The !paused_ test matters beyond the obvious: a second Pause would save the 0 already in force
// as scaleBefore_, and Resume would then leave the game frozen. A missing HUD or game manager also
// means no pausing.
bool UIPauseMenu::CanPause() const {
  const Screen* shownHud = hud.get();
  const GameManagerBase* game = GameManagerBase::Instance();
  return !paused_ && shownHud && shownHud->IsShown() && game && game->IsLevelStarted() &&
         game->Outcome() == LevelOutcome::Running;
}

void UIPauseMenu::Pause() {
  if (!CanPause()) return;
  paused_ = true;
  // Read before the 0 is written: with a slow motion of 0.3 running, scaleBefore_ keeps 0.3 and
  // Resume puts 0.3 back, not 1.
  scaleBefore_ = platform::Time::timeScale();
  platform::Time::setTimeScale(0);
  showPanel(panel, true);
}

void UIPauseMenu::Resume() {
  // Without this test a stray call would overwrite the time scale with a value saved by some
  // earlier pause.
  if (!paused_) return;
  paused_ = false;
  platform::Time::setTimeScale(scaleBefore_);
  showPanel(panel, false);
}

void UIPauseMenu::onUpdate() {
  using platform::Input;
  using platform::Key;
  // The settings get the keys first. HoldsThisFrame is still true in the frame they close, so the
  // Escape that closes them does not also resume the menu, whichever of the two components updates
  // first.
  if (const UISettingsPanel* settings = platform::Engine::current().findFirst<UISettingsPanel>();
      settings && settings->HoldsThisFrame())
    return;
  if (paused_) {
    // Escape toggles, Space only resumes. The else below keeps one press from resuming and pausing
    // again in the same update.
    if (Input::keyDown(Key::Escape) || Input::keyDown(Key::Space)) Resume();
  } else if (Input::keyDown(Key::Escape)) {
    Pause();
  }
}

void UIPauseMenu::onAppPause(bool paused) {
  // Back in the foreground the menu stays: the player resumes when ready.
  if (paused) Pause();
}

// ---- UISettingsPanel ------------------------------------------------------------------------

void SettingSwitch::describe(platform::Fields<SettingSwitch>& f) {
  f.add("button", &SettingSwitch::button).add("track", &SettingSwitch::track).add("knob", &SettingSwitch::knob);
}

void UISettingsPanel::onCreate() {
  // Loaded before the switches are drawn, because ShowSwitches reads Settings::current.
  Settings::Load();
  ShowSwitches();
}

void UISettingsPanel::onEnable() {
  for (const auto& open : openButtons)
    if (UIButton* b = open.get()) b->OnClick.subscribe(this, &UISettingsPanel::Open);
  if (UIButton* b = BTN_close.get()) b->OnClick.subscribe(this, &UISettingsPanel::Close);
  if (UIButton* b = sound.button.get()) b->OnClick.subscribe(this, &UISettingsPanel::ToggleSound);
  if (UIButton* b = music.button.get()) b->OnClick.subscribe(this, &UISettingsPanel::ToggleMusic);
  if (UIButton* b = vibration.button.get()) b->OnClick.subscribe(this, &UISettingsPanel::ToggleVibration);
}

void UISettingsPanel::onDisable() {
  for (const auto& open : openButtons)
    if (UIButton* b = open.get()) b->OnClick.unsubscribe(this, &UISettingsPanel::Open);
  if (UIButton* b = BTN_close.get()) b->OnClick.unsubscribe(this, &UISettingsPanel::Close);
  if (UIButton* b = sound.button.get()) b->OnClick.unsubscribe(this, &UISettingsPanel::ToggleSound);
  if (UIButton* b = music.button.get()) b->OnClick.unsubscribe(this, &UISettingsPanel::ToggleMusic);
  if (UIButton* b = vibration.button.get())
    b->OnClick.unsubscribe(this, &UISettingsPanel::ToggleVibration);
}

// The panel node's own active flag is the open state, so there is no second flag to keep in step.
// Without a panel it reads as closed.
bool UISettingsPanel::IsOpen() const {
  const platform::SceneNode* node = panel.get();
  return node && node->activeSelf();
}

void UISettingsPanel::Open() {
  if (IsOpen()) return;
  // Redrawn before the panel appears, so it opens with the values in force now.
  ShowSwitches();
  showPanel(panel, true);
}

void UISettingsPanel::Close() {
  // Asked before showPanel turns the node off. Closing a panel that is already closed records
  // nothing, so it does not hold back the frame's keys from the menu or the start screen.
  if (IsOpen()) closedInFrame_ = platform::Time::frameCount();
  showPanel(panel, false);
}

bool UISettingsPanel::HoldsThisFrame() const {
  return IsOpen() || closedInFrame_ == platform::Time::frameCount();
}

void UISettingsPanel::onUpdate() {
  // It goes with the screen or menu whose button opened it.
  const bool opener = std::any_of(openButtons.begin(), openButtons.end(), [](const auto& b) {
    return b && b->node().activeInHierarchy();
  });
  // With no open button active, or an empty list, any_of gives false and an open panel closes at
  // the next update.
  if (IsOpen() && !opener) Close();
  if (IsOpen() && (platform::Input::keyDown(platform::Key::Escape) || platform::Input::keyDown(platform::Key::Space)))
    Close();
}

void UISettingsPanel::ToggleSound() { Toggle(&PlayerSettings::sound); }
void UISettingsPanel::ToggleMusic() { Toggle(&PlayerSettings::music); }
void UISettingsPanel::ToggleVibration() { Toggle(&PlayerSettings::vibration); }

// The member pointer lets the three switches share one path. The flip is made on a copy, handed
// over whole to Settings::Set, and the switches are then redrawn from Settings::current.
void UISettingsPanel::Toggle(bool PlayerSettings::*which) {
  PlayerSettings s = Settings::current;
  s.*which = !(s.*which);
  Settings::Set(s);
  ShowSwitches();
}

void UISettingsPanel::ShowSwitches() {
  auto show = [this](const SettingSwitch& sw, bool on) {
    if (platform::UiImage* track = sw.track.get()) track->color = on ? onColor : offColor;
    if (platform::SceneNode* knob = sw.knob.get()) {
      // Only x changes, y and z are kept: with a knobTravel of 44 the knob sits at 44 when on and
      // at -44 when off.
      platform::Vec3 p = knob->localPosition();
      p.x = on ? knobTravel : -knobTravel;
      knob->setLocalPosition(p);
    }
  };
  show(sound, Settings::current.sound);
  show(music, Settings::current.music);
  show(vibration, Settings::current.vibration);
}

}  // namespace kit
