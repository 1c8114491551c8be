// Slip Away. Registration of the screens' component types: the kit's screens, buttons, HUD and
// coin cloud, the runner's UI manager, and the screen animation sets they play.
#pragma once

#include "platform/scene/registry.h"

namespace runner {
void registerScreenComponents(platform::ComponentRegistry& registry);
}
