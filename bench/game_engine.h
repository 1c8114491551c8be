// Slip Away benchmarks. An engine as the program makes one: the game's components registered
// and the build list read (from the assets the program would find).
#pragma once

#include <memory>

#include "platform/scene/engine.h"

namespace bench {

std::unique_ptr<platform::Engine> gameEngine();

}  // namespace bench
