// Slip Away. The screens of the between-levels economy: the chest room (nine chests opened with
// keys, three more keys for a video), the reward loading bar (a quarter per showing, a quarter
// more after its video, the reward won at 100 %), the reward won screen, and the countdown that
// stands in for a rewarded video (no video, no network). The UI manager shows them and sends the
// rewarded-video detour through them; they report back through its notifications.
//
// The bar's fraction is the one saved value these screens change. It is written to the save file
// as soon as the bar's animation has stored it, and again when the full bar sets it back to 0,
// so the bar's progress carries from one level to the next (the next level reads the file).
#pragma once

#include <vector>

#include "kit/ui/screen.h"
#include "platform/core/signal.h"
#include "platform/ui/ui.h"

namespace kit {

// One chest of the room: a closed look, the reward it held, and the tap area. A tap on a closed
// chest is raised through the shared OnCellClick; taps on an open one do nothing.
class UIChestRoomCell : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> chestGroup;   // the closed chest
  platform::Ref<platform::SceneNode> revealGroup;  // what it held, shown once open
  platform::Ref<UIButton> BTN_cell;

  static inline platform::Signal<UIChestRoomCell*> OnCellClick;  // shared by every chest

  // Opens it: the reward shows and the chest turns on its vertical axis (a damped swing of
  // 90 degrees for 1 s, game time).
  void Reveal();
  void ResetCell();  // closed again
  bool IsRevealed() const { return isRevealed_; }

  static void describe(platform::Fields<UIChestRoomCell>& f);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  void BTNCell_OnClick();
  bool isRevealed_ = false;
};

// One key icon of the room: lit while the key is there, dark once spent.
class UIChestRoomKey : public platform::Component {
 public:
  platform::Ref<platform::UiImage> disabledImg;  // the spent key
  platform::Ref<platform::UiImage> enabledImg;   // the key still there

  void EnableKey();   // lit at full alpha at once
  void DisableKey();  // the lit key fades away in 0.2 s (game time), the dark one shows at once

  static void describe(platform::Fields<UIChestRoomKey>& f);
};

// A visit starts with 3 keys and 9 closed chests; each tap on a closed chest spends a key (from
// the last key icon backwards) and opens it. The last key spent while chests remain shows the
// offer of three more keys for a video, and 2 s later (real time) the decline link; the ninth
// chest shows Next instead. Back from the video: 3 fresh keys, the opened chests stay open.
// Decline and Next lead to the reward loading screen. Nothing here changes the save record.
class Screen_ChestRoom : public Screen {
 public:
  platform::Ref<platform::SceneNode> keyGroup;
  std::vector<platform::Ref<UIChestRoomKey>> keys;  // at least 3
  platform::Ref<platform::SceneNode> grid;          // the 9 chests are below it
  platform::Ref<platform::UiText> TXT_currency;
  platform::Ref<platform::SceneNode> moreKeyGroup;  // the offer, holding BTN_moreKeys
  platform::Ref<UIButton> BTN_moreKeys;
  platform::Ref<UIButton> BTN_noThanks;  // with its text on the same node
  platform::Ref<UIButton> BTN_next;
  float delayToDisplaySkip = 2;           // [Units: s] real time, before the decline link
  platform::Ref<platform::UiImage> IMG_whiteFlash;
  float whitFlashFadeOutDuration = 0.3f;  // [Units: s] game time
  bool IsDisplayingAfterPub = false;      // shown again after the rewarded-video placeholder

  void Display() override;
  int CurrentKeyCount() const { return currentKeyCount; }
  int CellsLeft() const { return cellsLeft; }
  const std::vector<UIChestRoomCell*>& Cells() const { return cells; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("keyGroup", &T::keyGroup)
        .add("keys", &T::keys)
        .add("grid", &T::grid)
        .add("TXT_currency", &T::TXT_currency)
        .add("moreKeyGroup", &T::moreKeyGroup)
        .add("BTN_moreKeys", &T::BTN_moreKeys)
        .add("BTN_noThanks", &T::BTN_noThanks)
        .add("BTN_next", &T::BTN_next)
        .add("delayToDisplaySkip", &T::delayToDisplaySkip)
        .add("IMG_whiteFlash", &T::IMG_whiteFlash)
        .add("whitFlashFadeOutDuration", &T::whitFlashFadeOutDuration);
  }

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void ResetScreen() override;
  void ResetScreenAfterPub();

 private:
  void BTN_MoreKeys_OnClick();
  void UIChestRoomCell_OnCellClick(UIChestRoomCell* cell);
  void BTN_Nothanks_OnClick();
  void BTN_Next_OnClick();
  void RevealCell(UIChestRoomCell& cell);
  void DisplayBtnPub();
  void DisplayBtnNext();
  void BtnPub_OnDisplayEnd();
  void ResetKeyGroup();
  void StartWhiteFlashAnim();
  UIChestRoomKey* Key(int index) const;

  int currentKeyCount = 3;
  std::vector<UIChestRoomCell*> cells;
  int cellsLeft = 9;
};

// The reward bar. Each showing adds loadingPercentWonEachGame to the saved fraction (after its
// video, loadingPercentWonRewarded): the label shows the start as a whole percentage while the
// intro plays, then the bar and the label count up together (game time). Below 100 % the video
// button pops in, and the skip link 2 s (real time) after it; after the video, Next. At 100 %
// the reward won screen follows at once and the saved fraction goes back to 0.
class Screen_RewardLoading : public Screen {
 public:
  platform::Ref<platform::UiImage> IMG_loadingBar;  // filled, fill amount 0..1
  platform::Ref<platform::UiText> TXT_loadingBar;
  platform::Ref<platform::SceneNode> loadingBarGroup;  // shaken as the bar fills
  platform::Ref<UIButton> BTN_pub;
  platform::Ref<UIButton> BTN_skip;  // with its text on the same node
  platform::Ref<UIButton> BTN_next;
  platform::Ref<platform::UiText> TXT_currency;
  float loadingPercentWonEachGame = 0.25f;  // [Units: fraction] per showing
  float loadingPercentWonRewarded = 0.25f;  // [Units: fraction] after the video
  float loadingTweenDuration = 0.3f;        // [Units: s] game time
  float barShakeDuration = 0.1f;            // [Units: s] one leg of the shake
  int barShakeLoopCount = 4;                // legs of the shake; even: ends at rest
  float barGroupEndScale = 1.1f;
  float txtEndScale = 1.3f;
  float delayToDisplaySkip = 2;  // [Units: s] real time, after the video button came in
  bool d_customLoadingPercent = false;        // test switch: start from the amount below
  float d_customLoadingPercentAmount = 0.75f;  // [Units: fraction]
  bool IsDisplayingAfterPub = false;

  void Display() override;
  // Bound to the end of the intro set: the bar starts to fill.
  void NotifyIntroAnimationEnd();
  float CurrentLoadingPercent() const { return currentLoadingPercent; }
  // The label's text for a fraction: the floor of the percentage, then "%" (0.25: "25%").
  static std::string PercentText(float percent);

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("IMG_loadingBar", &T::IMG_loadingBar)
        .add("TXT_loadingBar", &T::TXT_loadingBar)
        .add("loadingBarGroup", &T::loadingBarGroup)
        .add("BTN_pub", &T::BTN_pub)
        .add("BTN_skip", &T::BTN_skip)
        .add("BTN_next", &T::BTN_next)
        .add("TXT_currency", &T::TXT_currency)
        .add("loadingPercentWonEachGame", &T::loadingPercentWonEachGame)
        .add("loadingPercentWonRewarded", &T::loadingPercentWonRewarded)
        .add("loadingTweenDuration", &T::loadingTweenDuration)
        .add("barShakeDuration", &T::barShakeDuration)
        .add("barShakeLoopCount", &T::barShakeLoopCount)
        .add("barGroupEndScale", &T::barGroupEndScale)
        .add("txtEndScale", &T::txtEndScale)
        .add("delayToDisplaySkip", &T::delayToDisplaySkip)
        .add("d_customLoadingPercent", &T::d_customLoadingPercent)
        .add("d_customLoadingPercentAmount", &T::d_customLoadingPercentAmount)
        .method("NotifyIntroAnimationEnd", &T::NotifyIntroAnimationEnd);
  }

 protected:
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;  // the label's count-up
  void ResetScreen() override;

 private:
  void PlayLoadingBarAnimation();
  // The label counts from startValue to endValue (percent) over duration (game time), one step a
  // frame from the frame it starts in; OnLoadingBarAnimationEnd the frame after the last value.
  void ChangeLoadingTextValue(float duration, float endValue, float startValue);
  void StepLoadingText();
  void OnLoadingBarAnimationEnd();
  void BtnPub_OnDisplayEnd();
  void BTN_pub_OnClick();
  void BTN_skip_OnClick();
  void BTN_next_OnClick();

  float currentLoadingPercent = 0;
  bool subscribedAfterPub_ = false;  // which buttons the enable step subscribed
  struct Counting {
    bool running = false;
    float duration = 0, endValue = 0, startValue = 0, elapsed = 0;
  } counting_;
};

// The reward won: watch a video to get it, or lose it (the link 2 s, real time, after the video
// button came in); after the video, Claim. Lose it and Claim lead to the next level. The reward
// is presentation: nothing here changes the save record.
class Screen_RewardWon : public Screen {
 public:
  platform::Ref<UIButton> BTN_getIt;
  platform::Ref<UIButton> BTN_loseIt;  // with its text on the same node
  platform::Ref<UIButton> BTN_claim;
  platform::Ref<platform::UiText> TXT_currency;
  float delayToDisplaySkip = 2;  // [Units: s] real time
  bool IsDisplayingAfterPub = false;

  void Display() override;
  void NotifyIntroAnimationEnd();  // bound to the end of the intro set

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("BTN_getIt", &T::BTN_getIt)
        .add("BTN_loseIt", &T::BTN_loseIt)
        .add("BTN_claim", &T::BTN_claim)
        .add("TXT_currency", &T::TXT_currency)
        .add("delayToDisplaySkip", &T::delayToDisplaySkip)
        .method("NotifyIntroAnimationEnd", &T::NotifyIntroAnimationEnd);
  }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  void Btn_GetIt_OnDisplayEnd();
  void BTN_getIt_OnClick();
  void BTN_loseIt_OnClick();
  void BTN_claim_OnClick();
  bool subscribedAfterPub_ = false;
};

// Stands where a rewarded video would play: a countdown of videoDuration seconds of real time
// (it runs while the game is paused) with a finish button; either ends the "video" and the UI
// manager shows the screen that asked for it again.
class Screen_Debug_Rewarded : public Screen {
 public:
  int videoDuration = 30;  // [Units: s]
  platform::Ref<UIButton> BTN_finish;
  platform::Ref<platform::UiText> TXT_timeLeft;

  float TimeLeft() const { return timeLeft; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("videoDuration", &T::videoDuration)
        .add("BTN_finish", &T::BTN_finish)
        .add("TXT_timeLeft", &T::TXT_timeLeft);
  }

 protected:
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

 private:
  void BTN_Finish_OnClick();
  void Finish();
  float timeLeft = 0;   // [Units: s]
  bool finished_ = false;  // one finish per showing
};

}  // namespace kit
