// Slip Away. Scene-file names of the fx module's components; the app registers them.
#pragma once

#include "platform/scene/registry.h"

namespace platform {

// "ParticleSystem", "VirtualCamera", "CameraBrain", "FeedbackSet".
void registerFxComponents(ComponentRegistry& registry);

}  // namespace platform
