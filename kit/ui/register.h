// Slip Away. Registration of the kit's screen types, buttons, HUD and coin cloud.
#pragma once

#include "platform/scene/registry.h"

namespace kit {
void registerUiComponents(platform::ComponentRegistry& registry);
}
