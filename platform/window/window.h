// Slip Away. The window: an SDL window with an OpenGL ES 3.0 context, its event pump, the SDL
// input source (touches, the mouse as a touch, keys) and the rumble device for haptics.
// The app opens one window; the renderer (platform/render) draws into its context.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/input/input.h"
#include "platform/math/math.h"

namespace platform {

struct WindowOptions {
  std::string title = "Slip Away";
  int width = 540;         // [Units: screen points] [Limit: >= 1] 9:16 portrait by default
  int height = 960;        // [Units: screen points] [Limit: >= 1]
  bool resizable = true;
  bool highDpi = true;     // draw at the display's full pixel density
  bool vsync = true;
  bool offscreen = false;  // no visible window: SDL's offscreen video driver (an EGL pbuffer)
  // The window appears at its first present, with that frame in it, rather than as an empty
  // (black) rectangle while the GL driver starts and the first frame is made.
  bool showOnFirstPresent = true;
  // Painted by the windowing system the moment the window appears, until that frame lands in
  // it (X11; elsewhere the system's own). Unset: whatever lies beneath shows through.
  std::optional<Rgba> background;
  bool rumble = true;      // forward haptics to the first game controller that can rumble
};

// What the pump saw besides input.
struct WindowEvents {
  bool quit = false;     // the window was closed or the system asked the app to quit
  bool paused = false;   // the app went to the background or lost the focus
  bool resumed = false;  // the app came back
  bool resized = false;  // the drawable size changed
};

class SdlInputSource;

class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and its GL context; returns the reason on failure (no display, no GL).
  // Installs the window's input source as the engine's input and its rumble as the haptics
  // device. With `offscreen` set, selects SDL's offscreen driver before SDL starts.
  std::optional<std::string> open(const WindowOptions& options = {});
  void close();
  bool isOpen() const { return window_ != nullptr; }
  bool offscreen() const { return options_.offscreen; }

  // Reads every pending SDL event: input goes to the input source (reported at the engine's next
  // input poll), the rest is summed up in the result. Call once per frame before Engine::frame.
  // With `forwardInput` false the input is read and dropped (a splash has nothing to touch).
  WindowEvents pumpEvents(bool forwardInput = true);
  // Shows the frame drawn since the last present (waits for vsync when asked for); the first
  // one also shows the window.
  void present();
  int presentCount() const { return presents_; }  // presents since open()
  void makeCurrent();
  // Full screen (the desktop's size) and back; F11 does it from the pump.
  void toggleFullscreen();
  // Every finger (and the held mouse button) is let go of, as when the app leaves the foreground.
  void cancelTouches();
  // Called the moment the system hides the window or shows it again (a browser tab switched away
  // and back: it runs no frames meanwhile, so the app hears of it outside its frames). While a
  // handler is set, hiding is no longer also reported by pumpEvents() as `paused`.
  void setSystemPauseHandler(std::function<void(bool paused)> handler);

  int width() const;   // [Units: px] drawable width
  int height() const;  // [Units: px] drawable height
  Vec2 size() const { return Vec2(static_cast<float>(width()), static_cast<float>(height())); }
  float dpi() const { return dpi_; }  // dots per inch of the drawable; 160 when the display does not say
  // "OpenGL ES 3.2 Mesa ..." and the like; empty until open.
  const std::string& glVersion() const { return glVersion_; }

  // The input source fed by pumpEvents(); open() installs it with Input::setSource.
  std::shared_ptr<InputSource> input() const;

  // True when a display server is reachable (a visible window can open).
  static bool displayAvailable();
  // Expires when the window closes or is destroyed (its GL context with it): what was drawn
  // with the context, a renderer's GL objects, is gone then, and the renderer lets go of it.
  std::weak_ptr<const bool> contextToken() const { return context_ ? contextLife_ : nullptr; }

 private:
  void updateScreen();

  WindowOptions options_;
  void* window_ = nullptr;   // SDL_Window
  void* context_ = nullptr;  // SDL_GLContext
  void* rumble_ = nullptr;   // SDL_GameController
  std::shared_ptr<SdlInputSource> input_;
  std::shared_ptr<const bool> contextLife_;
  std::string glVersion_;
  float dpi_ = 160;
  int drawableW_ = 0, drawableH_ = 0;
  int presents_ = 0;
  bool paused_ = false;
  bool fullscreen_ = false;
  bool sdlStarted_ = false;
  std::function<void(bool)> systemPause_;
};

}  // namespace platform
