// Slip Away. The SDL window, its GL context, the event pump and the SDL input source.
#include "platform/window/window.h"

#include <SDL.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/core/log.h"
#include "platform/fx/haptics.h"
#include "platform/window/system_window.h"

namespace platform {

// Turns SDL's touch, mouse and key events into the engine's input frames. Events are queued by
// the pump and replayed into the touch tracker at the engine's next poll, stamped with the
// engine's real clock, so a touch's delta time counts whole frames as the game sees them.
// A finger begins or ends at most once a frame: a tap shorter than a frame (its press and its
// release in one poll, as a slow frame or a quick finger gives) is pressed in that frame and
// released in the next, so the game sees both.
// The arrow keys (and A, D) steer with a finger of their own: held, it goes down in the middle of
// the screen's lower part and moves sideways at kKeySteerSpeed; let go, it lifts. So the keys
// steer by the same path as a finger, and a recording holds them as touches.
class SdlInputSource : public InputSource {
 public:
  // Queues one event for the next poll(). drawable is the window's size in pixels and points its
  // size in the units mouse events use; the two differ on high-density screens.
  void handle(const SDL_Event& e, Vec2 drawable, Vec2 points);
  void cancelAll();
  void poll(InputFrame& frame, float realTime) override;

 private:
  enum class Kind { Down, Move, Up, Cancel };
  struct Raw {
    Kind kind;
    int id;
    Vec2 position;
    long long key = 0;  // the finger (or the mouse) whose touch id an Up or a Cancel frees
  };
  static constexpr long long kMouseKey = -0x4D4F555345;  // no SDL finger id is negative like this
  static constexpr long long kKeysKey = -0x4B455953;      // the keys' finger
  static constexpr float kKeySteerSpeed = 0.5f;           // [Units: screen widths per s]

  int idFor(long long key, bool create);
  // The keys' finger for this poll: down, moved or lifted as the steering keys are held.
  void steerByKeys(float realTime);

  std::vector<Raw> raws_;  // waiting for the next poll, in order
  std::vector<Key> keys_;
  std::vector<std::pair<long long, int>> slots_;  // live finger (or the mouse) -> touch id
  TouchTracker tracker_;
  Vec2 hover_{0};
  bool hoverKnown_ = false;
  bool leftHeld_ = false, rightHeld_ = false;
  bool keyFingerDown_ = false;
  Vec2 keyFinger_{0};
  Vec2 drawable_{0};
  float lastPoll_ = 0;
};

namespace {

// Keys outside this list give nullopt, and handle() drops them. Both Enter keys count as one.
std::optional<Key> keyOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_r: return Key::R;
    case SDLK_t: return Key::T;
    case SDLK_e: return Key::E;
    case SDLK_y: return Key::Y;
    case SDLK_g: return Key::G;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: return std::nullopt;
  }
}

// Rumble strength (low, high motor) and length for each haptic pattern.
void rumble(SDL_GameController* pad, HapticType type) {
  struct Pulse {
    Uint16 low, high;
    Uint32 ms;
  };
  static constexpr Pulse pulses[] = {
      {0x3000, 0x5000, 25},   // light impact
      {0x7000, 0x9000, 45},   // medium impact
      {0x6000, 0xC000, 120},  // success
      {0xD000, 0x4000, 250},  // failure
  };
  const Pulse& p = pulses[static_cast<int>(type)];
  SDL_GameControllerRumble(pad, p.low, p.high, p.ms);
}

#if defined(__EMSCRIPTEN__)
// A phone's browser has no rumble motors to drive, but it may vibrate: each pattern as
// vibrate()'s on and off times in milliseconds. Browsers refuse (with a console error) until
// the player has touched the page.
EM_JS(void, vibrate, (int type), {
  const patterns = [[12], [25], [20, 60, 30], [60, 40, 120]];
  if (!navigator.vibrate) return;
  if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
  navigator.vibrate(patterns[type] || [20]);
});
#endif

// SDL's event watch: the system hiding or showing the window, told to the handler at once.
int watchSystemPause(void* handler, SDL_Event* e) {
  if (e->type != SDL_WINDOWEVENT) return 0;
  const bool hidden = e->window.event == SDL_WINDOWEVENT_HIDDEN;
  if (hidden || e->window.event == SDL_WINDOWEVENT_SHOWN)
    (*static_cast<std::function<void(bool)>*>(handler))(hidden);
  return 0;
}

}  // namespace

// A linear search is enough, as there is one entry for each finger down plus the mouse. A key that
// already has a slot keeps its id even when create is set.
int SdlInputSource::idFor(long long key, bool create) {
  for (auto& [k, id] : slots_)
    if (k == key) return id;
  if (!create) return -1;
  // With ids 0 and 2 taken, the next finger gets 1.
  int id = 0;  // the lowest id no live finger holds, as phones number fingers
  while (std::any_of(slots_.begin(), slots_.end(), [&](auto& s) { return s.second == id; })) ++id;
  slots_.emplace_back(key, id);
  return id;
}

void SdlInputSource::handle(const SDL_Event& e, Vec2 drawable, Vec2 points) {
  const Vec2 perPoint = points.x > 0 && points.y > 0 ? drawable / points : Vec2(1);
  auto fromPoints = [&](int x, int y) {
    return Vec2(static_cast<float>(x) * perPoint.x, drawable.y - static_cast<float>(y) * perPoint.y);
  };
  auto fromNormalised = [&](float x, float y) { return Vec2(x * drawable.x, (1.0f - y) * drawable.y); };

  drawable_ = drawable;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const SDL_Keycode sym = e.key.keysym.sym;
      if (sym == SDLK_LEFT || sym == SDLK_a) leftHeld_ = down;
      if (sym == SDLK_RIGHT || sym == SDLK_d) rightHeld_ = down;
      if (down && !e.key.repeat)
        if (auto k = keyOf(sym)) keys_.push_back(*k);
      break;
    }
    case SDL_FINGERDOWN: {
      const long long key = static_cast<long long>(e.tfinger.fingerId);
      raws_.push_back({Kind::Down, idFor(key, true), fromNormalised(e.tfinger.x, e.tfinger.y)});
      break;
    }
    case SDL_FINGERMOTION: {
      const int id = idFor(static_cast<long long>(e.tfinger.fingerId), false);
      if (id >= 0) raws_.push_back({Kind::Move, id, fromNormalised(e.tfinger.x, e.tfinger.y)});
      break;
    }
    case SDL_FINGERUP: {
      const long long key = static_cast<long long>(e.tfinger.fingerId);
      const int id = idFor(key, false);
      if (id >= 0) raws_.push_back({Kind::Up, id, fromNormalised(e.tfinger.x, e.tfinger.y), key});
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      hover_ = fromPoints(e.button.x, e.button.y);
      hoverKnown_ = true;
      raws_.push_back({Kind::Down, idFor(kMouseKey, true), hover_});
      break;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      hover_ = fromPoints(e.motion.x, e.motion.y);
      hoverKnown_ = true;
      const int id = idFor(kMouseKey, false);
      if (id >= 0) raws_.push_back({Kind::Move, id, hover_});
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      hover_ = fromPoints(e.button.x, e.button.y);
      const int id = idFor(kMouseKey, false);
      if (id >= 0) raws_.push_back({Kind::Up, id, hover_, kMouseKey});
      break;
    }
    default: break;
  }
}

void SdlInputSource::steerByKeys(float realTime) {
  const float dt = std::clamp(realTime - lastPoll_, 0.0f, 0.1f);
  lastPoll_ = realTime;
  const int direction = (rightHeld_ ? 1 : 0) - (leftHeld_ ? 1 : 0);
  const bool steering = leftHeld_ || rightHeld_;
  if (steering && !keyFingerDown_) {
    keyFinger_ = Vec2(drawable_.x * 0.5f, drawable_.y * 0.3f);
    raws_.push_back({Kind::Down, idFor(kKeysKey, true), keyFinger_});
    keyFingerDown_ = true;
  } else if (steering) {
    keyFinger_.x += static_cast<float>(direction) * kKeySteerSpeed * drawable_.x * dt;
    const int id = idFor(kKeysKey, false);
    if (id >= 0) raws_.push_back({Kind::Move, id, keyFinger_});
  } else if (keyFingerDown_) {
    const int id = idFor(kKeysKey, false);
    if (id >= 0) raws_.push_back({Kind::Up, id, keyFinger_, kKeysKey});
    keyFingerDown_ = false;
  }
}

void SdlInputSource::cancelAll() {
  leftHeld_ = rightHeld_ = keyFingerDown_ = false;
  for (auto& [key, id] : slots_) {
    // A finger already lifted (its release not yet reported) needs no cancel.
    const bool lifted = std::any_of(raws_.begin(), raws_.end(), [&, id = id](const Raw& r) {
      return r.id == id && (r.kind == Kind::Up || r.kind == Kind::Cancel);
    });
    if (!lifted) raws_.push_back({Kind::Cancel, id, Vec2(0), key});
  }
}

void SdlInputSource::poll(InputFrame& frame, float realTime) {
  steerByKeys(realTime);
  frame.keysDown = std::move(keys_);
  keys_.clear();
  std::vector<Raw> later;  // a finger's second beginning or end this frame, and all after it
  std::vector<int> edged, waiting;
  std::vector<long long> ended;
  auto holds = [](const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  for (const Raw& r : raws_) {
    const bool edge = r.kind != Kind::Move;
    if (holds(waiting, r.id) || (edge && holds(edged, r.id))) {
      waiting.push_back(r.id);
      later.push_back(r);
      continue;
    }
    if (edge) edged.push_back(r.id);
    switch (r.kind) {
      case Kind::Down: tracker_.down(r.id, r.position, realTime); break;
      case Kind::Move: tracker_.move(r.id, r.position, realTime); break;
      case Kind::Up: tracker_.up(r.id, r.position, realTime); break;
      case Kind::Cancel: tracker_.cancel(r.id, realTime); break;
    }
    if (r.kind == Kind::Up || r.kind == Kind::Cancel) ended.push_back(r.key);
  }
  raws_ = std::move(later);
  tracker_.emit(frame, realTime);
  // Ids of fingers that ended are free again once their last frame has been reported (unless
  // the same finger is down again in what waits for the next frame).
  for (long long key : ended) {
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](auto& s) { return s.first == key; });
    if (slot == slots_.end()) continue;
    const bool again = std::any_of(raws_.begin(), raws_.end(), [&](const Raw& r) {
      return r.id == slot->second && r.kind == Kind::Down;
    });
    if (!again) slots_.erase(slot);
  }

  bool held = false;
  for (const Touch& t : frame.touches) {
    const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    frame.pointerWentDown = frame.pointerWentDown || t.phase == TouchPhase::Began;
    frame.pointerWentUp = frame.pointerWentUp || ended;
    held = held || !ended;
  }
  frame.pointerHeld = held;
  if (!frame.touches.empty())
    frame.pointerPosition = frame.touches.front().position;
  else if (hoverKnown_)
    frame.pointerPosition = hover_;
}

// ---- Window ---------------------------------------------------------------------------------

Window::Window() : input_(std::make_shared<SdlInputSource>()) {}

Window::~Window() { close(); }

std::shared_ptr<InputSource> Window::input() const { return input_; }

bool Window::displayAvailable() {
#if defined(__EMSCRIPTEN__)
  return true;  // the page's canvas
#endif
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

std::optional<std::string> Window::open(const WindowOptions& options) {
  close();
  options_ = options;
  if (options.width < 1 || options.height < 1)
    return "window size must be positive, got " + std::to_string(options.width) + "x" +
           std::to_string(options.height);
  if (options.offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // Touches must not also arrive as mouse clicks, nor the mouse as touches: each is handled once.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return std::string("cannot start SDL video: ") + SDL_GetError();
  sdlStarted_ = true;

  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.offscreen || options.showOnFirstPresent) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
  if (!w) {
    std::string why = std::string("cannot open a window: ") + SDL_GetError();
    close();
    return why;
  }
  window_ = w;
  if (options.background) detail::setSystemBackground(w, *options.background);
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    std::string why = std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError();
    close();
    return why;
  }
  context_ = ctx;
  contextLife_ = std::make_shared<const bool>(true);
  SDL_GL_MakeCurrent(w, ctx);
  if (options.vsync && !options.offscreen) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);  // adaptive where it exists
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  using GetString = const unsigned char* (*)(unsigned int);
  if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
    constexpr unsigned kGlVersion = 0x1F02;
    if (const unsigned char* v = getString(kGlVersion)) glVersion_ = reinterpret_cast<const char*>(v);
  }

  float ddpi = 0;
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(w), &ddpi, nullptr, nullptr) == 0 && ddpi > 1)
    dpi_ = ddpi;
  else
    dpi_ = 160;

  if (options.rumble && !options.offscreen && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    for (int i = 0; i < SDL_NumJoysticks() && !rumble_; ++i) {
      if (!SDL_IsGameController(i)) continue;
      SDL_GameController* pad = SDL_GameControllerOpen(i);
      if (pad && SDL_GameControllerHasRumble(pad)) {
        rumble_ = pad;
      } else if (pad) {
        SDL_GameControllerClose(pad);
      }
    }
    if (auto* pad = static_cast<SDL_GameController*>(rumble_))
      Haptics::setDevicePlayer([pad](HapticType t) { rumble(pad, t); });
    else
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
#if defined(__EMSCRIPTEN__)
  if (options.rumble && !rumble_) Haptics::setDevicePlayer([](HapticType t) { vibrate(static_cast<int>(t)); });
#endif

  updateScreen();
  Input::setSource(input_);
  Log::info("window " + std::to_string(drawableW_) + "x" + std::to_string(drawableH_) + " px, " +
            glVersion_ + (options.offscreen ? " (offscreen)" : ""));
  return std::nullopt;
}

void Window::close() {
  setSystemPauseHandler({});
#if defined(__EMSCRIPTEN__)
  if (window_ && options_.rumble && !rumble_) Haptics::setDevicePlayer({});
#endif
  if (rumble_) {
    Haptics::setDevicePlayer({});
    SDL_GameControllerClose(static_cast<SDL_GameController*>(rumble_));
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    rumble_ = nullptr;
  }
  contextLife_.reset();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  window_ = nullptr;
  if (Input::source() == input_.get()) Input::setSource(nullptr);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  sdlStarted_ = false;
  drawableW_ = drawableH_ = 0;
  presents_ = 0;
}

void Window::cancelTouches() { input_->cancelAll(); }

void Window::setSystemPauseHandler(std::function<void(bool paused)> handler) {
  if (systemPause_) SDL_DelEventWatch(watchSystemPause, &systemPause_);
  systemPause_ = std::move(handler);
  if (systemPause_) SDL_AddEventWatch(watchSystemPause, &systemPause_);
}

void Window::updateScreen() {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  // A window can report a zero size; at least 1 keeps divisions by the size finite.
  drawableW_ = std::max(w, 1);
  drawableH_ = std::max(h, 1);
  Input::setScreen(size(), dpi_);
}

int Window::width() const { return drawableW_; }
int Window::height() const { return drawableH_; }

void Window::toggleFullscreen() {
  auto* w = static_cast<SDL_Window*>(window_);
  if (!w) return;
  // Our own record: without a window manager to confirm it, SDL's flag may never say full.
  if (SDL_SetWindowFullscreen(w, fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    Log::warning(std::string("window: cannot switch full screen: ") + SDL_GetError());
    return;
  }
  fullscreen_ = !fullscreen_;
  if (!fullscreen_) SDL_SetWindowSize(w, options_.width, options_.height);
}

WindowEvents Window::pumpEvents(bool forwardInput) {
  WindowEvents out;
  if (!window_) return out;
  auto* w = static_cast<SDL_Window*>(window_);
  int pw = 0, ph = 0;
  SDL_GetWindowSize(w, &pw, &ph);
  const Vec2 drawable = size();
  const Vec2 points(static_cast<float>(pw), static_cast<float>(ph));

  auto pause = [&](bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    (paused ? out.paused : out.resumed) = true;
    if (paused) input_->cancelAll();  // a finger or button lifted while away is never reported
  };

  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING: out.quit = true; break;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND: pause(true); break;
      case SDL_APP_DIDENTERFOREGROUND: pause(false); break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.quit = true; break;
          // With a system pause handler, hiding and showing went to it as they happened (and
          // a focus lost without the window being hidden is no pause).
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED:
            if (!systemPause_) pause(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_RESTORED:
            if (!systemPause_) pause(false);
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: out.resized = true; break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
          toggleFullscreen();
          break;
        }
        if (forwardInput) input_->handle(e, drawable, points);
        break;
      default:
        if (forwardInput) input_->handle(e, drawable, points);
        break;
    }
  }
  const int oldW = drawableW_, oldH = drawableH_;
  updateScreen();  // also re-announces the screen to an engine created after open()
  out.resized = out.resized || oldW != drawableW_ || oldH != drawableH_;
  return out;
}

void Window::present() {
  if (!window_) return;
  auto* w = static_cast<SDL_Window*>(window_);
  // Mapped only now, so that the swap right after fills it: the desktop never shows it empty.
  if (presents_ == 0 && options_.showOnFirstPresent && !options_.offscreen) SDL_ShowWindow(w);
  SDL_GL_SwapWindow(w);
  // Counted after the swap, so the check above is true only for the first frame since open().
  ++presents_;
}

// Does nothing unless both the window and its context exist.
void Window::makeCurrent() {
  if (window_ && context_)
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

}  // namespace platform
