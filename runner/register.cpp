// Slip Away. Runner layer registration.
#include "runner/register.h"

#include "runner/game_manager.h"
#include "runner/track_ground.h"

namespace runner {

void registerRunnerComponents(platform::ComponentRegistry& registry) {
  registry.add<GameManager>("GameManager");
  registry.add<TrackGround>("TrackGround");
}

}  // namespace runner
