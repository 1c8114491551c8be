// Slip Away. Registration of the kit's screen types.
#include "kit/ui/register.h"

#include "kit/ui/hud.h"
#include "kit/ui/screens.h"

namespace kit {
void registerUiComponents(platform::ComponentRegistry& registry) {
  registry.add<UIButton>("UIButton");
  registry.add<Screen_Start>("Screen_Start");
  registry.add<Screen_LevelFailed>("Screen_LevelFailed");
  registry.add<Screen_LevelCompleted>("Screen_LevelCompleted");
  registry.add<Screen_LevelCompleted_Multi>("Screen_LevelCompleted_Multi");
  registry.add<Screen_LevelCompleted_Stars>("Screen_LevelCompleted_Stars");
  registry.add<Screen_LevelCompleted_ChestRoom>("Screen_LevelCompleted_ChestRoom");
  registry.add<Screen_ChestRoom>("Screen_ChestRoom");
  registry.add<Screen_RewardLoading>("Screen_RewardLoading");
  registry.add<Screen_RewardWon>("Screen_RewardWon");
  registry.add<Screen_Debug_Rewarded>("Screen_Debug_Rewarded");
  registry.add<Screen_HUD>("Screen_HUD");
  registry.add<EndScoreCoinCloudSequence>("EndScoreCoinCloudSequence");
  registry.add<UIKeyStep>("UIKeyStep");
}
}  // namespace kit
