// Slip Away. Registers the effects kit's component types (pools, effects, sounds) for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerEffectsComponents(platform::ComponentRegistry& registry);

}  // namespace kit
