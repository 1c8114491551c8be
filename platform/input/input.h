// Slip Away. What the player did this frame: keys that went down, touches, the primary pointer.
// The engine polls the active InputSource once per frame (SDL in a window; a script or the
// autopilot headless); game code reads the result through the static accessors.
#pragma once

#include <memory>
#include <vector>

#include "platform/math/math.h"

namespace platform {

enum class Key { R, T, E, Y, G, Space, Escape, Enter, Left, Right, Up, Down, Count };

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int id = 0;
  Vec2 position{0};       // [Units: px] from the bottom-left corner of the screen
  Vec2 deltaPosition{0};  // [Units: px] change since the previous frame that reported it
  float deltaTime = 0;    // [Units: s] time since that frame (0 in the frame it began)
  TouchPhase phase = TouchPhase::Began;
};

// One frame of input as a source reports it.
struct InputFrame {
  std::vector<Key> keysDown;
  std::vector<Touch> touches;
  bool pointerHeld = false;
  bool pointerWentDown = false;
  bool pointerWentUp = false;
  Vec2 pointerPosition{0};
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Fills the frame that begins now; `realTime` is the engine's real clock in seconds.
  virtual void poll(InputFrame& frame, float realTime) = 0;
};

// Turns raw finger events (down, move, up with timestamps) into the per-frame touch list with
// phases, position changes and delta times. Used by every source so that all of them agree.
// A touch's change and delta time are measured from the previous frame that reported it, so a
// finger that rested, or events that arrive less often than frames, never shrink a drag; a
// frame in which the finger did not move (the lift frame too) reports no change.
class TouchTracker {
 public:
  void down(int id, Vec2 position, float time);
  void move(int id, Vec2 position, float time);
  void up(int id, Vec2 position, float time);
  void cancel(int id, float time);
  // Emits this frame's touches, reported at `time`, and advances: ended touches are dropped
  // afterwards.
  void emit(InputFrame& frame, float time);

 private:
  struct Finger {
    Touch touch;
    Vec2 frameStart{0};
    float lastReport = 0;  // when the previous frame reported it
    bool changed = false;
  };
  std::vector<Finger> fingers_;
  Finger* find(int id);
  static void still(Finger& f, float time);
};

// A source for tests and headless runs: whatever was queued is reported on the next poll.
class ScriptedInput : public InputSource {
 public:
  void pressKey(Key key) { keys_.push_back(key); }
  void touchDown(int id, Vec2 position) { events_.push_back({Ev::Down, id, position}); }
  void touchMove(int id, Vec2 position) { events_.push_back({Ev::Move, id, position}); }
  void touchUp(int id, Vec2 position) { events_.push_back({Ev::Up, id, position}); }
  void poll(InputFrame& frame, float realTime) override;

 private:
  enum class Ev { Down, Move, Up };
  struct Event {
    Ev kind;
    int id;
    Vec2 position;
  };
  std::vector<Key> keys_;
  std::vector<Event> events_;
  TouchTracker tracker_;
};

class Input {
 public:
  static bool keyDown(Key key);  // went down this frame
  static int touchCount();
  static const Touch& touch(int index);
  static const std::vector<Touch>& touches();
  static bool pointerHeld();
  static bool pointerWentDown();
  static bool pointerWentUp();
  static Vec2 pointerPosition();
  static float dpi();
  static Vec2 screenSize();  // [Units: px]

  // Engine side.
  static void setSource(std::shared_ptr<InputSource> source);
  static InputSource* source();
  static void setScreen(Vec2 sizePx, float dpi);
  static void poll(float realTime);
  static void reset();
};

}  // namespace platform
