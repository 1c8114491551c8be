// Slip Away. The one place that registers every component type scene files may name.
// The program and the whole-game tests call it on each fresh engine.
#pragma once

#include "platform/scene/registry.h"

namespace app {

void registerGameComponents(platform::ComponentRegistry& registry);

}  // namespace app
