// Slip Away. Registers the character kit's component types for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerCharacterComponents(platform::ComponentRegistry& registry);

}  // namespace kit
