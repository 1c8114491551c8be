// Slip Away. Input state and the shared touch bookkeeping.
#include "platform/input/input.h"

#include <algorithm>

namespace platform {
namespace {
// Holds the current input frame in one global State, which the static accessors of Input read, and
// turns raw finger events into per-frame touches. Input::poll builds the next frame from the
// source and only then replaces the old one, so code running inside a source's poll still sees the
// previous frame. ScriptedInput replays its queue through a TouchTracker, whose events for a frame
// must all come before emit.
struct State {
  InputFrame frame;
  std::shared_ptr<InputSource> source;
  Vec2 screen{720, 1280};
  float dpi = 160;
};
State g_input;
const Touch kNoTouch{};
}  // namespace

TouchTracker::Finger* TouchTracker::find(int id) {
  for (auto& f : fingers_)
    if (f.touch.id == id) return &f;
  return nullptr;
}

void TouchTracker::down(int id, Vec2 position, float time) {
  Finger* f = find(id);
  // Growing the list can move the fingers already in it, so pointers from an earlier find() must
  // not be kept across this call.
  if (!f) f = &fingers_.emplace_back();
  // A second down without an up is a fresh touch at the new place.
  f->touch = {id, position, Vec2(0), 0, TouchPhase::Began};
  f->frameStart = position;
  f->lastReport = time;
  f->changed = true;
}

void TouchTracker::move(int id, Vec2 position, float time) {
  Finger* f = find(id);
  if (!f || f->touch.phase == TouchPhase::Ended || f->touch.phase == TouchPhase::Canceled) return;
  if (!f->changed) {
    // First change this frame: deltas are measured from the previous frame's report.
    f->frameStart = f->touch.position;
    // Runs once per frame, before `changed` is set. With 100 reported last, moves to 110 and then
    // 130 give a deltaPosition of 30, not 20, because frameStart stays at 100.
    f->touch.deltaTime = time - f->lastReport;
    f->touch.phase = TouchPhase::Moved;
  }
  f->touch.position = position;
  f->touch.deltaPosition = position - f->frameStart;
  f->changed = true;
}

void TouchTracker::still(Finger& f, float time) {
  // A frame without movement reports none, whatever the frame before it moved.
  f.frameStart = f.touch.position;
  f.touch.deltaPosition = Vec2(0);
  f.touch.deltaTime = time - f.lastReport;
}

void TouchTracker::up(int id, Vec2 position, float time) {
  Finger* f = find(id);
  if (!f) return;
  // A lift at a new place counts as a final move, so its change is still reported. At the same
  // place, still() clears the old delta, unless an event this frame has already set it.
  if (position != f->touch.position) move(id, position, time);
  else if (!f->changed) still(*f, time);
  f->touch.phase = TouchPhase::Ended;
  f->changed = true;
}

void TouchTracker::cancel(int id, float time) {
  if (Finger* f = find(id)) {
    if (!f->changed) still(*f, time);
    f->touch.phase = TouchPhase::Canceled;
    f->changed = true;
  }
}

void TouchTracker::emit(InputFrame& frame, float time) {
  for (auto& f : fingers_) {
    if (!f.changed) {
      // Must run before lastReport is overwritten below, or the delta time would be 0.
      still(f, time);
      f.touch.phase = TouchPhase::Stationary;
    }
    frame.touches.push_back(f.touch);
    f.lastReport = time;
    f.changed = false;
  }
  // Erased only after being pushed, so a lifted finger is reported in one last frame. The order of
  // the remaining fingers is kept.
  std::erase_if(fingers_, [](const Finger& f) {
    return f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Canceled;
  });
}

void ScriptedInput::poll(InputFrame& frame, float realTime) {
  frame.keysDown = std::move(keys_);
  // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
  keys_.clear();
  for (const Event& e : events_) {
    switch (e.kind) {
      case Ev::Down: tracker_.down(e.id, e.position, realTime); break;
      case Ev::Move: tracker_.move(e.id, e.position, realTime); break;
      case Ev::Up: tracker_.up(e.id, e.position, realTime); break;
    }
  }
  events_.clear();
  tracker_.emit(frame, realTime);
  if (!frame.touches.empty()) {
    // The first touch is the finger tracked longest, and it drives the pointer. Without touches
    // the position passed in stays.
    const Touch& t = frame.touches.front();
    frame.pointerPosition = t.position;
    frame.pointerWentDown = t.phase == TouchPhase::Began;
    frame.pointerWentUp = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    frame.pointerHeld = !frame.pointerWentUp;
  }
}

bool Input::keyDown(Key key) {
  const auto& k = g_input.frame.keysDown;
  return std::find(k.begin(), k.end(), key) != k.end();
}
int Input::touchCount() { return static_cast<int>(g_input.frame.touches.size()); }
const Touch& Input::touch(int index) {
  // Any index out of range gives the shared default touch, so the returned reference is always
  // valid.
  if (index < 0 || index >= touchCount()) return kNoTouch;
  return g_input.frame.touches[static_cast<std::size_t>(index)];
}
const std::vector<Touch>& Input::touches() { return g_input.frame.touches; }
bool Input::pointerHeld() { return g_input.frame.pointerHeld; }
bool Input::pointerWentDown() { return g_input.frame.pointerWentDown; }
bool Input::pointerWentUp() { return g_input.frame.pointerWentUp; }
Vec2 Input::pointerPosition() { return g_input.frame.pointerPosition; }
float Input::dpi() { return g_input.dpi; }
Vec2 Input::screenSize() { return g_input.screen; }

void Input::setSource(std::shared_ptr<InputSource> source) { g_input.source = std::move(source); }
InputSource* Input::source() { return g_input.source.get(); }
void Input::setScreen(Vec2 sizePx, float dpi) {
  g_input.screen = sizePx;
  g_input.dpi = dpi;
}

void Input::poll(float realTime) {
  InputFrame next;
  // The held pointer persists until a source says otherwise.
  next.pointerPosition = g_input.frame.pointerPosition;
  // Without a source the frame has no keys, touches or pointer flags, just the old position.
  if (g_input.source) g_input.source->poll(next, realTime);
  g_input.frame = std::move(next);
}

void Input::reset() { g_input = State{}; }

}  // namespace platform
