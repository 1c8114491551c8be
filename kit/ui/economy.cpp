// Slip Away. The chest room, the reward loading bar, the reward won screen and the rewarded-video
// placeholder.
#include "kit/ui/economy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/core/save_manager.h"
#include "kit/ui/ui_manager_base.h"
#include "kit/ui/ui_utils.h"
#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_tweens.h"

namespace kit {

using platform::Ease;
using platform::Tweens;

namespace {
// A reference left unset is skipped, so a screen that lacks one of its labels still runs the rest
// of its steps.
void setText(const platform::Ref<platform::UiText>& text, std::string value) {
  if (platform::UiText* t = text.get()) t->setText(std::move(value));
}
// Switches a scene node itself, or, for a component, the whole node that carries it, so hiding a
// button also hides whatever sits on the same node. An unset reference is skipped.
template <class C>
void setActive(const platform::Ref<C>& ref, bool active) {
  if (C* c = ref.get()) {
    // The choice is made at compile time, so only the branch that fits C has to compile.
    if constexpr (std::is_same_v<C, platform::SceneNode>) c->setActive(active);
    else c->node().setActive(active);
  }
}
}  // namespace

// ---- UIChestRoomCell ------------------------------------------------------------------------

void UIChestRoomCell::describe(platform::Fields<UIChestRoomCell>& f) {
  f.add("chestGroup", &UIChestRoomCell::chestGroup)
      .add("revealGroup", &UIChestRoomCell::revealGroup)
      .add("BTN_cell", &UIChestRoomCell::BTN_cell);
}

void UIChestRoomCell::onEnable() {
  if (UIButton* b = BTN_cell.get()) b->OnClick.subscribe(this, &UIChestRoomCell::BTNCell_OnClick);
}
void UIChestRoomCell::onDisable() {
  if (UIButton* b = BTN_cell.get()) b->OnClick.unsubscribe(this, &UIChestRoomCell::BTNCell_OnClick);
}

// The chest does not open itself. It only reports the tap, because the screen holds the key count
// and may have to ignore it; the screen answers by calling Reveal.
void UIChestRoomCell::BTNCell_OnClick() {
  if (isRevealed_) return;
  OnCellClick.raise(this);
}

void UIChestRoomCell::Reveal() {
  // From here on BTNCell_OnClick drops further taps. Reveal itself does not test the flag or touch
  // any count, so the screen goes through RevealCell, which keeps keys and chests in step.
  isRevealed_ = true;
  setActive(chestGroup, false);
  setActive(revealGroup, true);
  Tweens::punchRotation(node(), platform::Vec3(0, 90, 0), 1.0f, 10, 1.0f);
}

void UIChestRoomCell::ResetCell() {
  isRevealed_ = false;
  setActive(chestGroup, true);
  setActive(revealGroup, false);
}

// ---- UIChestRoomKey -------------------------------------------------------------------------

void UIChestRoomKey::describe(platform::Fields<UIChestRoomKey>& f) {
  f.add("disabledImg", &UIChestRoomKey::disabledImg).add("enabledImg", &UIChestRoomKey::enabledImg);
}

void UIChestRoomKey::EnableKey() {
  if (platform::UiImage* lit = enabledImg.get()) {
    Tweens::killTarget(*lit);  // a fade still running would put it out again
    // A finished fade leaves the node switched off and the alpha at 0, so both have to be put
    // back.
    lit->node().setActive(true);
    lit->setAlpha(1);
  }
  setActive(disabledImg, false);
}

void UIChestRoomKey::DisableKey() {
  if (platform::UiImage* lit = enabledImg.get()) {
    // The callback runs 0.2 s later, so it asks the reference for the image again instead of
    // keeping the pointer. Switching the node off only on completion lets the fade be seen.
    platform::UiTweens::alpha(*lit, 0.0f, 0.2f).setEase(Ease::OutCubic).onComplete([this] {
      if (platform::UiImage* img = enabledImg.get()) img->node().setActive(false);
    });
  }
  setActive(disabledImg, true);
}

// ---- Screen_ChestRoom -----------------------------------------------------------------------

void Screen_ChestRoom::onCreate() {
  Screen::onCreate();
  // The chests are gathered once, here, as plain pointers that ResetScreen uses without a null
  // test, so they must live as long as the screen does.
  cells.clear();
  if (platform::SceneNode* g = grid.get()) cells = g->getComponentsInChildren<UIChestRoomCell>(false);
}

void Screen_ChestRoom::onEnable() {
  if (UIButton* b = BTN_moreKeys.get()) b->OnClick.subscribe(this, &Screen_ChestRoom::BTN_MoreKeys_OnClick);
  // The signal is static, so one subscription covers every chest and the argument tells which was
  // tapped. It also outlives this screen, which is why onDisable has to undo it.
  UIChestRoomCell::OnCellClick.subscribe(this, &Screen_ChestRoom::UIChestRoomCell_OnCellClick);
  if (UIButton* b = BTN_noThanks.get()) b->OnClick.subscribe(this, &Screen_ChestRoom::BTN_Nothanks_OnClick);
  if (UIButton* b = BTN_next.get()) b->OnClick.subscribe(this, &Screen_ChestRoom::BTN_Next_OnClick);
}

void Screen_ChestRoom::onDisable() {
  if (UIButton* b = BTN_moreKeys.get()) b->OnClick.unsubscribe(this, &Screen_ChestRoom::BTN_MoreKeys_OnClick);
  UIChestRoomCell::OnCellClick.unsubscribe(this, &Screen_ChestRoom::UIChestRoomCell_OnCellClick);
  if (UIButton* b = BTN_noThanks.get()) b->OnClick.unsubscribe(this, &Screen_ChestRoom::BTN_Nothanks_OnClick);
  if (UIButton* b = BTN_next.get()) b->OnClick.unsubscribe(this, &Screen_ChestRoom::BTN_Next_OnClick);
}

void Screen_ChestRoom::Display() {
  Screen::Display();
  setText(TXT_currency, std::to_string(SaveManager::currentSave.currencyCount));
  StartWhiteFlashAnim();
  // IsDisplayingAfterPub must be set before Display is called, since it decides here whether the
  // visit starts over or goes on with the chests already opened.
  if (IsDisplayingAfterPub) ResetScreenAfterPub();
  else ResetScreen();
}

void Screen_ChestRoom::StartWhiteFlashAnim() {
  platform::UiImage* flash = IMG_whiteFlash.get();
  if (!flash) return;
  // The fade starts from the current alpha, which the previous flash left at 0, so without this
  // line a second showing would have no flash.
  flash->setAlpha(1);
  platform::UiTweens::alpha(*flash, 0.0f, whitFlashFadeOutDuration);
}

// Gives null for an index outside the list or an unset entry, so RevealCell can pass the count
// minus one without checking it first.
UIChestRoomKey* Screen_ChestRoom::Key(int index) const {
  if (index < 0 || index >= static_cast<int>(keys.size())) return nullptr;
  return keys[static_cast<std::size_t>(index)].get();
}

void Screen_ChestRoom::ResetScreen() {
  // Both counts are fixed numbers, not taken from the lists: the grid has to hold 9 chests, or
  // Next would not come with the last one.
  currentKeyCount = 3;
  cellsLeft = 9;
  setActive(keyGroup, true);
  // The offer and Next both shrink the key group to 0, so showing it again also needs its scale
  // back.
  if (platform::SceneNode* g = keyGroup.get()) g->setLocalScale(platform::Vec3(1));
  setActive(BTN_noThanks, false);
  setActive(moreKeyGroup, false);
  setActive(BTN_next, false);
  for (const auto& k : keys)
    if (UIChestRoomKey* key = k.get()) key->EnableKey();
  for (UIChestRoomCell* cell : cells) cell->ResetCell();
}

void Screen_ChestRoom::ResetScreenAfterPub() {
  // Only the keys are refilled. cellsLeft and the chests stay as they were, so after three opened
  // chests the visit goes on with 3 keys and 6 chests.
  currentKeyCount = 3;
  ResetKeyGroup();
  setActive(BTN_noThanks, false);
  setActive(moreKeyGroup, false);
  setActive(BTN_next, false);
}

void Screen_ChestRoom::ResetKeyGroup() {
  if (platform::SceneNode* g = keyGroup.get()) {
    // A shrink still running would go on pulling the scale to 0 after it is set to 1 below.
    Tweens::killTarget(*g);
    g->setActive(true);
    g->setLocalScale(platform::Vec3(1));
  }
  for (const auto& k : keys)
    if (UIChestRoomKey* key = k.get()) key->EnableKey();
}

void Screen_ChestRoom::UIChestRoomCell_OnCellClick(UIChestRoomCell* cell) {
  if (!cell) return;
  // Tests the counts as they stand before this tap is paid for. Keys 3 and 2 simply open a chest;
  // the last key brings the offer with 7 or 4 chests left, and Next with 1 left. This branch does
  // not look at cellsLeft, so Next relies on the last chest meeting the last key, as 9 chests in
  // rounds of 3 do. Change either number and that has to be checked again.
  if (currentKeyCount > 1) {
    RevealCell(*cell);
  } else if (cellsLeft > 1) {
    if (currentKeyCount == 1) {
      DisplayBtnPub();
      RevealCell(*cell);
    }  // no key left: the offer is showing, the tap is ignored
  } else {
    DisplayBtnNext();
    RevealCell(*cell);
  }
}

void Screen_ChestRoom::RevealCell(UIChestRoomCell& cell) {
  cell.Reveal();
  // Must come before the count drops: with 3 keys icon 2 goes dark, with 1 key icon 0.
  if (UIChestRoomKey* key = Key(currentKeyCount - 1)) key->DisableKey();
  --currentKeyCount;
  --cellsLeft;
}

void Screen_ChestRoom::DisplayBtnPub() {
  if (platform::SceneNode* offer = moreKeyGroup.get()) {
    offer->setActive(true);
    // Starting from nothing makes the offer pop in; OutBack carries it a little past full size
    // before it settles.
    offer->setLocalScale(platform::Vec3(0));
    Tweens::scale(*offer, 1.0f, 0.2f).setEase(Ease::OutBack, 2.0f);
  }
  // The end of the shrink starts the wait for the decline link. Without a key group that step is
  // called directly, so the link still comes.
  if (platform::SceneNode* g = keyGroup.get()) {
    Tweens::scale(*g, 0.0f, 0.2f).setEase(Ease::OutCubic).onComplete([this] { BtnPub_OnDisplayEnd(); });
  } else {
    BtnPub_OnDisplayEnd();
  }
}

void Screen_ChestRoom::BtnPub_OnDisplayEnd() {
  setActive(keyGroup, false);
  // The wait begins after the 0.2 s shrink, so with the default delay the link appears about 2.2 s
  // after the tap that spent the last key.
  WaitToExecute(delayToDisplaySkip, [this] {
    UIButton* b = BTN_noThanks.get();
    // The bump needs a text on the button's own node; a button without one is just switched on.
    platform::UiText* text = b ? b->node().getComponent<platform::UiText>() : nullptr;
    if (text) UIUtils::DisplayTextWithBump(*text, 2.0f);
    else if (b) b->node().setActive(true);
  });
}

void Screen_ChestRoom::DisplayBtnNext() {
  if (UIButton* b = BTN_next.get()) UIUtils::DisplayButton(*b);
  // No completion step here, unlike in DisplayBtnPub: the decline link must not appear beside
  // Next.
  if (platform::SceneNode* g = keyGroup.get()) Tweens::scale(*g, 0.0f, 0.2f).setEase(Ease::OutCubic);
}

void Screen_ChestRoom::BTN_MoreKeys_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenChestRoom_NotifyClickPub();
}

void Screen_ChestRoom::BTN_Nothanks_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenChestRoom_NotifyClickSkip();
  // Cleared after the manager has been told, so it still sees the old value. Left set, the next
  // Display of this screen would keep the opened chests. BTN_Next_OnClick does the same for the
  // same reason.
  IsDisplayingAfterPub = false;
}

void Screen_ChestRoom::BTN_Next_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenChestRoom_NotifyClickNext();
  IsDisplayingAfterPub = false;
}

// ---- Screen_RewardLoading -------------------------------------------------------------------

std::string Screen_RewardLoading::PercentText(float percent) {
  // Rounding down means a nearly full bar does not read as full: 0.999 gives "99%".
  return std::to_string(static_cast<long long>(std::floor(percent * 100.0f))) + "%";
}

void Screen_RewardLoading::onEnable() {
  // All three buttons stay hidden until the bar has finished, when OnLoadingBarAnimationEnd picks
  // the one to show.
  setActive(BTN_pub, false);
  setActive(BTN_skip, false);
  setActive(BTN_next, false);
  // Remembered because IsDisplayingAfterPub can change while the screen is up, and onDisable must
  // undo exactly the subscriptions made here.
  subscribedAfterPub_ = IsDisplayingAfterPub;
  if (subscribedAfterPub_) {
    if (UIButton* b = BTN_next.get()) b->OnClick.subscribe(this, &Screen_RewardLoading::BTN_next_OnClick);
  } else {
    if (UIButton* b = BTN_pub.get()) b->OnClick.subscribe(this, &Screen_RewardLoading::BTN_pub_OnClick);
    if (UIButton* b = BTN_skip.get()) b->OnClick.subscribe(this, &Screen_RewardLoading::BTN_skip_OnClick);
  }
  if (platform::ScreenAnimation* a = Animation())
    a->introFinished.subscribe(this, &Screen_RewardLoading::NotifyIntroAnimationEnd);
}

void Screen_RewardLoading::onDisable() {
  if (platform::ScreenAnimation* a = Animation())
    a->introFinished.unsubscribe(this, &Screen_RewardLoading::NotifyIntroAnimationEnd);
  if (!subscribedAfterPub_) {
    if (UIButton* b = BTN_pub.get()) b->OnClick.unsubscribe(this, &Screen_RewardLoading::BTN_pub_OnClick);
    if (UIButton* b = BTN_skip.get()) b->OnClick.unsubscribe(this, &Screen_RewardLoading::BTN_skip_OnClick);
  } else {
    if (UIButton* b = BTN_next.get()) b->OnClick.unsubscribe(this, &Screen_RewardLoading::BTN_next_OnClick);
    // Only a showing after the video clears the flag. A regular one leaves it alone, so a flag set
    // while that showing is still up survives its disable step.
    IsDisplayingAfterPub = false;
  }
  // Leaving in the middle of the count means OnLoadingBarAnimationEnd does not run, so this
  // showing's gain is not stored.
  counting_.running = false;
}

void Screen_RewardLoading::Display() {
  Screen::Display();
  ResetScreen();
  setText(TXT_currency, std::to_string(SaveManager::currentSave.currencyCount));
  // Without an intro animation no introFinished signal would come, so the bar is started directly.
  // ResetScreen must have run by then, as it sets both the start and the target.
  if (!Animation()) NotifyIntroAnimationEnd();
}

void Screen_RewardLoading::ResetScreen() {
  const float start =
      d_customLoadingPercent ? d_customLoadingPercentAmount : SaveManager::currentSave.currentRewardLoadingPercent;
  // Label and bar show the start, while currentLoadingPercent ends up holding the target. With 0.5
  // saved, the screen opens at "50%" and the target is 0.75.
  currentLoadingPercent = start;
  setText(TXT_loadingBar, PercentText(start));
  if (platform::UiImage* bar = IMG_loadingBar.get()) {
    platform::Tweens::killTarget(*bar);
    bar->fillAmount = std::clamp(start, 0.0f, 1.0f);
  }
  counting_.running = false;
  // The gain lives only in this field until the bar has finished. Resetting again before that
  // starts from the same saved value and does not add it twice.
  currentLoadingPercent += IsDisplayingAfterPub ? loadingPercentWonRewarded : loadingPercentWonEachGame;
}

void Screen_RewardLoading::NotifyIntroAnimationEnd() { PlayLoadingBarAnimation(); }

void Screen_RewardLoading::PlayLoadingBarAnimation() {
  platform::UiImage* bar = IMG_loadingBar.get();
  // Taken from the bar so that label and bar set off from the same point; with no bar the label
  // counts up from 0.
  const float fill = bar ? bar->fillAmount : 0.0f;
  ChangeLoadingTextValue(loadingTweenDuration, currentLoadingPercent * 100.0f, fill * 100.0f);
  if (bar)
    platform::UiTweens::fill(*bar, std::clamp(currentLoadingPercent, 0.0f, 1.0f), loadingTweenDuration)
        .setEase(Ease::Linear);
  // With the defaults the shake lasts 4 legs of 0.1 s, 0.4 s in all, slightly longer than the 0.3
  // s fill.
  if (platform::UiText* label = TXT_loadingBar.get())
    Tweens::scale(label->node(), txtEndScale, barShakeDuration)
        .setLoops(barShakeLoopCount, platform::LoopMode::Yoyo);
  if (platform::SceneNode* group = loadingBarGroup.get())
    Tweens::scale(*group, barGroupEndScale, barShakeDuration)
        .setLoops(barShakeLoopCount, platform::LoopMode::Yoyo);
}

void Screen_RewardLoading::ChangeLoadingTextValue(float duration, float endValue, float startValue) {
  // The values follow the field order of Counting, where endValue comes before startValue. Both
  // are floats, so a swap would compile and count backwards.
  counting_ = {true, duration, endValue, startValue, 0.0f};
  StepLoadingText();  // its first step is in the frame it starts in
}

void Screen_RewardLoading::onUpdate() {
  if (counting_.running) StepLoadingText();
}

void Screen_RewardLoading::StepLoadingText() {
  Counting& c = counting_;
  // elapsed is tested before it grows, so the end value gets a frame of its own. Counting 50 to 75
  // over 0.3 s with frames of 0.2 s shows "66%", then "75%", and the third step ends the count. A
  // duration of 0 shows the end value at once.
  if (c.elapsed <= c.duration) {
    c.elapsed += platform::Time::deltaTime();
    const float t = c.duration > 0 ? std::clamp(c.elapsed / c.duration, 0.0f, 1.0f) : 1.0f;
    const float value = c.startValue + (c.endValue - c.startValue) * t;
    setText(TXT_loadingBar, std::to_string(static_cast<long long>(std::floor(value))) + "%");
    return;
  }
  // Stopped before the end step is called, so that step runs once per count.
  c.running = false;
  OnLoadingBarAnimationEnd();
}

void Screen_RewardLoading::OnLoadingBarAnimationEnd() {
  // Stores the target whatever the start was, so a showing begun from the test amount also
  // overwrites the saved fraction.
  SaveManager::currentSave.currentRewardLoadingPercent = currentLoadingPercent;
  // The next level reads the record back from the file: the bar's progress is written now.
  SaveManager::SaveGame();
  // A full bar shows no button, as the manager takes over. Steps of 0.25 are exact in a float, so
  // four of them reach exactly 1; a step that is not exact could stop just short and need another
  // showing.
  if (currentLoadingPercent >= 1.0f) {
    if (UIManagerBase* ui = UiManager()) ui->ScreenRewardLoading_NotifyLoadindEnd();
    return;
  }
  if (IsDisplayingAfterPub) {
    if (UIButton* b = BTN_next.get()) UIUtils::DisplayButton(*b);
  } else if (UIButton* b = BTN_pub.get()) {
    // The skip link's wait starts only once the video button has finished appearing.
    UIUtils::DisplayButton(*b, [this] { BtnPub_OnDisplayEnd(); });
  }
}

void Screen_RewardLoading::BtnPub_OnDisplayEnd() {
  WaitToExecute(delayToDisplaySkip, [this] {
    UIButton* b = BTN_skip.get();
    platform::UiText* text = b ? b->node().getComponent<platform::UiText>() : nullptr;
    if (text) UIUtils::DisplayTextWithBump(*text, 2.0f);
    else if (b) b->node().setActive(true);
  });
}

void Screen_RewardLoading::BTN_pub_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenRewardLoading_NotifyClickPub();
}
void Screen_RewardLoading::BTN_skip_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenRewardLoading_NotifyClickSkip();
}
void Screen_RewardLoading::BTN_next_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenRewardLoading_NotifyClickNext();
}

// ---- Screen_RewardWon -----------------------------------------------------------------------

void Screen_RewardWon::onEnable() {
  setActive(BTN_getIt, false);
  setActive(BTN_loseIt, false);
  setActive(BTN_claim, false);
  // The same rule as in the loading screen: onDisable goes by this copy, not by the flag, which
  // may have changed since.
  subscribedAfterPub_ = IsDisplayingAfterPub;
  if (subscribedAfterPub_) {
    if (UIButton* b = BTN_claim.get()) b->OnClick.subscribe(this, &Screen_RewardWon::BTN_claim_OnClick);
  } else {
    if (UIButton* b = BTN_getIt.get()) b->OnClick.subscribe(this, &Screen_RewardWon::BTN_getIt_OnClick);
    if (UIButton* b = BTN_loseIt.get()) b->OnClick.subscribe(this, &Screen_RewardWon::BTN_loseIt_OnClick);
  }
  if (platform::ScreenAnimation* a = Animation())
    a->introFinished.subscribe(this, &Screen_RewardWon::NotifyIntroAnimationEnd);
}

void Screen_RewardWon::onDisable() {
  if (platform::ScreenAnimation* a = Animation())
    a->introFinished.unsubscribe(this, &Screen_RewardWon::NotifyIntroAnimationEnd);
  if (!subscribedAfterPub_) {
    if (UIButton* b = BTN_getIt.get()) b->OnClick.unsubscribe(this, &Screen_RewardWon::BTN_getIt_OnClick);
    if (UIButton* b = BTN_loseIt.get()) b->OnClick.unsubscribe(this, &Screen_RewardWon::BTN_loseIt_OnClick);
  } else {
    if (UIButton* b = BTN_claim.get()) b->OnClick.unsubscribe(this, &Screen_RewardWon::BTN_claim_OnClick);
    IsDisplayingAfterPub = false;
  }
}

void Screen_RewardWon::Display() {
  Screen::Display();
  setText(TXT_currency, std::to_string(SaveManager::currentSave.currencyCount));
  if (!Animation()) NotifyIntroAnimationEnd();
}

void Screen_RewardWon::NotifyIntroAnimationEnd() {
  // Reads the flag itself, while the subscriptions follow its value at enable. It must not change
  // between the two, or the button shown would have no handler.
  if (IsDisplayingAfterPub) {
    if (UIButton* b = BTN_claim.get()) UIUtils::DisplayButton(*b);
  } else if (UIButton* b = BTN_getIt.get()) {
    UIUtils::DisplayButton(*b, [this] { Btn_GetIt_OnDisplayEnd(); });
  }
}

void Screen_RewardWon::Btn_GetIt_OnDisplayEnd() {
  // Runs when the video button has come in, so the delay before the link to lose the reward counts
  // from then.
  WaitToExecute(delayToDisplaySkip, [this] {
    UIButton* b = BTN_loseIt.get();
    platform::UiText* text = b ? b->node().getComponent<platform::UiText>() : nullptr;
    if (text) UIUtils::DisplayTextWithBump(*text, 2.0f);
    else if (b) b->node().setActive(true);
  });
}

void Screen_RewardWon::BTN_getIt_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenRewardWon_NotifyClickGetIt();
}
void Screen_RewardWon::BTN_loseIt_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenRewardWon_NotifyClickLoseIt();
}
void Screen_RewardWon::BTN_claim_OnClick() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenRewardWon_NotifyClickClaim();
}

// ---- Screen_Debug_Rewarded ------------------------------------------------------------------

void Screen_Debug_Rewarded::onEnable() {
  if (UIButton* b = BTN_finish.get()) b->OnClick.subscribe(this, &Screen_Debug_Rewarded::BTN_Finish_OnClick);
  // Each showing starts with the full time and may finish once more.
  timeLeft = static_cast<float>(videoDuration);
  finished_ = false;
}

void Screen_Debug_Rewarded::onDisable() {
  if (UIButton* b = BTN_finish.get()) b->OnClick.unsubscribe(this, &Screen_Debug_Rewarded::BTN_Finish_OnClick);
}

void Screen_Debug_Rewarded::onUpdate() {
  // After a finish the label keeps its last text while the next screen is on its way.
  if (finished_) return;
  timeLeft -= platform::Time::unscaledDeltaTime();
  // Rounded up, so 29.4 s left still reads "30s" and "0s" appears only when the time is up. A long
  // frame can take timeLeft well below 0, hence the floor of 0 in the label.
  const int shown = static_cast<int>(std::ceil(timeLeft));
  setText(TXT_timeLeft, "Time left: " + std::to_string(std::max(shown, 0)) + "s");
  if (timeLeft <= 0) Finish();
}

void Screen_Debug_Rewarded::BTN_Finish_OnClick() { Finish(); }

void Screen_Debug_Rewarded::Finish() {
  // Once per showing: the screen that follows may take a frame to come (a scene reload).
  if (finished_) return;
  // Set before the manager is told, so a call that comes back here during the notification does
  // nothing.
  finished_ = true;
  if (UIManagerBase* ui = UiManager()) ui->ScreenDebugRewarded_NotifyFinishVideo();
}

}  // namespace kit
