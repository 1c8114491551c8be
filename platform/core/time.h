// Slip Away. Frame time, the fixed physics step, the time scale and real time.
// The engine advances it once per frame; game code reads it statically.
// The clocks add up in double: a float clock drifts by percents over a day of play
// (180,000 s of 1/60 s frames summed to 171,545 s) and stops moving after about 146 hours.
// Game code reads them as floats; time() and realTime() lose sub-millisecond detail only after
// many hours, and timeSinceSceneLoad() stays exact to the frame for any level's length.
#pragma once

namespace platform {

class Time {
 public:
  static constexpr float kFixedStep = 0.02f;   // [Units: s] one physics step
  static constexpr float kMaxFrame = 0.1f;     // [Units: s] longest frame the clock admits

  // Scaled seconds of this frame; inside a physics step, the fixed step.
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime() { return kFixedStep; }
  static float time();          // scaled seconds since the engine started
  static float realTime();      // unscaled seconds since the engine started
  static double timeExact();     // time(), as the engine keeps it
  static double realTimeExact(); // realTime(), as the engine keeps it
  static float timeScale();
  static void setTimeScale(float scale);  // [Limit: >= 0]
  static long frameCount();
  // Scaled seconds since the last single-mode scene load finished.
  static float timeSinceSceneLoad();
  static bool inFixedStep();
  // Inside a physics step: the steps of this frame still to run, this one included (1 in the
  // frame's last step); 0 outside physics steps.
  static int fixedStepsLeftInFrame();
  static long fixedStepCount();  // physics steps run since the engine started

  // Engine side.
  struct State {
    float delta = 0, unscaledDelta = 0, scale = 1;
    double time = 0, realTime = 0, sceneLoadTime = 0;  // [Units: s] summed frame by frame
    float fixedAccumulator = 0;
    long frame = 0, fixedSteps = 0;
    int fixedStepsLeft = 0;
    bool inFixed = false;
  };
  static State& state();
};

}  // namespace platform
