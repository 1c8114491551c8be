// Slip Away. Registers the navigation components under their scene-file names: NavAgent.
// The app calls it once per engine.
#pragma once

#include "platform/scene/registry.h"

namespace platform {

void registerNavComponents(ComponentRegistry& registry);

}  // namespace platform
