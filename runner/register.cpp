// Slip Away. Runner layer registration.
#include "runner/register.h"

#include "game/main_character.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_death.h"
#include "kit/characters/character_model.h"
#include "runner/game_manager.h"
#include "runner/level_manager.h"
#include "runner/locomotion.h"
#include "runner/sequence_start.h"
#include "runner/spline_follower.h"
#include "runner/track_ground.h"

namespace runner {

void registerRunnerComponents(platform::ComponentRegistry& registry) {
  registry.add<GameManager>("GameManager");
  registry.add<LevelManager>("LevelManager");
  registry.add<CharacterSplineFollower>("CharacterSplineFollower");
  registry.add<CharacterLocomotion>("CharacterLocomotion");
  registry.add<SequenceStart>("SequenceStart");
  registry.add<MainFollowTarget>("MainFollowTarget");
  // The player's character is the game's own class; the runner's content places it.
  registry.add<game::MainCharacter>("MainCharacter");
  registry.add<TrackGround>("TrackGround");
}

}  // namespace runner
