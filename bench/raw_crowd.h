// Slip Away benchmarks. A running engine's navigation agents as they stand (the mesh, and each
// agent's place, description and destination or stop), and the raw twin made of them: the same
// agents on the same mesh in a DetourCrowd of the layer's size, stepped straight. A simulated
// benchmark beside its raw twin shows what everything but the crowd's own work costs.
#pragma once

#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/raw_twins.h"

namespace platform {
class Engine;
}

namespace bench {

struct CrowdSnapshot {
  struct Agent {
    platform::Vec3 position, destination;
    platform::NavAgentDesc desc;
    bool walking = false;
  };
  std::vector<unsigned char> mesh;
  std::vector<Agent> agents;
};

// Every enabled agent of the engine's loaded scenes.
CrowdSnapshot snapshotCrowd(platform::Engine& engine);

// The raw crowd of a snapshot, its agents added, sent off and stepped `warmUpFrames` frames.
std::unique_ptr<platform::raw_twins::RawCrowd> rawCrowdOf(const CrowdSnapshot& snapshot, int warmUpFrames);

}  // namespace bench
