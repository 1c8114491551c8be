// Slip Away. The showcase pilot: taps the mini-games' and the costume panel's showcase scenes
// as a player would. On the timed tap it waits for the arrow to reach the angle it aims at (a
// new aim each run, so every grade shows up); on the tap-fast gauge it taps in bursts with
// rests, so the fill rises and drains; on the costume panel it presses the arrows up and down
// every row and flips the toggles, each press at the middle of what it presses, only once a
// press there would reach it. Anywhere else it hands the frame to the player it wraps (the
// level autopilot), so it can stand in for that one in every run.
#pragma once

#include <memory>

#include "platform/input/input.h"
#include "platform/scene/scene_node.h"

namespace app {

class ShowcasePilot : public platform::InputSource {
 public:
  float costumeEvery = 0.7f;  // [Units: s] between two presses on the costume panel
  float tapFastEvery = 0.11f; // [Units: s] between two taps of a burst
  float burstSeconds = 2.4f;  // [Units: s] of tapping, then as long again resting

  explicit ShowcasePilot(std::shared_ptr<platform::InputSource> otherwise = nullptr)
      : otherwise_(std::move(otherwise)) {}
  void poll(platform::InputFrame& frame, float realTime) override;

 private:
  bool timedTap(float realTime, platform::Vec2& at);
  bool tapFast(float realTime, platform::Vec2& at);
  bool costume(float realTime, platform::Vec2& at);

  std::shared_ptr<platform::InputSource> otherwise_;
  platform::TouchTracker tracker_;
  int nextId_ = 0;
  bool lifting_ = false;
  platform::Vec2 tapAt_{0};
  int timedRuns_ = 0;       // runs tapped, to pick the next aim
  bool timedAimed_ = false; // the current run has been tapped
  float lastTap_ = -100;
  int costumeStep_ = 0;
};

}  // namespace app
