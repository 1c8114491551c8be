// Slip Away. The HUD shown while a level is played (the coin counter and the run's score) and,
// once the level is won, the end-of-level show: the end score pops up, a multiplier above 1
// rises into view and the score counts up to its multiplied value, then the coin cloud flies the
// won coins into the counter while it counts up to the new total; when the cloud stops the HUD
// asks the UI manager for the level-completed screen.
#pragma once

#include <functional>

#include "kit/core/sequence.h"
#include "kit/ui/screen.h"
#include "platform/core/signal.h"
#include "platform/fx/particles.h"
#include "platform/ui/ui.h"

namespace kit {

// Coins won turned into a short spectacle: a burst of coin particles, each swapped for a coin
// sprite at the end of the burst's lifetime, every sprite flying (real time) after a random pause
// at a random speed to the HUD's coin icon, where it vanishes with a light haptic, while the
// counter counts from the old total to the new one. It stops when the last coin can have arrived
// (1 s after the sprites appear), and the counter then shows the new total. The coins were booked
// into the save record before; this only shows them arriving.
class EndScoreCoinCloudSequence : public Sequence {
 public:
  platform::Ref<platform::ParticleSystem> ps_coinCloud;
  platform::PrefabRef coinTemplate;  // one flying coin
  platform::Ref<platform::SceneNode> particlesContainer;
  platform::Ref<platform::UiImage> img_hudCoins;  // where the coins fly
  platform::Ref<platform::UiText> txt_hudCoins;   // the counter that counts up

  platform::Signal<> OnSequenceStopped;  // raised each time the sequence stops

  // Starts the show for that many coins; with none it stops at once.
  void StartSequence(int levelCurrencyWon);
  void StartSequence() override { Sequence::StartSequence(); }
  void StopSequence() override;
  int CurrencyWon() const { return currencyWon; }
  int CoinsFlying() const { return flying_; }

  static inline const platform::Vec2 minMaxCoinDelayToMove{0.0f, 0.5f};        // [Units: s]
  static inline const platform::Vec2 minMaxCoinTranslateDuration{0.3f, 0.5f};  // [Units: s]

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("ps_coinCloud", &T::ps_coinCloud)
        .add("coinTemplate", &T::coinTemplate)
        .add("particlesContainer", &T::particlesContainer)
        .add("img_hudCoins", &T::img_hudCoins)
        .add("txt_hudCoins", &T::txt_hudCoins);
  }

 private:
  void StartCoinsCloudAnimation();
  std::vector<platform::SceneNode*> ChangeCoinCloudToSprites();
  void OnCoinMoveComplete(platform::SceneNode& coin);
  void UpdateAndBumpHUDCurrency();
  // After `delay` seconds of game time: `function`, then `callBack` when there is one.
  void WaitToExecute(std::function<void()> function, float delay, std::function<void()> callBack = {});

  int currencyWon = 0;
  int flying_ = 0;
  bool counting_ = false;
  int countTarget_ = 0;
};

// Where the run stands, for the HUD: the game layer above the kit reports the progress and the
// treasures (RunReport); the level is the save record's.
struct RunStanding {
  int level = 1;
  float progress = 0;  // [Limit: 0..1] of the way from the start to the finish line
  int treasures = 0;   // carried right now
};

class Screen_HUD : public Screen {
 public:
  // What each treasure carried to the finish turns into.
  static constexpr int kCoinsPerTreasure = 50;
  // Reads the run's standing each frame; set by the program (the kit cannot see the game).
  static inline std::function<RunStanding()> RunReport;

  float endScoreMultiplyDuration = 2;       // [Units: s] the count-up to the multiplied score
  float endMultiplierDelayToDisplay = 0.5f;  // [Units: s] before the multiplier label shows
  float endMultiplierFadeDuration = 0.5f;    // [Units: s] its appearing, and its disappearing
  float endMultiplierFadeOffsetY = 20;       // [Units: px] how far below its place it comes and goes
  float endMultiplierStayDuration = 1;       // [Units: s] from appearing to disappearing
  float endMultiplierStartScale = 0.4f;      // it grows from and shrinks back to this
  float coinCloudDisplayDelay = 0.5f;        // [Units: s] from the count-up's end to the coin cloud

  void Display() override;
  void Hide() override;
  // The coin counter shows the save record's coin total.
  void UpdateCurrencyText();
  void UpdateScoreText(int score);
  // The end-of-level show (the coins are already in the save record).
  void DisplayEndLevelScore(int scoreBeforeMultiplier, int scoreAfterMultiplier, float multiplier);
  void HideScore();     // fades the score out over 0.3 s of game time
  void DisplayScore();  // and back in
  void CoinCloudSequence_OnSequenceStopped();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("TXT_currency", &T::TXT_currency)
        .add("currencyGroup", &T::currencyGroup)
        .add("TXT_score", &T::TXT_score)
        .add("TXT_endScore", &T::TXT_endScore)
        .add("endScoreMultiplyDuration", &T::endScoreMultiplyDuration)
        .add("TXT_endScoreMultiplier", &T::TXT_endScoreMultiplier)
        .add("endMultiplierDelayToDisplay", &T::endMultiplierDelayToDisplay)
        .add("endMultiplierFadeDuration", &T::endMultiplierFadeDuration)
        .add("endMultiplierFadeOffsetY", &T::endMultiplierFadeOffsetY)
        .add("endMultiplierStayDuration", &T::endMultiplierStayDuration)
        .add("endMultiplierStartScale", &T::endMultiplierStartScale)
        .add("coinCloudSequence", &T::coinCloudSequence)
        .add("coinCloudDisplayDelay", &T::coinCloudDisplayDelay)
        .add("TXT_level", &T::TXT_level)
        .add("IMG_progress", &T::IMG_progress)
        .add("TXT_treasures", &T::TXT_treasures)
        .add("TXT_treasureCoins", &T::TXT_treasureCoins)
        .add("treasureGroup", &T::treasureGroup);
    f.method("HideScore", &T::HideScore).method("DisplayScore", &T::DisplayScore);
  }

 protected:
  void onUpdate() override;
  static RunStanding Standing();
  // Shows the level, the progress bar and the treasures with their worth.
  void ShowStanding(const RunStanding& standing);

  platform::Ref<platform::UiText> TXT_level;          // "LEVEL 3"
  platform::Ref<platform::UiImage> IMG_progress;      // filled horizontally with the progress
  platform::Ref<platform::UiText> TXT_treasures;      // "x2"
  platform::Ref<platform::UiText> TXT_treasureCoins;  // what they will be worth: "100"
  platform::Ref<platform::CanvasGroup> treasureGroup;  // dimmed while nothing is carried
  platform::Ref<platform::UiText> TXT_currency;
  platform::Ref<platform::CanvasGroup> currencyGroup;
  platform::Ref<platform::UiText> TXT_score;
  platform::Ref<platform::UiText> TXT_endScore;
  platform::Ref<platform::UiText> TXT_endScoreMultiplier;
  platform::Ref<EndScoreCoinCloudSequence> coinCloudSequence;
  platform::Ref<platform::CanvasGroup> endScoreGroup;  // found at display

 private:
  void OnMultiplyScoreEnd();
  void EndMultiplierDisplay();
  void EndMultiplierHide();
  bool subscribed_ = false;
  int shownTreasures_ = -1;
  int shownLevel_ = -1;
};

}  // namespace kit
