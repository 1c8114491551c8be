// Slip Away benchmarks. The stress load: N walkers (the humanoid prefab on a navigation agent,
// heading down the track) and N / 10 officers among them, in rows ahead of level 1's waiting
// runner. Used by the simulated and the drawn stress benchmarks, so both measure the same crowd.
#pragma once

#include <string>

namespace platform {
class Engine;
}

namespace bench {

// Places them on the loaded level's (baked) navigation mesh and sends the walkers off; empty,
// or what did not load.
std::string placeWalkers(platform::Engine& engine, int walkers);

}  // namespace bench
