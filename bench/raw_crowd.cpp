// Slip Away benchmarks. The raw twin of a running engine's crowd (see raw_crowd.h).
#include "bench/raw_crowd.h"

#include "platform/nav/navigation.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace bench {

namespace {
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kMaxAgentRadius = 2.0f;  // the project's default
}  // namespace

// An agent's node sits baseOffset above the point the crowd moves, so the offset comes off y: a
// node at y 1.5 with an offset of 0.5 is recorded at y 1. An agent that has a destination but is
// stopped counts as not walking.
CrowdSnapshot snapshotCrowd(platform::Engine& engine) {
  CrowdSnapshot out;
  out.mesh = engine.system<platform::NavigationSystem>().meshData();
  for (platform::NavAgent* a : engine.findAll<platform::NavAgent>())
    out.agents.push_back({a->node().position() - platform::Vec3(0, a->desc().baseOffset, 0), a->destination(),
                          a->desc(), a->hasDestination() && !a->isStopped()});
  return out;
}

std::unique_ptr<platform::raw_twins::RawCrowd> rawCrowdOf(const CrowdSnapshot& snapshot, int warmUpFrames) {
  // Doubles from 64 until every agent fits: 64 agents keep 64, 70 get 128.
  int capacity = 64;  // as the layer grows its crowd
  while (capacity < static_cast<int>(snapshot.agents.size())) capacity *= 2;
  auto crowd = std::make_unique<platform::raw_twins::RawCrowd>(snapshot.mesh, capacity, kMaxAgentRadius);
  std::vector<int> ids;
  // Ids are kept in snapshot order, so index i below means the same agent in both lists.
  for (const CrowdSnapshot::Agent& a : snapshot.agents) ids.push_back(crowd->addAgent(a.position, a.desc));
  // This step runs even when warmUpFrames is 0, before any agent is given its target.
  crowd->update(kFrame);
  for (std::size_t i = 0; i < snapshot.agents.size(); ++i) {
    if (snapshot.agents[i].walking) crowd->moveTo(ids[i], snapshot.agents[i].destination);
    else crowd->stop(ids[i]);
  }
  for (int i = 0; i < warmUpFrames; ++i) crowd->update(kFrame);
  return crowd;
}

}  // namespace bench
