// Slip Away. Registration of the fx module's components.
#include "platform/fx/register.h"

#include "platform/fx/camera.h"
#include "platform/fx/feedback.h"
#include "platform/fx/particles.h"

namespace platform {

void registerFxComponents(ComponentRegistry& registry) {
  registry.add<ParticleSystem>("ParticleSystem");
  registry.add<VirtualCamera>("VirtualCamera");
  registry.add<CameraBrain>("CameraBrain");
  registry.add<FeedbackSet>("FeedbackSet");
}

}  // namespace platform
