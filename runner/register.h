// Slip Away. Registers the runner layer's component types for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace runner {

void registerRunnerComponents(platform::ComponentRegistry& registry);

}  // namespace runner
