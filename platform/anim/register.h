// Slip Away. Scene-file names of the animation module's components; the app registers them.
#pragma once

#include "platform/scene/registry.h"

namespace platform {

// "Animator".
void registerAnimationComponents(ComponentRegistry& registry);

}  // namespace platform
