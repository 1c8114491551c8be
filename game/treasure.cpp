// Slip Away. Treasures and the stack on the main character.
#include "game/treasure.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/main_character.h"
#include "kit/effects/cues/sound_cues.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/fx/haptics.h"
#include "runner/game_manager.h"
#include "runner/main_chara.h"

namespace game {

// ---- Treasure ---------------------------------------------------------------------------------

void Treasure::onCreate() {
  collider = getComponent<platform::Collider>();
  rb = getComponent<platform::RigidBody>();
  // Measured once, before the treasure is carried or thrown, because world bounds change as it
  // turns. AddTreasure spaces the stack by it and Eject places its push with it.
  if (platform::Collider* c = collider.get()) height = c->bounds().size().y;
  renderer = node().getComponentInChildren<platform::MeshRenderer>(true);
  look_.capture(node());
  if (platform::MeshRenderer* r = renderer.get()) {
    baseColor = r->material().mainColor();
    baseOutlineColor = r->material().color("_OutlineColor");
  }
  // The rest pose has to be stored before onUpdate first moves the look. Each frame's float is
  // worked out from it, so no drift builds up, and settle() returns to it.
  if (platform::SceneNode* l = look.get()) {
    lookPosition_ = l->localPosition();
    lookRotation_ = l->localRotation();
    lookScale_ = l->localScale();
  }
  // Each its own phase, so that a row of them does not bob in step.
  lyingFor_ = platform::Random::range(0.0f, bobPeriod);
}

void Treasure::onUpdate() {
  platform::SceneNode* l = look.get();
  // Stops the float after pickup or ejection; otherwise it would overwrite the pose that settle()
  // restored.
  if (!l || hasTriggered || ejected_) return;
  lyingFor_ += platform::Time::deltaTime();
  const float period = bobPeriod > 0 ? bobPeriod : 1.0f;
  // With hover 0.45, bob 0.12 and a period of 1.4 s, the lift peaks at 0.57 when lyingFor_ is 0.35
  // s and bottoms out at 0.33 at 1.05 s.
  const float wave = std::sin(2.0f * platform::kPi * lyingFor_ / period);
  l->setLocalPosition(lookPosition_ + platform::Vec3(0, hover + bob * wave, 0));
  // The spin is applied on the left of the rest rotation, so a look that rests tilted keeps its
  // tilt while it turns about the parent's up.
  l->setLocalRotation(platform::fromEuler(platform::Vec3(0, spin * lyingFor_, 0)) * lookRotation_);
  l->setLocalScale(lookScale_ * lyingScale);
}

// Writes absolute values, so the second call, when a carried treasure is ejected, does no harm.
void Treasure::settle() {
  if (platform::SceneNode* l = look.get()) {
    l->setLocalPosition(lookPosition_);
    l->setLocalRotation(lookRotation_);
    l->setLocalScale(lookScale_);
  }
  if (platform::SceneNode* g = glow.get()) g->setActive(false);
}

void Treasure::onTriggerEnter(platform::Collider& other) {
  // A carried treasure is still a trigger, so this flag is what keeps it from being stacked twice.
  // It is never cleared, so one thrown off cannot be picked up again.
  if (hasTriggered || other.node().tag() != "Player") return;
  TreasureManager* manager = TreasureManager::Instance();
  if (!manager) {
    platform::Log::warning("Treasure '" + node().path() + "' touched, but there is no stack to take it");
    return;
  }
  settle();
  manager->AddTreasure(*this);
  hasTriggered = true;
}

void Treasure::Eject() {
  ejected_ = true;
  settle();
  node().setParent(nullptr, true);
  platform::Collider* c = collider.get();
  if (c) c->setTrigger(false);
  node().setLayer(0);
  platform::RigidBody* body = rb.get();
  if (!body) return;
  // Has to come before the push, as a kinematic body does not respond to forces.
  body->setKinematic(false);
  // From below it and a little to its +x side: it flies up and towards -x by a varying amount.
  const float halfWidth = c ? c->bounds().size().x * 0.5f : 0.0f;
  // For a treasure at (1, 2, 5) with height 0.4 and half-width 0.3, the push starts between (1,
  // 1.6, 5), which sends it straight up, and (1.3, 1.6, 5), which sends it furthest towards -x.
  const platform::Vec3 push = node().position() - platform::axis::up * height +
                              platform::axis::right * platform::Random::range(0.0f, halfWidth);
  body->addExplosionForce(ejectForce, push, ejectRadius, 0.0f, platform::ForceMode::Force);
}

void Treasure::Hide(const platform::Rgba& color, float duration) { look_.fadeTo(color, duration); }

void Treasure::Reveal(float duration) { look_.fadeBack(duration); }

// ---- TreasureManager --------------------------------------------------------------------------

void TreasureManager::onStart() {
  // The runner's end sequence cashes what the runner carries.
  runner::MainChara::OnEndSequenceStarted.subscribe(this, &TreasureManager::GetScore);
  if (MainCharacter* chara = MainCharacter::Instance()) {
    chara->OnHit.subscribe(this, &TreasureManager::MainCharacter_OnHit);
    // Remembers which character was subscribed to, so that onDestroy unsubscribes from that one
    // and not from whatever Instance() returns by then.
    subscribed_ = chara;
  }
}

void TreasureManager::onDestroy() {
  // The signal is static and not tied to this manager's life, so the subscription is dropped here.
  runner::MainChara::OnEndSequenceStarted.unsubscribe(this, &TreasureManager::GetScore);
  if (MainCharacter* chara = subscribed_.get())
    chara->OnHit.unsubscribe(this, &TreasureManager::MainCharacter_OnHit);
  subscribed_.reset();
  Singleton::onDestroy();
}

// Destroyed treasures are skipped, so the result can be shorter than Count().
std::vector<Treasure*> TreasureManager::Treasures() const {
  std::vector<Treasure*> out;
  for (const auto& t : treasures)
    if (Treasure* treasure = t.get()) out.push_back(treasure);
  return out;
}

void TreasureManager::setHolding(bool holding) {
  MainCharacter* chara = MainCharacter::Instance();
  if (platform::Animator* animator = chara ? chara->AnimController() : nullptr)
    animator->setBool("IsHolding", holding);
}

void TreasureManager::AddTreasure(Treasure& treasure) {
  setHolding(true);
  platform::SceneNode* container = treasureContainer.get();
  // Taken before the new treasure is pushed, so it is that treasure's place counted from 0. Both
  // its height on the stack and the pitch of its sound come from it.
  const int below = Count();
  if (container) {
    treasure.node().setParent(container, false);
    treasure.node().setLocalRotation(platform::identity());
    // n of its own heights above the container in world units, along the container's up.
    const float scaleY = container->lossyScale().y;
    // Dividing by the container's scale turns a world height into a local one: a third treasure of
    // height 0.4 under a scale of 2 gets 0.4 * 2 / 2 = 0.4 local, which is 0.8 in the world.
    const float y = scaleY != 0 ? treasure.Height() * static_cast<float>(below) / scaleY : 0.0f;
    treasure.node().setLocalPosition({0, y, 0});
  } else {
    platform::Log::warning("TreasureManager on '" + node().path() + "' has no treasure container");
  }
  treasures.push_back(&treasure);
  MainCharacter* chara = MainCharacter::Instance();
  // HideTreasures reached only what was on the stack at the time, so a treasure picked up while
  // hidden takes the same fade here.
  if (chara && chara->Hidden()) treasure.Hide(lastHideColor, lastHideDuration);
  if (chara) chara->AddLife(1);
  // A step higher for each treasure already on the stack.
  kit::SoundCues::Play("Pickup", 0.9f, 0, 1.0f + 0.05f * static_cast<float>(std::min(below, 8)));
  platform::Haptics::play(platform::HapticType::LightImpact);
}

void TreasureManager::MainCharacter_OnHit() {
  // Only when the character's total life is above 1 can a surviving hit find no treasure.
  std::erase_if(treasures, [](const platform::Ref<Treasure>& t) { return !t; });
  if (treasures.empty()) {
    platform::Log::warning("TreasureManager: a hit was survived with no treasure to throw off");
    return;
  }
  // Not null, because the empty references were erased above.
  Treasure* top = treasures.back().get();
  treasures.pop_back();
  top->Eject();
  if (treasures.empty()) setHolding(false);
}

void TreasureManager::HideTreasures(const platform::Rgba& color, float duration) {
  for (const auto& t : treasures)
    if (Treasure* treasure = t.get()) treasure->Hide(color, duration);
  // Kept even when the stack is empty, for treasures that AddTreasure takes in before the
  // character shows itself again.
  lastHideColor = color;
  lastHideDuration = duration;
}

void TreasureManager::RevealTreasures(float duration) {
  for (const auto& t : treasures)
    if (Treasure* treasure = t.get()) treasure->Reveal(duration);
}

// Three carried treasures add 150 points in three calls. The stack is left as it is, so another
// call would add them again.
void TreasureManager::GetScore() {
  runner::GameManager* gm = runner::GameManager::Instance();
  if (!gm) return;
  for (const auto& t : treasures)
    if (t) gm->AddScore(kPointsPerTreasure);
}

}  // namespace game
