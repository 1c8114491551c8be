// Slip Away. Render component registration.
#include "platform/render/register.h"

#include "platform/render/components.h"

namespace platform {
// Pairs component types with the literal names scene files use, so a C++ type may be renamed but
// its string must stay.
void registerRenderComponents(ComponentRegistry& registry) {
  registry.add<Camera>("Camera");
  registry.add<MeshRenderer>("MeshRenderer");
  registry.add<TrackRibbon>("TrackRibbon");
  registry.add<Sun>("Sun");
  registry.add<Sky>("Sky");
  registry.add<BlobShadow>("BlobShadow");
}
}  // namespace platform
