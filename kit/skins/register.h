// Slip Away. Registers the skin component types (the manager, its six item kinds, the modules).
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerSkinComponents(platform::ComponentRegistry& registry);

}  // namespace kit
