// Slip Away. Registers the audio components with their scene-file names: SoundPlayer.
#pragma once

#include "platform/scene/registry.h"

namespace platform {
void registerAudioComponents(ComponentRegistry& registry);
}
