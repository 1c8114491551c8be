// Slip Away. Registration of the screens' component types.
#include "runner/screens/register.h"

#include "kit/ui/register.h"
#include "platform/tween/register.h"
#include "runner/ui_manager.h"

namespace runner {
void registerScreenComponents(platform::ComponentRegistry& registry) {
  platform::registerTweenComponents(registry);
  kit::registerUiComponents(registry);
  registry.add<UIManager>("UIManager");
}
}  // namespace runner
