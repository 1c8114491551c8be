// Slip Away. Finish kit registration.
#include "kit/finish/register.h"

#include "kit/finish/finish_line.h"

namespace kit {

void registerFinishComponents(platform::ComponentRegistry& registry) {
  registry.add<FinishLineTrigger>("FinishLineTrigger");
  registry.add<FinishLine>("FinishLine");
}

}  // namespace kit
