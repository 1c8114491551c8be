// Slip Away. Around the run: the pause menu (the HUD's pause button, Escape, or the app leaving
// the foreground stop the game's time; resume puts it back) and the settings panel opened from
// the start screen or the pause menu (sound, music and vibration switches kept in the settings file).
// Both live beside the screens, not among them: they open over the screen that is shown.
#pragma once

#include <vector>

#include "kit/ui/screen.h"
#include "platform/ui/ui.h"

namespace kit {

struct PlayerSettings;

// The pause menu. It pauses only while a level is being played (the HUD is shown and the level
// has neither been won nor lost). Pausing keeps the time scale in force and sets it to 0;
// resuming restores it, so a slow motion that was running goes on. While paused, Escape, Space
// and the resume button resume (the keys are the settings' while they are open over the menu).
class UIPauseMenu : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> panel;  // shown while paused
  platform::Ref<UIButton> BTN_pause;         // the HUD's
  platform::Ref<UIButton> BTN_resume;
  platform::Ref<Screen> hud;                 // pausing is possible while it is shown

  bool IsPaused() const { return paused_; }
  bool CanPause() const;
  void Pause();
  void Resume();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("panel", &T::panel).add("BTN_pause", &T::BTN_pause).add("BTN_resume", &T::BTN_resume).add("hud", &T::hud);
    f.method("Pause", &T::Pause).method("Resume", &T::Resume);
  }

 protected:
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;
  void onAppPause(bool paused) override;
  void onDestroy() override;

 private:
  bool paused_ = false;
  float scaleBefore_ = 1;
};

// One on/off switch of the settings panel: a button whose track turns green and whose knob
// slides right while on.
struct SettingSwitch {
  platform::Ref<UIButton> button;
  platform::Ref<platform::UiImage> track;
  platform::Ref<platform::SceneNode> knob;

  static void describe(platform::Fields<SettingSwitch>& f);
};

// The settings panel. The game scene's load reads the settings file and applies it.
class UISettingsPanel : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> panel;  // shown while open
  std::vector<platform::Ref<UIButton>> openButtons;  // the start screen's, the pause menu's
  platform::Ref<UIButton> BTN_close;
  SettingSwitch sound, music, vibration;
  platform::Rgba onColor{0.21f, 0.76f, 0.35f, 1}, offColor{0.45f, 0.42f, 0.55f, 1};
  float knobTravel = 44;  // [Units: canvas units] the knob's offset from the track's middle

  bool IsOpen() const;
  // Open, or closed in this frame (the key or press that closed it is not the start screen's).
  bool HoldsThisFrame() const;
  void Open();
  void Close();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("panel", &T::panel)
        .add("openButtons", &T::openButtons)
        .add("BTN_close", &T::BTN_close)
        .add("sound", &T::sound)
        .add("music", &T::music)
        .add("vibration", &T::vibration)
        .add("onColor", &T::onColor)
        .add("offColor", &T::offColor)
        .add("knobTravel", &T::knobTravel);
    f.method("Open", &T::Open).method("Close", &T::Close);
  }

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

 private:
  void ToggleSound();
  void ToggleMusic();
  void ToggleVibration();
  void Toggle(bool PlayerSettings::*which);  // flips one switch, keeps the file, shows it
  void ShowSwitches();
  long closedInFrame_ = -1;
};

}  // namespace kit
