// Slip Away. Registration of the spline module's components.
#include "platform/spline/register.h"

#include "platform/spline/spline.h"

namespace platform {

void registerSplineComponents(ComponentRegistry& registry) {
  registry.add<SplineComponent>("Spline");
}

}  // namespace platform
