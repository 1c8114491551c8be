// Slip Away. The window's background under X11, set through Xlib functions looked up at run time
// (SDL itself loads libX11 that way, so the program links no X library of its own).
#include "platform/window/system_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <bit>
#include <cmath>

namespace platform::detail {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// `value` (0..1) in the bits of a visual's channel mask.
unsigned long channel(float value, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  const float v = value < 0 ? 0 : value > 1 ? 1 : value;
  return (static_cast<unsigned long>(std::lround(v * static_cast<float>(top))) & top) << shift;
}

}  // namespace
#endif

void setSystemBackground(SDL_Window* window, const Rgba& colour) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  static void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return;
  using GetAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
  using SetBackground = int (*)(Display*, ::Window, unsigned long);
  auto getAttributes =
      reinterpret_cast<GetAttributes>(SDL_LoadFunction(x11, "XGetWindowAttributes"));
  auto setBackground =
      reinterpret_cast<SetBackground>(SDL_LoadFunction(x11, "XSetWindowBackground"));
  if (!getAttributes || !setBackground) return;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  XWindowAttributes a;
  // SDL gives a DirectColor window a linear colour map, so both classes take the masks as they are.
  if (!getAttributes(display, xwindow, &a) || !a.visual ||
      (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor))
    return;
  const Visual& v = *a.visual;
  setBackground(display, xwindow,
                channel(colour.r, v.red_mask) | channel(colour.g, v.green_mask) |
                    channel(colour.b, v.blue_mask));
#else
  (void)window;
  (void)colour;
#endif
}

}  // namespace platform::detail
