// Slip Away. One summary line per attempt at a level (one life of the game scene), printed when
// the game scene is loaded again and when the run ends.
#pragma once

#include <ostream>
#include <string>

#include "platform/scene/engine.h"

namespace app {

class AttemptLog {
 public:
  AttemptLog(platform::Engine& engine, std::ostream& out);
  ~AttemptLog();
  // Reads the state of the running attempt; call after every frame.
  void poll();
  // Prints the running attempt (as "running" unless it ended) and stops tracking.
  void finish();
  int printed() const { return printed_; }
  // The line as it would be printed now.
  std::string line() const;

 private:
  void sceneLoaded(platform::Scene& scene, platform::LoadMode mode);
  struct Attempt {
    bool active = false;
    int level = 0;
    std::string scene;
    std::string outcome = "running";
    int score = 0;
    int coins = 0;
    float gameTime = 0;
    float distance = 0;
    float startAlong = -1;  // where along the track the runner started
    int treasures = 0;      // carried at the last frame
    int hits = 0;           // hits taken, the killing one included
    float hidden = 0;       // [Units: s] game time spent hidden in crowds
  };
  platform::Ref<platform::Component> follower_;  // the main character's spline follower
  platform::Engine& engine_;
  std::ostream& out_;
  Attempt current_;
  int printed_ = 0;
  platform::Signal<platform::Scene&, platform::LoadMode>::Token token_ = 0;
};

}  // namespace app
