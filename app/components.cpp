// Slip Away. Component registration for the whole game.
#include "app/components.h"

#include <algorithm>

#include "decor/spline_scatter.h"
#include "game/main_character.h"
#include "game/treasure.h"
#include "kit/ui/hud.h"
#include "platform/spline/spline.h"
#include "runner/spline_follower.h"
#include "game/register.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_death.h"
#include "kit/characters/character_model.h"
#include "kit/characters/register.h"
#include "platform/anim/register.h"
#include "platform/audio/register.h"
#include "platform/fx/register.h"
#include "platform/nav/register.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "platform/spline/register.h"
#include "platform/ui/register.h"
#include "kit/core/level_loading.h"
#include "kit/core/register.h"
#include "kit/effects/register.h"
#include "kit/finish/register.h"
#include "kit/costume/register.h"
#include "kit/decoration/register.h"
#include "kit/sequences/register.h"
#include "kit/skins/register.h"
#include "runner/register.h"
#include "runner/screens/register.h"

namespace app {

namespace {
// The finish arch stands 2 units into the level's last 50 (its run-out).
constexpr float kFinishBeforeEnd = 48;

// The main character's spline follower, looked up once a character (not every frame).
runner::CharacterSplineFollower* followerOf(game::MainCharacter* chara) {
  // Both references are static, so they outlast a single call and are shared by every caller; the
  // pair must be updated together, or a follower could be returned for the wrong character.
  static platform::Ref<game::MainCharacter> seen;
  static platform::Ref<runner::CharacterSplineFollower> follower;
  if (!chara) return nullptr;
  // A new character triggers the search, and so does a follower reference that reads null. A
  // character without a follower is therefore searched again on each call.
  if (seen.get() != chara || !follower.get()) {
    seen.reset(chara);
    follower.reset(chara->node().getComponentInChildren<runner::CharacterSplineFollower>(true));
  }
  return follower.get();
}

// Builds the standing from whatever exists at the moment: with no treasure manager, or no
// projected follower on a spline, the matching field keeps its default from kit::RunStanding.
kit::RunStanding runStanding() {
  kit::RunStanding standing;
  if (auto* treasures = game::TreasureManager::Instance()) standing.treasures = treasures->Count();
  auto* follower = followerOf(game::MainCharacter::Instance());
  const platform::SplineComponent* spline = follower ? follower->LevelSpline() : nullptr;
  // A non-null spline implies a non-null follower, so the order of this test matters.
  // SplinePercent is read only once HasProjected is set.
  if (spline && follower->HasProjected) {
    const float length = spline->spline().length();
    // Progress is measured to the arch, not to the spline's end: a length of 250 gives 202. The
    // floor of 1 keeps the divisor positive on tracks of 48 units or less.
    const float finish = std::max(length - kFinishBeforeEnd, 1.0f);
    // With length 250, a percent of 0.5 gives 125 / 202, about 0.62; 0.9 gives 225 / 202, which
    // the clamp holds at 1 through the run-out.
    standing.progress = std::clamp(static_cast<float>(follower->SplinePercent) * length / finish, 0.0f, 1.0f);
  }
  return standing;
}
}  // namespace

void registerGameComponents(platform::ComponentRegistry& registry) {
  // This hook is a static of the HUD class, not part of the registry, so calling again for another
  // engine just assigns the same function.
  kit::Screen_HUD::RunReport = runStanding;
  platform::registerPhysicsComponents(registry);
  platform::registerNavComponents(registry);
  platform::registerAnimationComponents(registry);
  platform::registerSplineComponents(registry);
  platform::registerRenderComponents(registry);
  platform::registerUiComponents(registry);
  platform::registerFxComponents(registry);
  platform::registerAudioComponents(registry);
  kit::registerKitCoreComponents(registry);
  kit::registerEffectsComponents(registry);
  kit::registerCharacterComponents(registry);
  kit::registerFinishComponents(registry);
  kit::registerSequenceComponents(registry);
  kit::registerSkinComponents(registry);
  kit::registerCostumeComponents(registry);
  kit::registerDecorationComponents(registry);
  runner::registerRunnerComponents(registry);
  runner::registerScreenComponents(registry);
  game::registerGameLayerComponents(registry);
  decor::registerDecorComponents(registry);
}

}  // namespace app
