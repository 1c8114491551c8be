// Slip Away. Showcase drivers of the mini-games.
#include "kit/sequences/showcase.h"

#include <cmath>
#include <string>

#include "kit/ui/ui_utils.h"

namespace kit {

using Colors = TimedTapSequence::TimedTapColors;

platform::Rgba TimedTapShowcase::ColorOf(Colors color) {
  switch (color) {
    case Colors::Red: return {0.9f, 0.28f, 0.3f, 1};
    case Colors::Orange: return {0.95f, 0.55f, 0.16f, 1};
    case Colors::Yellow: return {0.96f, 0.82f, 0.26f, 1};
    case Colors::LightGreen: return {0.61f, 0.88f, 0.36f, 1};
    case Colors::Green: return {0.18f, 0.75f, 0.31f, 1};
  }
  // Reached only by a value outside the five grades; the switch has no default case, so this gives
  // such a value a colour too.
  return platform::Rgba::white();
}

std::string_view TimedTapShowcase::WordOf(Colors color) {
  switch (color) {
    case Colors::Green: return "PERFECT";
    case Colors::LightGreen: return "GREAT";
    case Colors::Yellow: return "GOOD";
    case Colors::Orange: return "OK";
    case Colors::Red: return "MISS";
  }
  return "MISS";
}

std::string TimedTapShowcase::ResultLine(Colors color) {
  // The word is a string_view, so it is copied into a string before the mark is joined on: Green
  // gives "PERFECT!", Red plain "MISS".
  return std::string(WordOf(color)) + (color == Colors::Red ? "" : "!");
}

std::string TimedTapShowcase::TallyLine() const {
  std::string tally;
  // The index is both the grade's enum value (Green 4 down to Red 0) and its slot in counts_.
  for (int i = 4; i >= 0; --i) {  // the best grade first
    if (!tally.empty()) tally += "   ";
    tally += std::string(WordOf(static_cast<Colors>(i))) + " " + std::to_string(counts_[i]);
  }
  return tally;
}

void TimedTapShowcase::onStart() {
  if (TimedTapSequence* s = sequence.get()) {
    s->OnSequenceStopped.subscribe(this, &TimedTapShowcase::Sequence_OnSequenceStopped);
    subscribed_ = true;
  }
  delayedCall(firstDelay, [this] { Begin(); });
}

void TimedTapShowcase::onDestroy() {
  // The sequence may be gone before this driver, so the reference is looked up again, and only a
  // subscription made in onStart is undone.
  if (TimedTapSequence* s = sequence.get(); s && subscribed_)
    s->OnSequenceStopped.unsubscribe(this, &TimedTapShowcase::Sequence_OnSequenceStopped);
}

void TimedTapShowcase::Begin() {
  if (platform::UiText* t = resultText.get()) t->node().setActive(false);
  if (TimedTapSequence* s = sequence.get()) s->StartSequence(arrowSpeed);
}

void TimedTapShowcase::Sequence_OnSequenceStopped(Colors color) {
  ++runs_;
  ++counts_[static_cast<int>(color)];
  if (platform::UiText* t = resultText.get()) {
    t->setText(ResultLine(color));
    t->color = ColorOf(color);
    UIUtils::DisplayTextWithBump(*t, 2.0f);
  }
  if (platform::UiText* t = tallyText.get()) t->setText(TallyLine());
  // This call keeps the loop going: each announced grade schedules the next run. A stop with
  // gameEnded set raises no signal, so no run would follow it.
  delayedCall(againDelay, [this] { Begin(); });
}

void TapFastShowcase::onStart() { delayedCall(firstDelay, [this] { BeginRound(); }); }

void TapFastShowcase::BeginRound() {
  best_ = 0;
  if (TapFastSequenceUI* u = ui.get()) u->OnHUDStartDisplay();
  if (TapFastSequence* s = sequence.get()) s->StartSequence();
  // Time alone ends a round, whatever the fill. With the defaults a new round begins every 6 + 2 =
  // 8 s.
  delayedCall(roundSeconds, [this] { EndRound(); });
}

void TapFastShowcase::EndRound() {
  ++rounds_;
  // Stopped before the label is written, because onUpdate overwrites that label with the live fill
  // while the sequence is started.
  if (TapFastSequence* s = sequence.get()) s->StopSequence();
  if (platform::UiText* t = percentText.get()) {
    t->setText("BEST " + std::to_string(static_cast<int>(std::lround(best_ * 100))) + "%");
    UIUtils::DisplayTextWithBump(*t, 2.0f);
  }
  delayedCall(againDelay, [this] { BeginRound(); });
}

void TapFastShowcase::onUpdate() {
  const TapFastSequence* s = sequence.get();
  if (!s || !s->IsSequenceStarted()) return;
  // The gauge drains between taps, so the peak is kept frame by frame; the fill at the end may be
  // lower.
  best_ = std::max(best_, s->CurrentTapPercent());
  if (platform::UiText* t = percentText.get())
    t->setText(std::to_string(static_cast<int>(std::lround(s->CurrentTapPercent() * 100))) + "%");
}

}  // namespace kit
