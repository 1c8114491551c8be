// Slip Away. Registration of the tween module's components.
#include "platform/tween/register.h"

#include "platform/tween/screen_animation.h"

namespace platform {

void registerTweenComponents(ComponentRegistry& registry) {
  registry.add<ScreenAnimation>("ScreenAnimation");
  registry.add<StarReveal>("StarReveal");
}

}  // namespace platform
