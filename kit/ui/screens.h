// Slip Away. The screens that frame every attempt: the start screen that waits for the first
// tap, the level-failed screen with try again, the level-completed screen with continue (plain,
// with a race rank, with stars) and the completed screen that leads into the chest room, and the
// key step record of the key-step completed screen (key_steps.h).
// The UI manager displays them; they report back through its notifications.
#pragma once

#include <string>

#include "kit/ui/screen.h"
#include "platform/fx/particles.h"
#include "platform/math/math.h"
#include "platform/tween/screen_animation.h"
#include "platform/ui/images.h"
#include "platform/ui/ui.h"

namespace kit {

// Waits for the first new press anywhere on the screen but on a button or a panel over it (the
// settings), then starts the game and
// plays its exit set, after which the HUD takes over. A finger already down when it is shown
// does not count. Nobody can tap a run without an input source (a headless run that nobody
// plays), so there the first frame counts as the tap.
class Screen_Start : public Screen {
 public:
  platform::Ref<platform::UiText> TXT_level;     // "LEVEL " and the level to play
  platform::Ref<platform::UiText> TXT_currency;  // the coin total

  void Display() override;
  bool HasAlreadyClicked() const { return hasAlreadyClicked; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("TXT_level", &T::TXT_level).add("TXT_currency", &T::TXT_currency);
  }

 protected:
  void ResetScreen() override;
  void onUpdate() override;

 private:
  void TapToStart();
  bool hasAlreadyClicked = false;  // set by the first tap, cleared at each display
};

// Try again (the button or Space), once: later presses do nothing (the restart that follows
// replaces the screen).
class Screen_LevelFailed : public Screen {
 public:
  platform::Ref<UIButton> BTN_tryAgain;

  bool HasAlreadyClickedTryAgain() const { return hasAlreadyClickedTryAgain; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("BTN_tryAgain", &T::BTN_tryAgain);
  }

 protected:
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

 private:
  void TryAgain();
  bool hasAlreadyClickedTryAgain = false;
};

// The completed level's number, its coins and the coin total (at none, how coins are won);
// continue (the button or Space), once.
class Screen_LevelCompleted : public Screen {
 public:
  void Display() override;
  bool HasClickedContinue() const { return hasClickedContinue; }
  UIButton* ContinueButton() const { return btn_continue.get(); }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("btn_continue", &T::btn_continue)
        .add("txt_level", &T::txt_level)
        .add("txt_totalCurrency", &T::txt_totalCurrency)
        .add("txt_levelCurrency", &T::txt_levelCurrency)
        .add("txt_noCoinsHint", &T::txt_noCoinsHint);
  }

 protected:
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

  platform::Ref<UIButton> btn_continue;
  platform::Ref<platform::UiText> txt_level;
  platform::Ref<platform::UiText> txt_totalCurrency;
  platform::Ref<platform::UiText> txt_levelCurrency;
  platform::Ref<platform::UiText> txt_noCoinsHint;  // shown when the level won no coins
  bool hasClickedContinue = false;

 private:
  void Continue();
};

// The level a completed screen celebrates: after a win, the one below the record's level (the
// success has already raised it); on a screen shown without a win (a test screen), the level the
// player is on. Never below 1.
int CompletedLevel();

// The English ordinal of a rank: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 101st, 111th.
std::string RankText(int rank);

// The completed screen of a race: the player's rank, its colour and cup.
class Screen_LevelCompleted_Multi : public Screen_LevelCompleted {
 public:
  platform::Ref<platform::UiText> txt_rank;
  platform::Ref<platform::UiImage> img_rank;
  platform::Rgba goldColor{1, 0.8f, 0.2f, 1}, silverColor{0.8f, 0.84f, 0.9f, 1},
      bronzeColor{0.85f, 0.55f, 0.3f, 1};
  platform::PictureRef goldCupSprite{"CupGold"}, silverCupSprite{"CupSilver"},
      bronzeCupSprite{"CupBronze"};

  // Shows the rank (nothing in this game races).
  void UIManager_NotifyCharacterArriveAtEnd(int rank);

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen_LevelCompleted::describe(f);
    f.add("txt_rank", &T::txt_rank)
        .add("img_rank", &T::img_rank)
        .add("goldColor", &T::goldColor)
        .add("goldCupSprite", &T::goldCupSprite)
        .add("silverColor", &T::silverColor)
        .add("silverCupSprite", &T::silverCupSprite)
        .add("bronzeColor", &T::bronzeColor)
        .add("bronzeCupSprite", &T::bronzeCupSprite);
  }
};

// The completed screen with a row of up to three stars revealed one after another.
class Screen_LevelCompleted_Stars : public Screen_LevelCompleted {
 public:
  platform::Ref<platform::StarReveal> starEffect;

  void Display() override;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen_LevelCompleted::describe(f);
    f.add("starEffect", &T::starEffect);
  }
};

// Level completed with the chest room open: its button leads there (no once-only guard; the
// first press hides the screen).
class Screen_LevelCompleted_ChestRoom : public Screen {
 public:
  platform::Ref<UIButton> BTN_chestRoom;
  platform::Ref<platform::UiText> TXT_currency;
  platform::Ref<platform::UiText> TXT_level;

  void Display() override;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("BTN_chestRoom", &T::BTN_chestRoom)
        .add("TXT_currency", &T::TXT_currency)
        .add("TXT_level", &T::TXT_level);
  }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  void ChestRoom();
};

// One step of a key-progress row (data only): the link to the previous step, the key picture in
// its three states (locked, next to earn, earned), the link's colours and the earned splash.
class UIKeyStep : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> IMG_link, IMG_keyDisabled, IMG_keyReady, IMG_keyValidate;
  platform::Rgba disabledColor{0.5f, 0.5f, 0.5f, 1}, enabledColor = platform::Rgba::white();
  platform::Ref<platform::ParticleSystem> FX_splash;

  static void describe(platform::Fields<UIKeyStep>& f);
};

}  // namespace kit
