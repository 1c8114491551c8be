// Slip Away. The drivers of the mini-games' showcase scenes: nothing in a level starts the two
// gauges, so these start them, say what came of each run and start the next. The showcase
// pilot (app/showcase_pilot.h) taps them headless.
#pragma once

#include <string>
#include <string_view>

#include "kit/sequences/tap_fast.h"
#include "kit/sequences/timed_tap.h"
#include "platform/ui/ui.h"

namespace kit {

// Starts the timed tap after `firstDelay`, shows each grade in its colour and in players' words
// (PERFECT! for Green down to MISS for Red) with the tally of grades so far, and starts the
// next run `againDelay` after each announcement.
class TimedTapShowcase : public platform::Component {
 public:
  platform::Ref<TimedTapSequence> sequence;
  float arrowSpeed = 1;       // passed to StartSequence
  float firstDelay = 0.8f;    // [Units: s]
  float againDelay = 2.2f;    // [Units: s] after the grade, before the next run
  platform::Ref<platform::UiText> resultText;  // the last grade
  platform::Ref<platform::UiText> tallyText;   // how many of each grade so far

  int Runs() const { return runs_; }
  int Count(TimedTapSequence::TimedTapColors color) const { return counts_[static_cast<int>(color)]; }
  static platform::Rgba ColorOf(TimedTapSequence::TimedTapColors color);
  // The grade as the result shows it: "PERFECT", "GREAT", "GOOD", "OK" or "MISS".
  static std::string_view WordOf(TimedTapSequence::TimedTapColors color);
  // The result line for a grade ("PERFECT!"; a miss gets no cheer) and the tally line.
  static std::string ResultLine(TimedTapSequence::TimedTapColors color);
  std::string TallyLine() const;

  static void describe(platform::Fields<TimedTapShowcase>& f) {
    f.add("sequence", &TimedTapShowcase::sequence);
    f.add("arrowSpeed", &TimedTapShowcase::arrowSpeed);
    f.add("firstDelay", &TimedTapShowcase::firstDelay);
    f.add("againDelay", &TimedTapShowcase::againDelay);
    f.add("resultText", &TimedTapShowcase::resultText);
    f.add("tallyText", &TimedTapShowcase::tallyText);
  }

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  void Sequence_OnSequenceStopped(TimedTapSequence::TimedTapColors color);
  void Begin();
  int runs_ = 0;
  int counts_[5] = {};
  bool subscribed_ = false;
};

// Rounds of the tap-fast gauge: shows its hand and gauge, runs for `roundSeconds`, stops, shows
// the best fill of the round, and starts the next round `againDelay` later. The fill is shown
// as a percentage while the round runs.
class TapFastShowcase : public platform::Component {
 public:
  platform::Ref<TapFastSequence> sequence;
  platform::Ref<TapFastSequenceUI> ui;
  float firstDelay = 0.8f;    // [Units: s]
  float roundSeconds = 6;     // [Units: s]
  float againDelay = 2;       // [Units: s]
  platform::Ref<platform::UiText> percentText;  // the fill now, then the round's best

  int Rounds() const { return rounds_; }
  float BestOfRound() const { return best_; }

  static void describe(platform::Fields<TapFastShowcase>& f) {
    f.add("sequence", &TapFastShowcase::sequence);
    f.add("ui", &TapFastShowcase::ui);
    f.add("firstDelay", &TapFastShowcase::firstDelay);
    f.add("roundSeconds", &TapFastShowcase::roundSeconds);
    f.add("againDelay", &TapFastShowcase::againDelay);
    f.add("percentText", &TapFastShowcase::percentText);
  }

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void BeginRound();
  void EndRound();
  int rounds_ = 0;
  float best_ = 0;
};

}  // namespace kit
