// Slip Away. Taps as a finger makes them.
#include "app/taps.h"

#include "platform/scene/engine.h"
#include "platform/ui/events.h"
#include "platform/ui/ui.h"

namespace app {

// Finds where a press reaches a node, and turns one finger's press and lift into frame input. Both
// finger functions tell the tracker first, then have it emit into the frame, then set the pointer
// fields themselves.
bool tapPoint(const platform::SceneNode& node, platform::Vec2& at) {
  if (!node.activeInHierarchy()) return false;
  const platform::UiRect* rect = node.getComponent<platform::UiRect>();
  if (!rect) return false;
  platform::Vec3 corners[4];
  rect->worldCorners(corners);
  at = platform::Vec2((corners[0] + corners[2]) * 0.5f);
  // Climbs from what the press hits towards the root, so landing on a child, such as a label
  // inside a button, still counts. A miss ends the loop at once, with the middle already written
  // to `at`.
  for (const platform::SceneNode* hit = platform::Engine::current().system<platform::UiSystem>().hit(at); hit;
       hit = hit->parent())
    if (hit == &node) return true;
  return false;
}

void pressFinger(platform::TouchTracker& tracker, int id, platform::Vec2 at, platform::InputFrame& frame,
                 float time) {
  tracker.down(id, at, time);
  tracker.emit(frame, time);
  frame.pointerWentDown = true;
  frame.pointerHeld = true;
  frame.pointerPosition = at;
}

void liftFinger(platform::TouchTracker& tracker, int id, platform::Vec2 at, platform::InputFrame& frame,
                float time) {
  tracker.up(id, at, time);
  tracker.emit(frame, time);
  frame.pointerWentUp = true;
  frame.pointerPosition = at;
}

}  // namespace app
