// Slip Away. The HUD, the end-of-level score and the coin cloud.
#include "kit/ui/hud.h"

#include <algorithm>
#include <string>

#include "kit/core/save_manager.h"
#include "kit/effects/cues/sound_cues.h"
#include "kit/ui/ui_manager_base.h"
#include "kit/ui/ui_utils.h"
#include "platform/core/random.h"
#include "platform/fx/haptics.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_tweens.h"

namespace kit {

using platform::UiTweens;

// ---- Screen_HUD -----------------------------------------------------------------------------

void Screen_HUD::Display() {
  Screen::Display();
  UpdateCurrencyText();
  // With both caches at -1 the next ShowStanding rewrites the texts even if the run's values equal
  // those of the last display, and the first treasure count does not bump.
  shownTreasures_ = shownLevel_ = -1;
  ShowStanding(Standing());
  // The coin counter fades away as the run begins.
  if (platform::CanvasGroup* group = currencyGroup.get())
    UiTweens::alpha(*group, 0.0f, 2.0f).setRealTime();
  platform::UiText* endScore = TXT_endScore.get();
  // Looked up again at each display from the end score's own node. Without that text the group
  // stays empty, and the steps that use it are skipped.
  endScoreGroup.reset(endScore ? endScore->node().getComponentInParent<platform::CanvasGroup>(true)
                               : nullptr);
  if (platform::UiText* label = TXT_endScoreMultiplier.get()) label->node().setActive(false);
  if (platform::CanvasGroup* group = endScoreGroup.get()) {
    group->alpha = 0;
    group->node().setActive(false);
  }
  // The flag keeps a second Display without a Hide in between from subscribing twice, which would
  // ask for the level-completed screen twice per cloud.
  if (EndScoreCoinCloudSequence* cloud = coinCloudSequence.get(); cloud && !subscribed_) {
    cloud->OnSequenceStopped.subscribe(this, &Screen_HUD::CoinCloudSequence_OnSequenceStopped);
    subscribed_ = true;
  }
}

RunStanding Screen_HUD::Standing() {
  // With no RunReport set, the defaults stand in: progress 0 and no treasures. The level is
  // overwritten from the save record either way, so a level put in by the reporter has no effect.
  RunStanding standing = RunReport ? RunReport() : RunStanding{};
  standing.level = SaveManager::currentSave.level;
  return standing;
}

void Screen_HUD::onUpdate() { ShowStanding(Standing()); }

void Screen_HUD::ShowStanding(const RunStanding& standing) {
  // The level and the progress bar are handled before the early return below, because both can
  // change while the treasure count stays the same.
  if (standing.level != shownLevel_) {
    shownLevel_ = standing.level;
    if (platform::UiText* text = TXT_level.get()) {
      std::string label = "LEVEL ";
      label += std::to_string(standing.level);
      text->setText(label);
    }
  }
  if (platform::UiImage* bar = IMG_progress.get()) bar->fillAmount = std::clamp(standing.progress, 0.0f, 1.0f);
  if (standing.treasures == shownTreasures_) return;
  // Going from 1 to 2 treasures is a gain: the texts become "x2" and "100" and both bump. Going
  // from 3 to 1 rewrites them without a bump, and so does the first fill, where the shown count is
  // still -1.
  const bool gained = shownTreasures_ >= 0 && standing.treasures > shownTreasures_;
  shownTreasures_ = standing.treasures;
  if (platform::UiText* text = TXT_treasures.get()) {
    std::string count = "x";
    count += std::to_string(standing.treasures);
    text->setText(count);
    if (gained) UIUtils::BumpText(*text, 0.4f, 0.25f, 1);
  }
  if (platform::UiText* text = TXT_treasureCoins.get()) {
    text->setText(std::to_string(standing.treasures * kCoinsPerTreasure));
    if (gained) UIUtils::BumpText(*text, 0.4f, 0.25f, 1);
  }
  if (platform::CanvasGroup* group = treasureGroup.get()) group->alpha = standing.treasures > 0 ? 1.0f : 0.7f;
}

void Screen_HUD::Hide() {
  Screen::Hide();
  if (EndScoreCoinCloudSequence* cloud = coinCloudSequence.get(); cloud && subscribed_)
    cloud->OnSequenceStopped.unsubscribe(this, &Screen_HUD::CoinCloudSequence_OnSequenceStopped);
  // Cleared even when the cloud is gone, so that the next Display can subscribe to whatever cloud
  // it then finds.
  subscribed_ = false;
}

void Screen_HUD::UpdateCurrencyText() {
  if (platform::UiText* text = TXT_currency.get())
    text->setText(std::to_string(SaveManager::currentSave.currencyCount));
}

void Screen_HUD::UpdateScoreText(int score) {
  platform::UiText* text = TXT_score.get();
  if (!text) return;
  text->setText(std::to_string(score));
  UIUtils::BumpText(*text, 0.5f, 0.25f, 1);
}

void Screen_HUD::HideScore() {
  if (platform::UiText* text = TXT_score.get()) UiTweens::alpha(*text, 0.0f, 0.3f);
}

void Screen_HUD::DisplayScore() {
  if (platform::UiText* text = TXT_score.get()) UiTweens::alpha(*text, 1.0f, 0.3f);
}

// Runs the whole show from timers and callbacks and returns at once. With the default durations
// the label rises at 0.5 s and sinks from 1.5 s, the count-up runs from 2.0 s to 4.0 s, and the
// coin cloud starts at 4.5 s.
void Screen_HUD::DisplayEndLevelScore(int scoreBeforeMultiplier, int scoreAfterMultiplier,
                                      float multiplier) {
  if (platform::CanvasGroup* group = currencyGroup.get())
    UiTweens::alpha(*group, 1.0f, 0.2f).setRealTime();
  platform::UiText* endScore = TXT_endScore.get();
  if (endScore) endScore->setText(std::to_string(scoreBeforeMultiplier));
  platform::Haptics::play(platform::HapticType::MediumImpact);
  if (platform::CanvasGroup* group = endScoreGroup.get()) UIUtils::DisplayCanvasGroup(*group, 3);
  // A multiplier of 1 or less leaves nothing to count up, so the label stays inactive and the show
  // goes straight on to the coin cloud.
  if (multiplier <= 1) {
    OnMultiplyScoreEnd();
    return;
  }
  if (platform::UiText* label = TXT_endScoreMultiplier.get())
    label->setText(MultiplierText(multiplier));
  // Side by side, each on its own delay from now: the label rises, the label sinks, the count-up.
  WaitToExecute(endMultiplierDelayToDisplay, [this] { EndMultiplierDisplay(); });
  WaitToExecute(endMultiplierDelayToDisplay + endMultiplierStayDuration,
                [this] { EndMultiplierHide(); });
  // The count-up's completion callback carries the show forward. Without an end score text there
  // is no count-up to wait for, so the next step is called directly; otherwise the level-completed
  // screen would not be reached.
  if (endScore)
    RunRoutine(UIUtils::ChangeTextValueOverTimeWithBump(
        *endScore, endScoreMultiplyDuration, static_cast<float>(scoreAfterMultiplier),
        static_cast<float>(scoreBeforeMultiplier), 1.2f, 0.1f, [this] { OnMultiplyScoreEnd(); },
        endMultiplierDelayToDisplay + endMultiplierStayDuration + endMultiplierFadeDuration, ""));
  else
    OnMultiplyScoreEnd();
}

void Screen_HUD::EndMultiplierDisplay() {
  platform::UiText* label = TXT_endScoreMultiplier.get();
  if (!label) return;
  // The label's position at this moment is taken as its resting place. At a height of 300 with the
  // default offset of 20, it starts at 280 and rises to 300.
  const platform::Vec3 p = label->node().position();
  UIUtils::DisplayTextWithTransformFade(*label, p - platform::Vec3(0, endMultiplierFadeOffsetY, 0),
                                        p, endMultiplierFadeDuration, endMultiplierStartScale);
}

void Screen_HUD::EndMultiplierHide() {
  platform::UiText* label = TXT_endScoreMultiplier.get();
  if (!label) return;
  const platform::Vec3 p = label->node().position();
  UIUtils::HideTextWithTransformFade(*label, p - platform::Vec3(0, endMultiplierFadeOffsetY, 0),
                                     endMultiplierFadeDuration, endMultiplierStartScale);
}

// Single way on to the coin cloud, whether or not a score was counted up. The amount won is asked
// for when the delay ends, not when it starts. A missing UI manager counts as 0 coins, and a
// missing cloud skips to the handler that a stopping cloud would trigger.
void Screen_HUD::OnMultiplyScoreEnd() {
  platform::Haptics::play(platform::HapticType::MediumImpact);
  WaitToExecute(coinCloudDisplayDelay, [this] {
    EndScoreCoinCloudSequence* cloud = coinCloudSequence.get();
    UIManagerBase* ui = UiManager();
    if (cloud) cloud->StartSequence(ui ? ui->LevelCurrencyWon() : 0);
    else CoinCloudSequence_OnSequenceStopped();
  });
}

void Screen_HUD::CoinCloudSequence_OnSequenceStopped() {
  if (UIManagerBase* ui = UiManager()) ui->ScreenHUD_DisplayLevelCompleteScreen();
}

// ---- EndScoreCoinCloudSequence --------------------------------------------------------------

void EndScoreCoinCloudSequence::WaitToExecute(std::function<void()> function, float delay,
                                              std::function<void()> callBack) {
  // `function` is called unchecked and so must not be empty; only `callBack` may be.
  delayedCall(delay, [function = std::move(function), callBack = std::move(callBack)] {
    function();
    if (callBack) callBack();
  });
}

void EndScoreCoinCloudSequence::StartSequence(int levelCurrencyWon) {
  Sequence::StartSequence();
  // Set before the animation starts, because UpdateAndBumpHUDCurrency subtracts it to find the old
  // total. An amount of 0 still goes through StopSequence, so listeners get their signal and the
  // HUD moves on.
  currencyWon = levelCurrencyWon;
  if (currencyWon != 0) StartCoinsCloudAnimation();
  else StopSequence();
}

void EndScoreCoinCloudSequence::StopSequence() {
  Sequence::StopSequence();
  // The counter lands on the new total, whatever frame the count-up's last step falls in.
  if (counting_) {
    if (platform::UiText* text = txt_hudCoins.get()) text->setText(std::to_string(countTarget_));
    counting_ = false;
  }
  // Raised last, when the counter text is already final and `counting_` is cleared.
  OnSequenceStopped.raise();
}

void EndScoreCoinCloudSequence::StartCoinsCloudAnimation() {
  platform::ParticleSystem* cloud = ps_coinCloud.get();
  if (cloud) cloud->play();
  // The swap waits for the longest start lifetime. Without a particle system the wait is 0 and no
  // coins fly, but the counter still counts up and the sequence still stops.
  const float lifetime = cloud ? cloud->desc.startLifetime.max : 0.0f;
  WaitToExecute([this] {
    const std::vector<platform::SceneNode*> coins = ChangeCoinCloudToSprites();
    const platform::Vec3 destination =
        img_hudCoins ? img_hudCoins->node().position() : platform::Vec3(0);
    for (platform::SceneNode* coin : coins) {
      // Each coin draws its own pause and speed, so they arrive scattered: a pause of 0.2 s and a
      // flight of 0.4 s land at 0.6 s.
      const float delay = platform::Random::range(minMaxCoinDelayToMove.x, minMaxCoinDelayToMove.y);
      const float duration = platform::Random::range(minMaxCoinTranslateDuration.x, minMaxCoinTranslateDuration.y);
      // The callback holds a Ref instead of the raw pointer, and checks it, since the node may be
      // gone by the time the flight ends.
      platform::Ref<platform::SceneNode> held(coin);
      platform::Tweens::move(*coin, destination, duration)
          .setDelay(delay)
          .setRealTime()
          .onComplete([this, held] {
            if (platform::SceneNode* arrived = held.get()) OnCoinMoveComplete(*arrived);
          });
    }
    WaitToExecute([this] { UpdateAndBumpHUDCurrency(); }, minMaxCoinDelayToMove.x);
    // The longest pause plus the longest flight, 0.5 + 0.5 = 1.0 s, covers the slowest possible
    // coin. Changing either range moves this stop and the count-up's length with it.
    WaitToExecute([this] { StopSequence(); }, minMaxCoinDelayToMove.y + minMaxCoinTranslateDuration.y);
  }, lifetime);
}

std::vector<platform::SceneNode*> EndScoreCoinCloudSequence::ChangeCoinCloudToSprites() {
  std::vector<platform::SceneNode*> coins;
  platform::ParticleSystem* cloud = ps_coinCloud.get();
  if (!cloud || coinTemplate.empty()) return coins;
  // The clamp to 0 matters because a negative maximum would turn into a huge size in the cast.
  std::vector<platform::Particle> buffer(static_cast<std::size_t>(std::max(cloud->desc.maxParticles, 0)));
  const std::size_t count = cloud->copyParticles(buffer.data(), buffer.size());
  platform::Engine& engine = platform::Engine::current();
  for (std::size_t i = 0; i < count; ++i) {
    // Particle positions are converted to world space, so each sprite appears where its particle
    // was, whatever the container's own transform.
    platform::SceneNode* coin = engine.instantiate(coinTemplate.path, cloud->worldPosition(buffer[i]),
                                                   platform::Quat(1, 0, 0, 0), particlesContainer.get());
    // One failed load ends the loop; coins already made are still returned and fly.
    if (!coin) break;  // the loader said why
    coins.push_back(coin);
    ++flying_;
  }
  return coins;
}

void EndScoreCoinCloudSequence::OnCoinMoveComplete(platform::SceneNode& coin) {
  platform::Component::destroy(coin);
  // Balances the increment made when the coin was created, so CoinsFlying falls as coins land.
  --flying_;
  platform::Haptics::play(platform::HapticType::LightImpact);
  SoundCues::CoinTick();
}

void EndScoreCoinCloudSequence::UpdateAndBumpHUDCurrency() {
  platform::UiText* text = txt_hudCoins.get();
  if (!text) return;
  // The save record already includes the won coins, so the old total is found by subtraction: 500
  // saved with 100 won counts from 400 to 500.
  const int total = SaveManager::currentSave.currencyCount;
  countTarget_ = total;
  counting_ = true;
  const UIUtils::Routine countUp = UIUtils::ChangeTextValueOverTimeWithBump(
      *text, minMaxCoinTranslateDuration.y + minMaxCoinDelayToMove.y, static_cast<float>(total),
      static_cast<float>(total - currencyWon), 1.2f, 0.1f, {}, 0, "");
  // The routine hands over a wait and its next step, and this scheduler resumes it in real time,
  // the same clock the coin flights use.
  countUp([this](float seconds, std::function<void()> next) {
    delayedCallRealtime(seconds, std::move(next));
  });
}

}  // namespace kit
