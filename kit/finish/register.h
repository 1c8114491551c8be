// Slip Away. Registers the finish kit's component types for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerFinishComponents(platform::ComponentRegistry& registry);

}  // namespace kit
