// Slip Away. Costume panel registration.
#include "kit/costume/register.h"

#include "kit/costume/tobbin_ui_manager.h"

namespace kit {

void registerCostumeComponents(platform::ComponentRegistry& registry) {
  registry.add<TobbinUIManager>("TobbinUIManager");
}

}  // namespace kit
