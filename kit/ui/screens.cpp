// Slip Away. The start, failed and completed screens.
#include "kit/ui/screens.h"

#include <algorithm>
#include <string>

#include "kit/core/game_manager_base.h"
#include "kit/core/save_manager.h"
#include "kit/ui/pause_menu.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/fx/haptics.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "platform/ui/events.h"

namespace kit {

namespace {
// Fills the start and completed screens with numbers from the save record and the UI manager, and
// turns taps, buttons and Space into notifications to that manager, which decides what comes next.
// Display activates the screen through its base class and then writes the texts; buttons are
// subscribed in onEnable and released in onDisable. Where a press must count once, a flag set with
// the first notification swallows later ones. Unset references are skipped, so a screen works with
// only some of its parts.
std::string levelText(int level) { return "LEVEL " + std::to_string(level); }
void setText(const platform::Ref<platform::UiText>& text, std::string value) {
  if (platform::UiText* t = text.get()) t->setText(std::move(value));
}
}  // namespace

int CompletedLevel() {
  const GameManagerBase* game = GameManagerBase::Instance();
  const bool won = game && game->Outcome() == LevelOutcome::Completed;
  const int level = SaveManager::currentSave.level;
  // With a saved level of 5, a win gives 4 and no win gives 5. A win with a saved level of 1 would
  // give 0, which max raises to 1. Without a game manager the result counts as no win.
  return std::max(won ? level - 1 : level, 1);
}

// ---- Screen_Start ---------------------------------------------------------------------------

void Screen_Start::Display() {
  Screen::Display();
  // The level and the coins may have changed since the last display, so the texts are written anew
  // each time.
  ResetScreen();
  hasAlreadyClicked = false;
}

void Screen_Start::ResetScreen() {
  setText(TXT_level, levelText(SaveManager::currentSave.level));
  setText(TXT_currency, std::to_string(SaveManager::currentSave.currencyCount));
}

void Screen_Start::onUpdate() {
  if (hasAlreadyClicked) return;
  const bool nobodyToTap = platform::Input::source() == nullptr;
  const bool space = platform::Input::keyDown(platform::Key::Space);
  const bool pressed = platform::Input::pointerWentDown();
  if (!pressed && !space && !nobodyToTap) return;
  platform::Engine& engine = platform::Engine::current();
  // A press on a button (the settings) or on a panel over the screen is theirs, and while the
  // settings are open the screen waits.
  if (const UISettingsPanel* settings = engine.findFirst<UISettingsPanel>(); settings && settings->HoldsThisFrame())
    return;
  // The hit test applies only to a real pointer press. Space and a run without input have no
  // position that matters, so they start the game whatever lies under the pointer.
  if (!nobodyToTap && !space && engine.system<platform::UiSystem>().hit(platform::Input::pointerPosition()))
    return;
  TapToStart();
  hasAlreadyClicked = true;
}

// Sends two notifications: the tap at once, and the outro's end when the exit set has played, or
// straight away when the screen has no animation. The second must come on both paths, as the
// manager is told of the end only here.
void Screen_Start::TapToStart() {
  UIManagerBase* ui = UiManager();
  if (ui) ui->ScreenStart_NotifyTapToStart();
  auto outroEnd = [this] {
    // Looked up again rather than captured, because this can run well after the tap.
    if (UIManagerBase* manager = UiManager()) manager->ScreenStart_NotifyOutroEnd();
  };
  if (platform::ScreenAnimation* animation = Animation()) animation->playExit(outroEnd);
  else outroEnd();
}

// ---- Screen_LevelFailed ---------------------------------------------------------------------

void Screen_LevelFailed::onEnable() {
  if (UIButton* b = BTN_tryAgain.get()) b->OnClick.subscribe(this, &Screen_LevelFailed::TryAgain);
}

void Screen_LevelFailed::onDisable() {
  if (UIButton* b = BTN_tryAgain.get()) b->OnClick.unsubscribe(this, &Screen_LevelFailed::TryAgain);
}

void Screen_LevelFailed::onUpdate() {
  // Space takes the same path as the button, so the flag in TryAgain covers both, even when they
  // come in the same frame.
  if (platform::Input::keyDown(platform::Key::Space)) TryAgain();
}

void Screen_LevelFailed::TryAgain() {
  if (hasAlreadyClickedTryAgain) return;
  if (UIManagerBase* ui = UiManager()) ui->ScreenLevelFailed_NotifyTryAgain();
  hasAlreadyClickedTryAgain = true;
}

// ---- Screen_LevelCompleted ------------------------------------------------------------------

void Screen_LevelCompleted::onEnable() {
  if (UIButton* b = btn_continue.get()) b->OnClick.subscribe(this, &Screen_LevelCompleted::Continue);
}

void Screen_LevelCompleted::onDisable() {
  if (UIButton* b = btn_continue.get())
    b->OnClick.unsubscribe(this, &Screen_LevelCompleted::Continue);
}

void Screen_LevelCompleted::Display() {
  Screen::Display();
  setText(txt_level, levelText(CompletedLevel()));
  const UIManagerBase* ui = UIManagerBase::Instance();
  // Without a manager the win counts as 0, so the text shows 0 and the hint below appears.
  const int won = ui ? ui->LevelCurrencyWon() : 0;
  setText(txt_levelCurrency, std::to_string(won));
  // Set on each display, in both directions: a hint shown after a level without coins goes away
  // after one that won some.
  if (platform::UiText* hint = txt_noCoinsHint.get()) hint->node().setActive(won == 0);
  setText(txt_totalCurrency, std::to_string(SaveManager::currentSave.currencyCount));
  platform::Haptics::play(platform::HapticType::LightImpact);
}

void Screen_LevelCompleted::onUpdate() {
  if (platform::Input::keyDown(platform::Key::Space)) Continue();
}

// The button, Space and this guard are inherited by the rank and star versions, which add only
// their own display.
void Screen_LevelCompleted::Continue() {
  if (hasClickedContinue) return;
  if (UIManagerBase* ui = UiManager()) ui->ScreenLevelCompleted_NotifyClickContinue();
  hasClickedContinue = true;
}

// ---- Screen_LevelCompleted_Multi ------------------------------------------------------------

std::string RankText(int rank) {
  // English ordinals: the teens take "th", otherwise the last digit decides.
  const int lastTwo = rank % 100;
  const int last = rank % 10;
  const char* suffix = "th";
  // Looks at the last two digits before the last one: 112 ends in 12 and stays "112th", while 122
  // ends in 22 and becomes "122nd". Zero and negative ranks keep "th".
  if (rank > 0 && (lastTwo < 11 || lastTwo > 13)) {
    if (last == 1) suffix = "st";
    else if (last == 2) suffix = "nd";
    else if (last == 3) suffix = "rd";
  }
  return std::to_string(rank) + suffix;
}

void Screen_LevelCompleted_Multi::UIManager_NotifyCharacterArriveAtEnd(int rank) {
  platform::UiText* text = txt_rank.get();
  if (text) text->setText(RankText(rank));
  platform::UiImage* cup = img_rank.get();
  // The two pointers are set together or both stay null, so testing color alone is enough before
  // sprite is read.
  const platform::Rgba* color = nullptr;
  const platform::PictureRef* sprite = nullptr;
  switch (rank) {
    case 1: color = &goldColor, sprite = &goldCupSprite; break;
    case 2: color = &silverColor, sprite = &silverCupSprite; break;
    case 3: color = &bronzeColor, sprite = &bronzeCupSprite; break;
    default: break;
  }
  // Any rank outside 1 to 3 lands here: rank 4 reads "4th" in white with no cup.
  if (!color) {
    if (text) text->color = platform::Rgba::white();
    if (cup) cup->node().setActive(false);
    return;
  }
  if (text) text->color = *color;
  if (cup) {
    cup->sprite = *sprite;
    // Switched on again because an earlier rank outside the first three may have hidden it.
    cup->node().setActive(true);
  }
}

// ---- Screen_LevelCompleted_Stars ------------------------------------------------------------

void Screen_LevelCompleted_Stars::Display() {
  Screen_LevelCompleted::Display();
  if (platform::StarReveal* stars = starEffect.get()) {
    // Each display asks for three stars, whatever the level's result, and resets the reveal left
    // from the last one.
    stars->setStarCount(3);
    stars->reset();
  }
}

// ---- Screen_LevelCompleted_ChestRoom --------------------------------------------------------

void Screen_LevelCompleted_ChestRoom::Display() {
  // Calls Screen's Display directly, as this screen is not a Screen_LevelCompleted: no coins won,
  // hint or haptic here.
  Screen::Display();
  setText(TXT_level, levelText(CompletedLevel()));
  setText(TXT_currency, std::to_string(SaveManager::currentSave.currencyCount));
}

void Screen_LevelCompleted_ChestRoom::onEnable() {
  if (UIButton* b = BTN_chestRoom.get())
    b->OnClick.subscribe(this, &Screen_LevelCompleted_ChestRoom::ChestRoom);
}

void Screen_LevelCompleted_ChestRoom::onDisable() {
  if (UIButton* b = BTN_chestRoom.get())
    b->OnClick.unsubscribe(this, &Screen_LevelCompleted_ChestRoom::ChestRoom);
}

// The press itself reports the outro's end; no exit set is played first.
void Screen_LevelCompleted_ChestRoom::ChestRoom() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenLevelCompletedChestRoom_NotifyOutroEnd();
}

// ---- UIKeyStep ------------------------------------------------------------------------------

void UIKeyStep::describe(platform::Fields<UIKeyStep>& f) {
  // The fields are listed under their own names; a new one has to be added here as well to be
  // reachable through Fields.
  f.add("IMG_link", &UIKeyStep::IMG_link)
      .add("IMG_keyDisabled", &UIKeyStep::IMG_keyDisabled)
      .add("IMG_keyReady", &UIKeyStep::IMG_keyReady)
      .add("IMG_keyValidate", &UIKeyStep::IMG_keyValidate)
      .add("disabledColor", &UIKeyStep::disabledColor)
      .add("enabledColor", &UIKeyStep::enabledColor)
      .add("FX_splash", &UIKeyStep::FX_splash);
}

}  // namespace kit
