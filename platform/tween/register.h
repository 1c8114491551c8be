// Slip Away. Scene-file names of the tween module's components; the app registers them.
#pragma once

#include "platform/scene/registry.h"

namespace platform {

// "ScreenAnimation", "StarReveal".
void registerTweenComponents(ComponentRegistry& registry);

}  // namespace platform
