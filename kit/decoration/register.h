// Slip Away. Registers the decoration component types: the endless tweens and the small scene
// components.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerDecorationComponents(platform::ComponentRegistry& registry);

}  // namespace kit
