// Slip Away. Component registration for the whole game.
#include "app/components.h"

#include "kit/characters/register.h"
#include "kit/core/level_loading.h"
#include "runner/register.h"

namespace app {

void registerGameComponents(platform::ComponentRegistry& registry) {
  kit::registerKitCoreComponents(registry);
  kit::registerCharacterComponents(registry);
  runner::registerRunnerComponents(registry);
}

}  // namespace app
