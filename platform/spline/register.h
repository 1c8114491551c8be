// Slip Away. Scene-file names of the spline module's components; the app registers them.
#pragma once

#include "platform/scene/registry.h"

namespace platform {

// "Spline" (SplineComponent).
void registerSplineComponents(ComponentRegistry& registry);

}  // namespace platform
