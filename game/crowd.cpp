// Slip Away. Crowd people and crowd zones.
#include "game/crowd.h"

#include "game/main_character.h"
#include "kit/characters/character_body.h"
#include "kit/characters/character_model.h"
#include "kit/core/game_manager_base.h"
#include "platform/core/log.h"

namespace game {

// ---- CrowdNPC ----------------------------------------------------------------------------------

void CrowdNPC::onStart() {
  Character::onStart();
  if (platform::Animator* animator = AnimController()) animator->setBool("IdleStart", true);
  kit::GameManagerBase* gm = kit::GameManagerBase::Instance();
  if (!gm) return;
  // A level whose game started before this person came along (no start screen holds it) walks
  // at once, as it would have at the start.
  if (gm->IsLevelStarted()) return GameManager_OnGameStart();
  gm->OnGameStart.subscribe(this, &CrowdNPC::GameManager_OnGameStart);
  gameManager_ = gm;
}

void CrowdNPC::onDestroy() {
  if (kit::GameManagerBase* gm = gameManager_.get())
    gm->OnGameStart.unsubscribe(this, &CrowdNPC::GameManager_OnGameStart);
  gameManager_.reset();
  Character::onDestroy();
}

void CrowdNPC::GameManager_OnGameStart() {
  if (kit::GameManagerBase* gm = gameManager_.get())
    gm->OnGameStart.unsubscribe(this, &CrowdNPC::GameManager_OnGameStart);
  gameManager_.reset();
  if (platform::Animator* animator = AnimController()) animator->setBool("IdleStart", false);
  walking_ = true;
  // Straight down the level, whichever way the person faces; it stops at its path's end.
  if (platform::NavAgent* a = agent.get())
    a->setDestination(Position() + platform::axis::forward * runDistance);
}

void CrowdNPC::onUpdate() {
  platform::NavAgent* a = agent.get();
  platform::Animator* animator = AnimController();
  if (!a || !animator) return;
  const float top = a->speed();
  animator->setFloat(normalizedSpeed_, top > 0 ? glm::length(a->velocity()) / top : 0.0f);
  // The camera follows the main character: far from it, the person is posed less often.
  if (MainCharacter* chara = MainCharacter::Instance())
    animator->setViewDistance(glm::distance(Position(), chara->Position()));
}

// ---- CrowdTrigger ------------------------------------------------------------------------------

void CrowdTrigger::onStart() {
  mainCharacter = MainCharacter::Instance();
  npcs.clear();
  if (platform::SceneNode* container = crowdNPCContainer.get())
    for (CrowdNPC* npc : container->getComponentsInChildren<CrowdNPC>()) npcs.push_back(npc);
  CrowdNPC* first = npcs.empty() ? nullptr : npcs.front().get();
  kit::CharacterModel* model = first && first->Body() ? first->Body()->Model() : nullptr;
  if (!model) {
    platform::Log::warning("CrowdTrigger on '" + node().path() +
                           "' has no active person under its container: it hides nobody");
    return;
  }
  // The whole crowd hides in its first person's colour, whatever the others wear.
  crowdColor = model->ModelColor;
}

namespace {

const platform::SceneNode* centreOf(const CrowdNPC* npc) {
  kit::CharacterBody* body = npc ? npc->Body() : nullptr;
  if (!body) return nullptr;
  return body->Center() ? body->Center() : &body->node();
}

}  // namespace

platform::Bounds CrowdTrigger::ComputeBounds() const {
  // A node's pose version moves whenever its world pose may have (its own or an ancestor's), so
  // the same centres at the same versions stand where they stood.
  bool same = hasMeasured_ && measured_.size() == npcs.size();
  for (std::size_t i = 0; same && i < npcs.size(); ++i) {
    const platform::SceneNode* centre = centreOf(npcs[i].get());
    same = centre == measured_[i].centre && (!centre || centre->poseVersion() == measured_[i].pose);
  }
  if (!same) {
    measured_.clear();
    measuredAny_ = false;
    for (const auto& ref : npcs) {
      const platform::SceneNode* centre = centreOf(ref.get());
      if (!centre) {
        measured_.push_back({nullptr, 0});
        continue;
      }
      const platform::Vec3 p = centre->position();
      measured_.push_back({centre, centre->poseVersion()});  // read once its pose is worked out
      if (!measuredAny_) measuredBounds_ = {p, platform::Vec3(0)};
      else measuredBounds_.encapsulate(p);
      measuredAny_ = true;
    }
    hasMeasured_ = true;
  }
  if (!measuredAny_) return {};
  platform::Bounds box = measuredBounds_;
  box.extents += boundsExpansion * 0.5f;
  box.center += boundsOffset;
  return box;
}

void CrowdTrigger::onUpdate() {
  if (npcs.empty()) return;
  bounds_ = ComputeBounds();
  MainCharacter* chara = mainCharacter.get();
  if (chara && bounds_.contains(chara->Position())) chara->FlagForHide(crowdSpeed, crowdColor);
}

}  // namespace game
