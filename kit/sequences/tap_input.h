// Slip Away. The mini-games' one question to the input: did a tap (a primary press) begin in
// this frame? A finger that went down or the pointer pressed, counted once per frame.
#pragma once

#include "platform/input/input.h"

namespace kit {

inline bool TapBeganThisFrame() {
  if (platform::Input::pointerWentDown()) return true;
  for (const platform::Touch& t : platform::Input::touches())
    if (t.phase == platform::TouchPhase::Began) return true;
  return false;
}

}  // namespace kit
