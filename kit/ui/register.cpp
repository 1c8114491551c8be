// Slip Away. Registration of the kit's screen types.
#include "kit/ui/register.h"

#include "kit/ui/economy.h"
#include "kit/ui/hud.h"
#include "kit/ui/key_steps.h"
#include "kit/ui/pause_menu.h"
#include "kit/ui/screens.h"

namespace kit {

// Adds the kit's UI component types to a registry, each under a text name equal to its class name,
// and hands out the names of the screens among them. The two lists are kept by hand: a new screen
// needs a line in both, at the same place in the order. Buttons, key steps, chest room cells and
// keys, the coin cloud, the pause menu and the settings panel are registered but are not screens,
// so the name list leaves them out.
void registerUiComponents(platform::ComponentRegistry& registry) {
  registry.add<UIButton>("UIButton");
  registry.add<Screen_Start>("Screen_Start");
  registry.add<Screen_HUD>("Screen_HUD");
  registry.add<Screen_LevelFailed>("Screen_LevelFailed");
  registry.add<Screen_LevelCompleted>("Screen_LevelCompleted");
  registry.add<Screen_LevelCompleted_Multi>("Screen_LevelCompleted_Multi");
  registry.add<Screen_LevelCompleted_Stars>("Screen_LevelCompleted_Stars");
  registry.add<Screen_LevelCompleted_old>("Screen_LevelCompleted_old");
  registry.add<Screen_LevelCompleted_ChestRoom>("Screen_LevelCompleted_ChestRoom");
  registry.add<Screen_ChestRoom>("Screen_ChestRoom");
  registry.add<Screen_RewardLoading>("Screen_RewardLoading");
  registry.add<Screen_RewardWon>("Screen_RewardWon");
  registry.add<Screen_Debug_Rewarded>("Screen_Debug_Rewarded");
  registry.add<EndScoreCoinCloudSequence>("EndScoreCoinCloudSequence");
  registry.add<UIKeyStep>("UIKeyStep");
  registry.add<UIChestRoomCell>("UIChestRoomCell");
  registry.add<UIChestRoomKey>("UIChestRoomKey");
  registry.add<UIPauseMenu>("UIPauseMenu");
  registry.add<UISettingsPanel>("UISettingsPanel");
}

// The screens registered above (a test holds the two lists together).
const std::vector<std::string>& screenTypeNames() {
  // Built on the first call and shared by later ones, so callers can keep the returned reference
  // while the program runs.
  static const std::vector<std::string> names{
      "Screen_Start",          "Screen_HUD",
      "Screen_LevelFailed",    "Screen_LevelCompleted",
      "Screen_LevelCompleted_Multi", "Screen_LevelCompleted_Stars",
      "Screen_LevelCompleted_old",   "Screen_LevelCompleted_ChestRoom",
      "Screen_ChestRoom",      "Screen_RewardLoading",
      "Screen_RewardWon",      "Screen_Debug_Rewarded"};
  return names;
}

}  // namespace kit
