// Slip Away. The human pilot: a player made of code that plays the way a new-to-average player
// does, so that how hard a level is for people can be measured (tools/difficulty.py plays it
// over many seeds). It steers with the autopilot's finger, through the same touches, but knows
// only what a player has on the screen: officers, crowds and treasures inside the camera's view
// and large enough there to read; nothing behind the camera, past the edges or too far off.
//
// What it models, and nothing more:
//   - Lateness: it acts on what it saw `reaction` seconds ago.
//   - An unsteady hand: where it steers to wanders by a little noise, drawn afresh now and then.
//   - Misjudgement: it reads each officer's ring of sight a little larger or smaller than it
//     is, now and then far too small, and now and then notices an officer late.
// Its rules, on what it saw (the first that applies):
//   1. An officer's ring ahead or around it: into the crowd around it, else into the nearest
//      one it sees short of the ring, on the crowd's side away from the officer; with no crowd
//      for it, to the side of the strip away from the ring.
//   2. A treasure ahead that no ring it sees covers: go and take it.
//   3. Otherwise ease back towards the middle.
// Every chance is drawn from its own generator, seeded with the run's seed: the same seed gives
// the same run. Between runs it taps through the screens as the autopilot does.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "app/autopilot.h"
#include "platform/input/input.h"
#include "platform/math/math.h"

namespace platform {
class Camera;
}

namespace app {

// A small generator of the pilot's own (splitmix64), apart from the game's shared one.
class PilotDice {
 public:
  explicit PilotDice(std::uint64_t seed = 0) : state_(seed) {}
  float uniform();                 // in [0, 1)
  float normal();                  // mean 0, deviation 1
  bool chance(float p) { return uniform() < p; }

 private:
  std::uint64_t state_;
};

class HumanPilot : public platform::InputSource {
 public:
  float reaction = 0.35f;       // [Units: s] from seeing to acting on it
  float aimNoise = 0.35f;       // [Units: wu] deviation of where it steers to across the track
  float aimEvery = 0.8f;        // [Units: s] a new aim error, on average this often
  float ringError = 0.15f;      // [Range: 0-1] deviation of its reading of a ring's radius
  float misreadChance = 0.1f;   // [Range: 0-1] of the officers whose ring it reads half as large
  float lateChance = 0.15f;     // [Range: 0-1] of the officers it notices late
  float lateBy = 0.5f;          // [Units: s] how late then, at most
  float gain = 2.5f;            // [Units: 1/s] sideways speed asked per unit off the wanted line
  float maxSideSpeed = 3.0f;    // [Units: wu/s] sideways speed asked at most
  float fingerReach = 0.3f;     // [Units: s] its finger crosses the screen's width in no less
  float dangerAhead = 35;       // [Units: wu] rings this far ahead along the track count
  float sightMargin = 1.5f;     // [Units: wu] it tries to keep beyond a ring
  float treasureAhead = 25;     // [Units: wu] treasures this far ahead are worth a detour
  float crowdReach = 40;        // [Units: wu] crowds starting this far ahead are worth running to
  float readable = 0.015f;      // [Range: 0-1] of the screen's height a thing must span to read
  float buttonLook = 0.8f;      // [Units: s] a button is looked at this long before it is tapped

  explicit HumanPilot(std::int64_t seed);

  // What was on the screen in one frame, placed on the track.
  struct Sight {
    float time = 0;          // the real time it was seen at
    TrackPlace runner;       // where the runner was
    float halfWidth = 0;     // [Units: wu] half the strip it can run on
    struct Officer {
      const void* who = nullptr;
      TrackPlace at;
      float ring = 0;        // [Units: wu] the ring's radius as drawn
    };
    struct Crowd {
      float back = 0, front = 0;  // along the track
      float lateral = 0;          // its middle across the track
    };
    std::vector<Officer> officers;
    std::vector<Crowd> crowds;
    std::vector<TrackPlace> treasures;
  };
  // What it does with a sight: the rule that applied, where it steers to, and the officer it
  // minds (rules 1), if any.
  enum class Rule { None, Hide, Dodge, Treasure, Cruise };
  struct Decision {
    Rule rule = Rule::None;
    float wanted = 0;
    const void* officer = nullptr;
  };

  // Whether a thing standing at `foot`, `height` tall, reads on the screen through `camera`:
  // in front of it, inside the view, and spanning at least `readable` of the screen's height.
  static bool reads(const platform::Camera& camera, const platform::Vec3& foot, float height, float readable);
  // What the running `run` has on the screen now.
  Sight look(const runner::CharacterLocomotion& run) const;

  const Decision& LastDecision() const { return decision_; }

  void poll(platform::InputFrame& frame, float realTime) override;

 private:
  // How it reads an officer, drawn when it first sees it.
  struct Judgement {
    float ringScale = 1;
    float noticed = 0;  // the real time from which it minds it
  };
  Decision decide(const Sight& sight);
  void judge(const Sight& sight);

  PilotDice dice_;
  PilotFinger finger_;
  ScreenTaps taps_;
  std::deque<Sight> seen_;  // the sights of the last `reaction` seconds, oldest first
  std::unordered_map<const void*, Judgement> judged_;
  Decision decision_;
  float aimError_ = 0;
  float nextAim_ = 0;
  bool levelStarted_ = false;
};

}  // namespace app
