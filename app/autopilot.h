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
  float gain = 0.35f;           // steering ratio per unit of distance from the wanted line
  float maxRatio = 0.5f;        // sideways ratio at most (0.5: about 27 degrees off the track)

  void poll(platform::InputFrame& frame, float realTime) override;

 private:
  // The finger: down while steering, lifted and put back in the middle near the screen's edge.
  platform::TouchTracker tracker_;
  bool down_ = false;
  platform::Vec2 finger_{0};
  int nextId_ = 0;
};

}  // namespace app
