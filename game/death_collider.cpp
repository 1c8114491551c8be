// Slip Away. Police hits through the main character's death trigger.
#include "game/death_collider.h"

#include "game/main_character.h"
#include "platform/scene/scene_node.h"

namespace game {

void DeathCollider::onTriggerEnter(platform::Collider& other) {
  NPCCollisionHandler* handler = other.node().getComponent<NPCCollisionHandler>();
  if (!handler || handler->hasCollided) return;
  if (MainCharacter* chara = MainCharacter::Instance()) chara->Hit(1);
  // Gone at the end of the frame; the flag stops a second entry before then.
  handler->hasCollided = true;
  destroy(*handler);
}

}  // namespace game
