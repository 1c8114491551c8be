// Slip Away. Registers the game layer's component types (the main character and its companions,
// crowds, police, treasures) for scene files. The app calls it once per engine.
#pragma once

#include "platform/scene/registry.h"

namespace game {

void registerGameLayerComponents(platform::ComponentRegistry& registry);

}  // namespace game
