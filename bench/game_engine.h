// Slip Away benchmarks. An engine as the program makes one: the game's components registered
// and the build list read (from the assets the program would find).
#pragma once

#include <memory>
#include <string>

#include "platform/scene/engine.h"

namespace bench {

std::unique_ptr<platform::Engine> gameEngine();

// The standard stealth load (the base scene and "Bench_Stealth"), played through its start (two
// seconds: crowds off, the first chases). Empty, or what did not load.
std::string startStealthLoad(platform::Engine& engine);

}  // namespace bench
