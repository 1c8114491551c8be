// Slip Away. UI component registration.
#include "platform/ui/register.h"

#include "platform/ui/events.h"
#include "platform/ui/ui.h"

namespace platform {
// These strings are what scene files use, so changing one breaks the scenes that contain it. A new
// UI component needs its own line before scenes can name it.
void registerUiComponents(ComponentRegistry& registry) {
  registry.add<UiRect>("UiRect");
  registry.add<Canvas>("Canvas");
  registry.add<CanvasGroup>("CanvasGroup");
  registry.add<UiImage>("UiImage");
  registry.add<UiText>("UiText");
  registry.add<UiRoundFader>("UiRoundFader");
  registry.add<UiEventTrigger>("UiEventTrigger");
  registry.add<UiButton>("UiButton");
  registry.add<UiToggle>("UiToggle");
}
}  // namespace platform
