// Slip Away. Game layer registration.
#include "game/register.h"

#include "game/crowd.h"
#include "game/death_collider.h"
#include "game/main_character.h"
#include "game/officer_hint.h"
#include "game/police.h"
#include "game/treasure.h"
#include "kit/characters/character_body.h"

namespace game {

// Ties each component class of the game layer to the text name that scene files know it by, so a
// class needs its line here before a scene can create it, and a changed name no longer matches
// scenes that use the old one.
void registerGameLayerComponents(platform::ComponentRegistry& registry) {
  registry.add<MainCharacter>("MainCharacter");
  registry.add<DeathCollider>("DeathCollider");
  registry.add<NPCCollisionHandler>("NPCCollisionHandler");
  registry.add<MainCollider>("MainCollider");
  registry.add<CrowdTrigger>("CrowdTrigger");
  registry.add<CrowdNPC>("CrowdNPC");
  registry.add<PoliceNPC>("PoliceNPC");
  registry.add<Treasure>("Treasure");
  registry.add<TreasureManager>("TreasureManager");
  registry.add<OfficerHint>("OfficerHint");
}

}  // namespace game
