// Slip Away. Kit core registration.
#include "kit/core/register.h"

#include "kit/core/game_manager_base.h"
#include "kit/core/level_loading.h"
#include "kit/core/level_manager_base.h"
#include "kit/core/path.h"

namespace kit {

// Ties each component type to the string that scene files know it by, so renaming a class is
// harmless as long as its string here stays the same.
void registerKitCoreComponents(platform::ComponentRegistry& registry) {
  registry.add<GameManagerBase>("GameManagerBase");
  registry.add<LevelManagerBase>("LevelManagerBase");
  registry.add<LevelGenerator>("LevelGenerator");
  registry.add<Loader>("Loader");
  registry.add<Path>("Path");
  registry.add<PathNode>("PathNode");
}

}  // namespace kit
