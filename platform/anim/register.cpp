// Slip Away. Registration of the animation module's components.
#include "platform/anim/register.h"

#include "platform/anim/animator.h"

namespace platform {

void registerAnimationComponents(ComponentRegistry& registry) {
  registry.add<Animator>("Animator");
}

}  // namespace platform
