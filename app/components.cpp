// Slip Away. Component registration for the whole game.
#include "app/components.h"

#include "kit/core/level_loading.h"

namespace app {

void registerGameComponents(platform::ComponentRegistry& registry) {
  kit::registerKitCoreComponents(registry);
}

}  // namespace app
