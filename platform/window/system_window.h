// Slip Away. What the SDL window needs from the windowing system underneath SDL (internal to
// platform/window): window.cpp calls it; X11's headers stay in system_window.cpp.
#pragma once

#include "platform/math/math.h"

struct SDL_Window;

namespace platform::detail {

// The colour the windowing system paints `window` with when it appears, before the first frame
// lands in it. Only X11 has one to set (SDL leaves it unset there, so whatever lies beneath the
// window shows through); elsewhere this does nothing.
void setSystemBackground(SDL_Window* window, const Rgba& colour);

}  // namespace platform::detail
