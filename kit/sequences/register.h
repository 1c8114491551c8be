// Slip Away. Registers the mini-games' component types (the timed tap, the tap-fast sequence
// and their showcase drivers) for scene files.
#pragma once

#include "platform/scene/registry.h"

namespace kit {

void registerSequenceComponents(platform::ComponentRegistry& registry);

}  // namespace kit
