// Slip Away. The autopilot: a player made of code that steers the runner with the same kind of
// touches a finger makes (so the whole input path is used). It weaves gently along the track
// and keeps to the strip; without it nobody steers a headless run.
#pragma once

#include "platform/input/input.h"

namespace app {

class Autopilot : public platform::InputSource {
 public:
  float weaveAmplitude = 1.8f;  // [Units: wu] sideways swing around the centre line
  float weavePeriod = 6.0f;     // [Units: s] one swing left and right
  float gain = 2.0f;            // [Units: 1/s] sideways speed asked per unit off the wanted line
  float maxSideSpeed = 3.0f;    // [Units: wu/s] sideways speed asked at most
  float fingerReach = 0.25f;    // [Units: s] a finger crosses the screen's width in no less

  void poll(platform::InputFrame& frame, float realTime) override;

 private:
  // The finger: down while steering, lifted and put back in the middle near the screen's edge.
  platform::TouchTracker tracker_;
  bool down_ = false;
  platform::Vec2 finger_{0};
  int nextId_ = 0;
};

}  // namespace app
