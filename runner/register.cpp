// Slip Away. Runner layer registration.
#include "runner/register.h"

#include "runner/game_manager.h"

namespace runner {

void registerRunnerComponents(platform::ComponentRegistry& registry) {
  registry.add<GameManager>("GameManager");
}

}  // namespace runner
