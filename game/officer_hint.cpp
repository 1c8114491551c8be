// Slip Away. The first officer's hint.
#include "game/officer_hint.h"

#include <algorithm>
#include <cmath>

#include "game/crowd.h"
#include "game/main_character.h"
#include "game/police.h"
#include "kit/core/save_manager.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/render/components.h"

namespace game {

// Shows a hint over a crowd when an officer first comes near and into view on one chosen level.
// The game start signal arms it, and each frame's update then looks for an officer while armed.
// The first one found disarms it and fixes the crowd, over which the hint fades in, follows and
// fades out.
void OfficerHint::onStart() {
  setAlpha(0);
  kit::GameManagerBase* gm = kit::GameManagerBase::Instance();
  if (!gm) return;
  gm->OnGameStart.subscribe(this, &OfficerHint::GameManager_OnGameStart);
  gameManager_ = gm;
  // The HUD comes up as the run starts: this attempt's start may already be past.
  if (gm->IsLevelStarted()) GameManager_OnGameStart();
}

void OfficerHint::onDestroy() {
  if (kit::GameManagerBase* gm = gameManager_.get())
    gm->OnGameStart.unsubscribe(this, &OfficerHint::GameManager_OnGameStart);
  gameManager_.reset();
}

void OfficerHint::GameManager_OnGameStart() {
  // A start on another level leaves it unarmed, and the resets below end a hint still showing from
  // an earlier start.
  armed_ = kit::SaveManager::currentSave.level == level;
  showing_ = false;
  timesShown_ = 0;
  shownFor_ = 0;
  crowd_.reset();
  setAlpha(0);
}

const PoliceNPC* OfficerHint::officerInView() const {
  const MainCharacter* chara = MainCharacter::Instance();
  const platform::Camera* camera = platform::Camera::main();
  if (!chara || !camera) return nullptr;
  const platform::Vec2 screen = platform::Input::screenSize();
  const PoliceNPC* nearest = nullptr;
  // Both the range limit and the best so far: with viewDistance 20 and officers in view at 15, 18
  // and 12, the 15 is taken, the 18 skipped unprojected, and the 12 wins.
  float nearestDistance = viewDistance;
  for (const PoliceNPC* officer : platform::Engine::current().findAll<PoliceNPC>()) {
    const float distance = glm::distance(officer->Position(), chara->Position());
    if (distance > nearestDistance) continue;
    const platform::Vec3 p = camera->worldToScreenPoint(officer->Position());
    // A point behind the camera can still project inside the screen's limits, so depth is tested
    // too.
    if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y) continue;
    nearest = officer;
    nearestDistance = distance;
  }
  return nearest;
}

CrowdTrigger* OfficerHint::crowdFor(const PoliceNPC& officer) const {
  const MainCharacter* chara = MainCharacter::Instance();
  // With no character, this keeps practically every crowd ahead of the runner.
  const float runnerZ = chara ? chara->Position().z : -1e9f;
  CrowdTrigger* best = nullptr;
  float bestGap = 0;
  for (CrowdTrigger* crowd : platform::Engine::current().findAll<CrowdTrigger>()) {
    // An empty crowd's box sits at the origin and would compete as a real place.
    if (crowd->Npcs().empty()) continue;
    const platform::Bounds box = crowd->ComputeBounds();
    // Not one the runner has left behind.
    if (box.center.z + box.extents.z < runnerZ) continue;
    // Only distance down the level counts; on a tie the first found stays.
    const float gap = std::abs(box.center.z - officer.Position().z);
    if (!best || gap < bestGap) {
      best = crowd;
      bestGap = gap;
    }
  }
  return best;
}

void OfficerHint::follow() {
  const CrowdTrigger* crowd = crowd_.get();
  const platform::Camera* camera = platform::Camera::main();
  if (!crowd || !camera) return;
  const platform::Bounds box = crowd->ComputeBounds();
  const platform::Vec3 top = box.center + platform::Vec3(0, aboveCrowd, 0);
  const platform::Vec3 p = camera->worldToScreenPoint(top);
  if (p.z <= 0) return;
  const platform::Vec2 screen = platform::Input::screenSize();
  platform::UiRect* rect = getComponent<platform::UiRect>();
  const platform::Canvas* canvas = platform::Canvas::of(node());
  const float perUnit = canvas ? canvas->scaleFactor() : 1.0f;
  if (!rect || perUnit <= 0) return;
  // Screen y grows upwards and the hint stands above its point: its top stays under the HUD,
  // and its line, centred on the point, stays whole between the screen's edges.
  const platform::Vec2 extent = rect->size() * perUnit;
  const float halfWide = std::min(extent.x * 0.5f, screen.x * 0.5f);
  const platform::Vec2 lo(std::max(screen.x * screenMargin, halfWide), screen.y * screenMargin);
  // The outer max keeps hi from falling below lo, which std::clamp requires. On a screen 1000 wide
  // with margin 0.05 and a hint 300 wide, x stays within 150 to 850; a hint wider than the screen
  // is centred at 500.
  const platform::Vec2 hi(std::max(lo.x, std::min(screen.x * (1.0f - screenMargin), screen.x - halfWide)),
                          std::max(lo.y, screen.y * (1.0f - hudClear) - extent.y));
  const platform::Vec2 at(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
  // The HUD spans the screen and the hint is anchored at its middle: canvas units from there.
  rect->setAnchoredPosition((at - screen * 0.5f) / perUnit);
}

void OfficerHint::setAlpha(float alpha) {
  if (platform::CanvasGroup* g = group.get()) g->alpha = std::clamp(alpha, 0.0f, 1.0f);
}

void OfficerHint::onUpdate() {
  if (armed_) {
    if (const PoliceNPC* officer = officerInView()) {
      // Disarmed even when no crowd is found, so one game start gives at most one showing.
      armed_ = false;
      crowd_ = crowdFor(*officer);
      showing_ = true;
      shownFor_ = 0;
      ++timesShown_;
    }
  }
  if (!showing_) return;
  // Fading in from its first frame on screen.
  shownFor_ += platform::Time::deltaTime();
  if (shownFor_ > showFor) {
    showing_ = false;
    crowd_.reset();
    setAlpha(0);
    return;
  }
  follow();
  // With fade 0.5 and showFor 4, alpha is 0.5 at 0.25 s and again at 3.75 s; between the fades
  // both ratios exceed 1 and setAlpha clamps them. A zero fade skips the division.
  const float in = fade > 0 ? shownFor_ / fade : 1.0f;
  const float out = fade > 0 ? (showFor - shownFor_) / fade : 1.0f;
  setAlpha(std::min(in, out));
}

}  // namespace game
