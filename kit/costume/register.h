// Slip Away. Registers the costume-changer panel for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerCostumeComponents(platform::ComponentRegistry& registry);

}  // namespace kit
