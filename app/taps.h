// Slip Away. Taps as a finger makes them, for the pilots that play headless: a press is two
// frames, down and then up where it went down, through the pilot's own touch tracker; and where
// a press on a UI node lands.
#pragma once

#include "platform/input/input.h"
#include "platform/scene/scene_node.h"

namespace app {

// The middle of the node's rectangle, when a press there reaches the node (it is shown and
// nothing lies over it).
bool tapPoint(const platform::SceneNode& node, platform::Vec2& at);

// The finger `id` goes down at `at` in this frame.
void pressFinger(platform::TouchTracker& tracker, int id, platform::Vec2 at, platform::InputFrame& frame,
                 float time);
// The finger `id`, down at `at` since the frame before, lifts.
void liftFinger(platform::TouchTracker& tracker, int id, platform::Vec2 at, platform::InputFrame& frame,
                float time);

}  // namespace app
