// Slip Away. Registration of the kit's screen types, buttons, HUD and coin cloud, and the names of
// the screen types (what the program's --screen accepts).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/registry.h"

namespace kit {
void registerUiComponents(platform::ComponentRegistry& registry);
// The registered names of every screen type, in registration order.
const std::vector<std::string>& screenTypeNames();
}
