// Slip Away. Registers the render components with their scene-file names: Camera, MeshRenderer,
// TrackRibbon, Sun, Sky, BlobShadow.
#pragma once

#include "platform/scene/registry.h"

namespace platform {
void registerRenderComponents(ComponentRegistry& registry);
}
