// Slip Away. Time state, advanced by the engine's frame.
#include "platform/core/time.h"

#include <algorithm>

namespace platform {
namespace {
// Holds the one time state of the process. The frame code changes it through state(), and the
// other functions read it, apart from setTimeScale, which sets the scale.
Time::State g_time;
}

Time::State& Time::state() { return g_time; }
float Time::deltaTime() { return g_time.inFixed ? kFixedStep : g_time.delta; }
float Time::unscaledDeltaTime() { return g_time.unscaledDelta; }
float Time::time() { return static_cast<float>(g_time.time); }
float Time::realTime() { return static_cast<float>(g_time.realTime); }
double Time::timeExact() { return g_time.time; }
double Time::realTimeExact() { return g_time.realTime; }
float Time::timeScale() { return g_time.scale; }
// A negative scale becomes 0, so it pauses scaled time instead of reversing it.
void Time::setTimeScale(float scale) { g_time.scale = std::max(0.0f, scale); }
long Time::frameCount() { return g_time.frame; }
// Subtracting in double before narrowing keeps short times precise however large the clock is.
float Time::timeSinceSceneLoad() { return static_cast<float>(g_time.time - g_time.sceneLoadTime); }
bool Time::inFixedStep() { return g_time.inFixed; }
int Time::fixedStepsLeftInFrame() { return g_time.inFixed ? g_time.fixedStepsLeft : 0; }
long Time::fixedStepCount() { return g_time.fixedSteps; }

}  // namespace platform
