// Slip Away. Registers the UI components with their scene-file names: UiRect, Canvas,
// CanvasGroup, UiImage, UiText, UiEventTrigger, UiButton, UiToggle.
#pragma once

#include "platform/scene/registry.h"

namespace platform {
void registerUiComponents(ComponentRegistry& registry);
}
