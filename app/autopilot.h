// Slip Away. The autopilot: a player made of code that steers the runner with the same kind of
// touches a finger makes (so the whole input path is used), from what a player sees: where the
// crowds, the officers (and the rings of their sight) and the treasures are. Its rules, first
// that applies:
//   1. An officer ahead: get into the crowd before it (stay in the middle of its box while the
//      officer is near); with no crowd to reach, keep to the side of the strip away from it.
//   2. A treasure ahead that no officer watches: go and take it.
//   3. Otherwise weave gently about the centre line.
// Between runs it taps through the screens as a finger would: anywhere on the start screen, and
// on try again or continue once the button has come up and a press there would hit it, and
// through the between-levels screens (chests, reward bar, reward won, the video placeholder).
// Without it nobody steers a headless run. To lose on purpose (a soak that fails as well as
// wins), it can let go for a share of the attempts: a lapsed attempt is never steered.
#pragma once

#include "platform/input/input.h"

namespace kit {
class UIButton;
struct GameScreens;
}
namespace platform {
class SplineComponent;
}
namespace runner {
class CharacterLocomotion;
}

namespace app {

// ---- What the pilots share: the finger, its drags, and the taps through the screens -------

// The pilots' finger on the glass: its touch tracker, whether it is down and where, and the id
// its next touch takes.
struct PilotFinger {
  platform::TouchTracker tracker;
  bool down = false;
  platform::Vec2 at{0};
  int nextId = 0;
};

// A point as a player reads the track: how far along it, and how far right of its centre line.
struct TrackPlace {
  float along = 0;
  float lateral = 0;
};
TrackPlace placeOnTrack(const platform::SplineComponent& spline, const platform::Vec3& point);

// The main character's running ability while it runs and a finger can steer it (the level
// started, a spline to follow, a swipe that moves it sideways); else null.
runner::CharacterLocomotion* steerableRun();
// Where the steered runner is: along the level's track, and across it from the centre line.
TrackPlace runnerPlace(const runner::CharacterLocomotion& run);

// Lifts the steering finger if it is down, and reports the frame's touches.
void liftSteering(PilotFinger& finger, platform::InputFrame& frame, float realTime);
// Drags the steering finger to ask the runner for `sideSpeed` (wu/s, right positive) this
// frame, as fast as a finger crossing the screen in `fingerReach` seconds can; it puts the
// finger down in the middle first and lifts it near the screen's edge, to put it down again.
void dragFinger(PilotFinger& finger, platform::InputFrame& frame, float realTime,
                const runner::CharacterLocomotion& run, float sideSpeed, float fingerReach);

// Taps through the screens between runs as a finger would: anywhere on the start screen, and
// on try again or continue once the button has come up and a press there would hit it (looked
// at `buttonLook` seconds first), and through the between-levels screens.
class ScreenTaps {
 public:
  // A tap on the screens when one is due this frame: true when the frame is the tap's (the
  // steering finger, if down, lifts first).
  bool poll(PilotFinger& finger, platform::InputFrame& frame, float realTime, float buttonLook);

 private:
  // The button of the between-levels screens to tap next, if one is up.
  static const kit::UIButton* economyButton(const kit::GameScreens& screens);
  static constexpr float kVideoWatched = 3;  // [Units: s] of the placeholder before finishing it
  // The tapping finger: down in one frame, lifted in the next.
  bool tapping_ = false;
  platform::Vec2 tapAt_{0};
  const void* seenButton_ = nullptr;  // the button looked at, and since when
  float seenSince_ = 0;
};

// ---- The autopilot --------------------------------------------------------------------------

class Autopilot : public platform::InputSource {
 public:
  float weaveAmplitude = 1.8f;  // [Units: wu] sideways swing around the centre line
  float weavePeriod = 6.0f;     // [Units: s] one swing left and right
  float gain = 2.0f;            // [Units: 1/s] sideways speed asked per unit off the wanted line
  float maxSideSpeed = 3.0f;    // [Units: wu/s] sideways speed asked at most
  float fingerReach = 0.25f;    // [Units: s] a finger crosses the screen's width in no less
  float dangerAhead = 40;       // [Units: wu] officers this far ahead along the track count
  float sightMargin = 2.5f;     // [Units: wu] kept beyond an officer's ring of sight
  float treasureAhead = 30;     // [Units: wu] treasures this far ahead are worth a detour
  float crowdReach = 45;        // [Units: wu] crowds starting this far ahead can be reached
  float buttonLook = 0.8f;      // [Units: s] a button is looked at this long before it is tapped
  float lapseShare = 0;         // [Range: 0-1] of the attempts it lets go of the finger for

  // Whether the attempt numbered `attempt` (from 0) is one it lets go of: the same for every run,
  // spread evenly, and apart from the game's own random numbers.
  static bool lapses(long attempt, float share);

  void poll(platform::InputFrame& frame, float realTime) override;

 private:
  // Where the runner should be across the track now, from the rules above.
  float wantedLateral(const runner::CharacterLocomotion& run, float along, float halfWidth) const;
  // The finger: down while steering, lifted and put back in the middle near the screen's edge.
  PilotFinger finger_;
  ScreenTaps taps_;
  // The attempts seen start (the level started), and whether the current one is let go.
  bool levelStarted_ = false;
  long attempts_ = 0;
  bool lapsed_ = false;
};

}  // namespace app
