// Slip Away. The showcase pilot.
#include "app/showcase_pilot.h"

#include <cmath>

#include "app/taps.h"
#include "kit/costume/tobbin_ui_manager.h"
#include "kit/sequences/tap_fast.h"
#include "kit/sequences/timed_tap.h"
#include "platform/scene/engine.h"
#include "platform/ui/events.h"

namespace app {

// Taps at most once per run of the sequence: timedAimed_ latches on the tap and clears only when a
// poll finds the sequence not started.
bool ShowcasePilot::timedTap(float, platform::Vec2& at) {
  const kit::TimedTapSequence* seq = kit::TimedTapSequence::Instance();
  if (!seq) return false;
  if (!seq->IsSequenceStarted()) {
    // Only a run that was tapped moves on to the next aim; one that ended untapped leaves the same
    // aim for the next.
    if (timedAimed_) ++timedRuns_;
    timedAimed_ = false;
    return false;
  }
  const kit::TimedTapSequenceUI* ui = seq->timeTapUI.get();
  if (!ui || timedAimed_) return false;
  // One aim a run, through every band: Green, LightGreen, Yellow, Orange, Red, Green, ...
  static constexpr float kAims[] = {46, 55, 24, 74, 7};
  const float aim = kAims[timedRuns_ % 5];
  // The window is 2.4 wide in all: for the aim 46 it accepts 44.8 to 47.2. An arrow that steps
  // over it between two polls gets no tap then.
  if (std::abs(ui->CurrentAngle() - aim) > 1.2f) return false;
  timedAimed_ = true;
  const platform::Vec2 screen = platform::Input::screenSize();
  at = {screen.x * 0.5f, screen.y * 0.5f};
  return true;
}

bool ShowcasePilot::tapFast(float realTime, platform::Vec2& at) {
  const kit::TapFastSequence* seq = kit::TapFastSequence::Instance();
  if (!seq || !seq->IsSequenceStarted()) return false;
  // The phase comes from realTime, not from the sequence's start, so the first burst may be cut
  // short. With 2.4 s bursts, 6.0 s leaves 1.2 and taps, 8.0 s leaves 3.2 and rests.
  if (std::fmod(realTime, 2 * burstSeconds) > burstSeconds) return false;  // resting: it drains
  if (realTime - lastTap_ < tapFastEvery) return false;
  const platform::Vec2 screen = platform::Input::screenSize();
  at = {screen.x * 0.5f, screen.y * 0.45f};
  return true;
}

bool ShowcasePilot::costume(float realTime, platform::Vec2& at) {
  const kit::TobbinUIManager* panel = platform::Engine::current().findFirst<kit::TobbinUIManager>();
  if (!panel || realTime - lastTap_ < costumeEvery) return false;
  // Up every row and back down, the toggles off and on again, round and round.
  using P = kit::TobbinUIManager;
  // Exactly one of the two member pointers is set in each entry; the target lookup takes the
  // toggle whenever button is null.
  struct Press {
    platform::Ref<platform::UiButton> P::*button;
    platform::Ref<platform::UiToggle> P::*toggle;
    int times;
  };
  static const Press script[] = {
      {&P::DressRightBtn, nullptr, 3}, {&P::ShirtRightBtn, nullptr, 3}, {&P::PantRightBtn, nullptr, 4},
      {nullptr, &P::HatToggle, 1},     {nullptr, &P::WatchToggle, 1},   {nullptr, &P::ShoesToggle, 1},
      {&P::ShirtLeftBtn, nullptr, 2},  {&P::PantLeftBtn, nullptr, 3},   {&P::DressLeftBtn, nullptr, 1},
      {&P::DressLeftBtn, nullptr, 1},  {nullptr, &P::HatToggle, 1},     {nullptr, &P::WatchToggle, 1},
      {nullptr, &P::ShoesToggle, 1},   {&P::DressLeftBtn, nullptr, 1},  {&P::DressRightBtn, nullptr, 3},
      {&P::ShirtLeftBtn, nullptr, 1},  {&P::PantLeftBtn, nullptr, 1},   {&P::DressLeftBtn, nullptr, 3},
  };
  // Walks the repeat counts to find the entry. Step 7 passes two entries of 3, leaving 1, so it is
  // the second PantRightBtn press.
  int step = costumeStep_;
  const Press* press = nullptr;
  for (const Press& p : script) {
    if (step < p.times) {
      press = &p;
      break;
    }
    step -= p.times;
  }
  // The counts add up to 32, so step 32 finds no entry and the script restarts on the next poll.
  if (!press) {
    costumeStep_ = 0;
    return false;
  }
  const platform::Component* target = press->button ? static_cast<const platform::Component*>((panel->*press->button).get())
                                                    : static_cast<const platform::Component*>((panel->*press->toggle).get());
  if (!target || !tapPoint(target->node(), at)) {
    // lastTap_ stays as it was, so the next entry is tried without another costumeEvery wait.
    ++costumeStep_;  // not there to press (a hidden row): the next one
    return false;
  }
  ++costumeStep_;
  return true;
}

void ShowcasePilot::poll(platform::InputFrame& frame, float realTime) {
  // Comes before the scene check, so a finger still lifts, under the id it pressed with, when the
  // showcase has just gone.
  if (lifting_) {  // the finger that went down last frame lifts
    liftFinger(tracker_, nextId_, tapAt_, frame, realTime);
    lifting_ = false;
    ++nextId_;
    return;
  }
  const bool showcase = kit::TimedTapSequence::Instance() || kit::TapFastSequence::Instance() ||
                        platform::Engine::current().findFirst<kit::TobbinUIManager>();
  if (!showcase) {
    if (otherwise_) otherwise_->poll(frame, realTime);
    return;
  }
  platform::Vec2 at{0};
  // The first to return true ends the chain, so one finger at most goes down. timedTap stays first
  // because it must see the sequence stopped to rearm itself.
  if (!timedTap(realTime, at) && !tapFast(realTime, at) && !costume(realTime, at)) {
    tracker_.emit(frame, realTime);
    return;
  }
  lastTap_ = realTime;
  tapAt_ = at;
  pressFinger(tracker_, nextId_, tapAt_, frame, realTime);
  lifting_ = true;
}

}  // namespace app
