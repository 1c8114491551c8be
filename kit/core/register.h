// Slip Away. Registers the kit core's component types for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerKitCoreComponents(platform::ComponentRegistry& registry);

}  // namespace kit
