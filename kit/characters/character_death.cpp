// Slip Away. Death, ragdoll and water braking.
#include "kit/characters/character_death.h"

#include "kit/characters/character_base.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "platform/anim/animator.h"
#include "platform/core/time.h"
#include "platform/physics/rigid_body.h"

namespace kit {
namespace {
CharacterModel* modelOf(CharacterBase* owner) {
  CharacterBody* body = owner ? owner->Body() : nullptr;
  return body ? body->Model() : nullptr;
}
}  // namespace

void CharacterDeath::Character_NotifyDeath() {
  GoRagdoll();
  if (auto* cam = vCamMain.get()) cam->node().setActive(false);
  if (auto* cam = vCamDeath.get()) cam->node().setActive(true);
}

void CharacterDeath::GoRagdoll() {
  CharacterBase* owner = Owner();
  CharacterModel* model = modelOf(owner);
  if (!model) return;
  model->SetRagdollKinematic(false);
  model->SetRagdollTrigger(false);
  // The running has already stopped, so this is the velocity it last wrote.
  model->SetRagdollVelocity(owner->Velocity());
  if (platform::Animator* animator = owner->AnimController()) animator->setEnabled(false);
}

void CharacterDeath::UpdateAbility() {
  CharacterAbility::UpdateAbility();
  CharacterBase* owner = Owner();
  if (!owner || owner->IsDead) return;
  if (owner->Position().y < yToDie) owner->Die();
}

void CharacterDeath::NotifyWaterCollision(float) {
  CharacterModel* model = modelOf(Owner());
  if (!model) return;
  platform::Vec3 v{0};
  if (platform::SceneNode* hips = model->Hips())
    if (auto* body = hips->getComponent<platform::RigidBody>()) v = body->velocity();
  model->SetRagdollGravity(false);
  Slowdown s{v, platform::normalizeSafe(v) * 2.0f};
  // The first pass runs at once, the next ones once a frame.
  if (slowdownStep(s)) slowdowns_.push_back(s);
}

bool CharacterDeath::slowdownStep(Slowdown& s) {
  // Advances by the physics step whatever the frame rate: eleven passes for 0.2 s.
  const double step = platform::Time::fixedDeltaTime();
  if (s.passes * step > s.duration) return false;
  ++s.passes;
  const float t = static_cast<float>(s.passes * step / s.duration);
  if (CharacterModel* model = modelOf(Owner()))
    model->SetRagdollVelocity(platform::lerp(s.start, s.target, t));
  return true;
}

void CharacterDeath::onUpdate() {
  CharacterAbility::onUpdate();
  std::erase_if(slowdowns_, [this](Slowdown& s) { return !slowdownStep(s); });
}

}  // namespace kit
