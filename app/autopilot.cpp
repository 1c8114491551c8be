// Slip Away. The autopilot.
#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/taps.h"
#include "game/crowd.h"
#include "game/main_character.h"
#include "game/police.h"
#include "game/treasure.h"
#include "kit/core/game_manager_base.h"
#include "kit/ui/pause_menu.h"
#include "kit/ui/ui_manager_base.h"
#include "platform/ui/events.h"
#include "platform/spline/spline.h"
#include "runner/level_manager.h"
#include "platform/core/time.h"
#include "platform/scene/engine.h"
#include "runner/locomotion.h"
#include "runner/spline_follower.h"

namespace app {
namespace {

// The running ability of the main character, if it runs.
runner::CharacterLocomotion* runningAbility() {
  game::MainCharacter* chara = game::MainCharacter::Instance();
  if (!chara || chara->IsDead) return nullptr;
  auto* run = dynamic_cast<runner::CharacterLocomotion*>(chara->CurrentMovementAbility());
  return run && run->IsAbilityStarted() ? run : nullptr;
}

}  // namespace

TrackPlace placeOnTrack(const platform::SplineComponent& spline, const platform::Vec3& point) {
  const platform::SplineProjection p = spline.project(point, 0.0, 1.0);
  const platform::Vec3 flat = platform::normalizeSafe({p.forward.x, 0, p.forward.z});
  const platform::Vec3 right = glm::cross(platform::axis::up, flat);
  return {static_cast<float>(p.percent) * spline.spline().length(),
          glm::dot(point - p.position, right)};
}

runner::CharacterLocomotion* steerableRun() {
  runner::CharacterLocomotion* run = runningAbility();
  // Steering is for the run itself: once the level has ended, the screens take the finger.
  const kit::GameManagerBase* gm = kit::GameManagerBase::Instance();
  if (!run || (gm && !gm->IsLevelStarted())) return nullptr;
  const kit::Input_DeltaSwipeX* swipe = run->input.get();
  if (!run->splineFollower.get() || !swipe || swipe->sensitivity <= 0 || run->sideSpeed <= 0) return nullptr;
  return run;
}

TrackPlace runnerPlace(const runner::CharacterLocomotion& run) {
  const runner::CharacterSplineFollower& follower = *run.splineFollower.get();
  const platform::Vec3 position = run.Owner()->Position();
  const platform::Vec3 right = glm::cross(platform::axis::up, follower.SplineFlatForward);
  const runner::LevelManager* level = runner::LevelManager::Instance();
  const platform::SplineComponent* spline = level ? level->LevelSpline() : nullptr;
  return {spline ? placeOnTrack(*spline, position).along : 0,
          glm::dot(position - follower.SplineCenter, right)};
}

void liftSteering(PilotFinger& finger, platform::InputFrame& frame, float realTime) {
  if (finger.down) finger.tracker.up(finger.nextId, finger.at, realTime);
  finger.down = false;
  finger.tracker.emit(frame, realTime);
}

void dragFinger(PilotFinger& finger, platform::InputFrame& frame, float realTime,
                const runner::CharacterLocomotion& run, float sideSpeed, float fingerReach) {
  // A frame's drag of dx pixels steers currentSpeed x sideSpeed x dx x sensitivity / 100 x
  // kSwipeFrame units.
  const kit::Input_DeltaSwipeX& swipe = *run.input.get();
  const platform::Vec2 screen = platform::Input::screenSize();
  const float dt = platform::Time::deltaTime();
  const float unitsPerPixel = std::max(run.currentSpeed, 1.0f) * run.sideSpeed * swipe.sensitivity / 100.0f *
                              runner::CharacterLocomotion::kSwipeFrame;
  const float reach = screen.x * dt / fingerReach;  // what a finger can move in this frame
  const float dx = std::clamp(sideSpeed * dt / unitsPerPixel, -reach, reach);

  if (finger.down && (finger.at.x + dx < screen.x * 0.05f || finger.at.x + dx > screen.x * 0.95f)) {
    finger.tracker.up(finger.nextId, finger.at, realTime);  // lift near the edge; put down again next frame
    finger.down = false;
    finger.tracker.emit(frame, realTime);
    ++finger.nextId;
    return;
  }
  if (!finger.down) {
    finger.at = {screen.x * 0.5f, screen.y * 0.3f};
    finger.tracker.down(finger.nextId, finger.at, realTime);
    finger.down = true;
  } else if (std::fabs(dx) > 0.01f) {
    finger.at.x += dx;
    finger.tracker.move(finger.nextId, finger.at, realTime);
  }
  finger.tracker.emit(frame, realTime);
  if (!frame.touches.empty()) {
    frame.pointerHeld = true;
    frame.pointerPosition = finger.at;
  }
}

float Autopilot::wantedLateral(const runner::CharacterLocomotion& run, float along,
                               float halfWidth) const {
  runner::LevelManager* level = runner::LevelManager::Instance();
  const platform::SplineComponent* spline = level ? level->LevelSpline() : nullptr;
  game::MainCharacter* chara = game::MainCharacter::Instance();
  const float weave =
      weaveAmplitude * std::sin(2.0f * platform::kPi * platform::Time::time() / weavePeriod);
  if (!spline || !chara) return weave;
  platform::Engine& engine = platform::Engine::current();
  const float edge = halfWidth - 0.4f;
  const auto officers = engine.findAll<game::PoliceNPC>();

  // 1. The nearest officer whose ring of sight lies ahead, or still around the runner.
  const game::PoliceNPC* danger = nullptr;
  TrackPlace dangerAt;
  for (const game::PoliceNPC* officer : officers) {
    const TrackPlace at = placeOnTrack(*spline, officer->Position());
    const float reach = officer->detectionRadius + sightMargin;
    if (at.along < along - reach || at.along > along + dangerAhead) continue;
    if (!danger || at.along < dangerAt.along) {
      danger = officer;
      dangerAt = at;
    }
  }
  if (danger) {
    // The crowd whose box covers the runner, else the nearest one ahead that can be reached
    // before the officer sees the runner.
    const float seenFrom = dangerAt.along - danger->detectionRadius - sightMargin;
    const game::CrowdTrigger* shelter = nullptr;
    bool shelterAround = false;
    float shelterLateral = 0, shelterBack = 0;
    for (const game::CrowdTrigger* crowd : engine.findAll<game::CrowdTrigger>()) {
      if (crowd->Npcs().empty()) continue;
      const platform::Bounds box = crowd->ComputeBounds();
      const TrackPlace centre = placeOnTrack(*spline, box.center);
      const float back = centre.along - box.extents.z;
      const float front = centre.along + box.extents.z;
      const bool around = along >= back - 0.5f && along <= front;
      // Where the runner would catch it, closing at the difference of the speeds: before it
      // passes the officer, the crowd still shelters it (an officer gives up on a hidden one).
      const float closing = std::max(run.runMaxSpeed - crowd->crowdSpeed + 0.5f, 0.5f);
      const float caught = back + crowd->crowdSpeed * (back - along) / closing;
      const bool reachable = back > along && back < along + crowdReach &&
                             caught < std::max(seenFrom + 4, dangerAt.along);
      if (!around && !reachable) continue;
      // The one around the runner first; else the nearest ahead.
      const bool better = !shelter || (around && !shelterAround) ||
                          (around == shelterAround && back < shelterBack);
      if (better) {
        shelter = crowd;
        shelterAround = around;
        shelterLateral = centre.lateral;
        shelterBack = back;
      }
    }
    // In the crowd, keep to its side away from the officer: touching one is a hit too.
    if (shelter) {
      const float away = dangerAt.lateral > shelterLateral ? -1.0f : 1.0f;
      return std::clamp(shelterLateral + away, -edge, edge);
    }
    // Nowhere to hide: as far from the officer as the strip allows.
    return dangerAt.lateral > 0 ? -edge : edge;
  }

  // 2. The nearest treasure ahead that no officer's ring covers.
  const game::Treasure* best = nullptr;
  TrackPlace bestAt;
  for (const game::Treasure* treasure : engine.findAll<game::Treasure>()) {
    if (treasure->HasTriggered() || treasure->IsEjected()) continue;
    const platform::Vec3 p = treasure->node().position();
    const TrackPlace at = placeOnTrack(*spline, p);
    if (at.along < along + 1 || at.along > along + treasureAhead) continue;
    const bool watched = std::any_of(officers.begin(), officers.end(), [&](auto* officer) {
      return glm::length(officer->Position() - p) < officer->detectionRadius + sightMargin;
    });
    if (watched) continue;
    if (!best || at.along < bestAt.along) {
      best = treasure;
      bestAt = at;
    }
  }
  if (best) return std::clamp(bestAt.lateral, -edge, edge);

  // 3. Nothing to do: weave about the centre line.
  return weave;
}

// The between-levels screens, as a player who takes every offer would play them: the chest room's
// closed chests one after another and its offer of more keys, the reward bar's video and then
// Next, the reward won screen's video and then Claim, the placeholder's finish button once it has
// played a few seconds. Buttons count once they are up (active and reached by a press).
const kit::UIButton* ScreenTaps::economyButton(const kit::GameScreens& screens) {
  auto up = [](const platform::Ref<kit::UIButton>& b) -> const kit::UIButton* {
    const kit::UIButton* button = b.get();
    platform::Vec2 at{0};
    return button && tapPoint(button->node(), at) ? button : nullptr;
  };
  if (const auto* s = screens.levelCompletedChestRoom.get(); s && s->IsShown()) return up(s->BTN_chestRoom);
  if (const auto* room = screens.chestRoom.get(); room && room->IsShown()) {
    if (const kit::UIButton* b = up(room->BTN_next)) return b;
    if (const kit::UIButton* b = up(room->BTN_moreKeys)) return b;
    if (room->CurrentKeyCount() <= 0) return nullptr;
    for (const kit::UIChestRoomCell* cell : room->Cells())
      if (!cell->IsRevealed()) return up(cell->BTN_cell);
    return nullptr;
  }
  if (const auto* bar = screens.rewardLoading.get(); bar && bar->IsShown()) {
    if (const kit::UIButton* b = up(bar->BTN_next)) return b;
    return up(bar->BTN_pub);
  }
  if (const auto* won = screens.rewardWon.get(); won && won->IsShown()) {
    if (const kit::UIButton* b = up(won->BTN_claim)) return b;
    return up(won->BTN_getIt);
  }
  if (const auto* video = screens.debugRewarded.get(); video && video->IsShown())
    if (video->TimeLeft() <= static_cast<float>(video->videoDuration) - kVideoWatched) return up(video->BTN_finish);
  return nullptr;
}

bool ScreenTaps::poll(PilotFinger& finger, platform::InputFrame& frame, float realTime, float buttonLook) {
  if (tapping_) {  // the finger that went down last frame lifts
    liftFinger(finger.tracker, finger.nextId, tapAt_, frame, realTime);
    tapping_ = false;
    ++finger.nextId;
    return true;
  }
  const kit::UIManagerBase* ui = kit::UIManagerBase::Instance();
  if (!ui) return false;
  const kit::GameScreens& screens = ui->Screens();
  bool due = false;
  platform::Vec2 at{0};
  const kit::Screen_Start* start = screens.startScreen.get();
  const kit::GameManagerBase* gm = kit::GameManagerBase::Instance();
  if (start && start->IsShown() && !start->HasAlreadyClicked() && !(gm && gm->IsLevelStarted())) {
    const platform::Vec2 screen = platform::Input::screenSize();
    at = {screen.x * 0.5f, screen.y * 0.4f};
    due = true;
  } else {
    const kit::UIButton* button = nullptr;
    // A window that lost the focus paused the run: the pilot resumes it as a player would.
    if (const kit::UIPauseMenu* menu = platform::Engine::current().findFirst<kit::UIPauseMenu>();
        menu && menu->IsPaused())
      button = menu->BTN_resume.get();
    else if (const kit::Screen_LevelFailed* failed = screens.levelFailed.get();
        failed && failed->IsShown() && !failed->HasAlreadyClickedTryAgain())
      button = failed->BTN_tryAgain.get();
    else if (const kit::Screen_LevelCompleted* done = screens.levelCompleted.get();
             done && done->IsShown() && !done->HasClickedContinue())
      button = done->ContinueButton();
    else
      button = economyButton(screens);
    if (button != seenButton_) {
      seenButton_ = button;
      seenSince_ = realTime;
    }
    due = button && realTime - seenSince_ >= buttonLook && tapPoint(button->node(), at);
  }
  if (!due) return false;
  if (finger.down) {  // the steering finger, if any, lifts first
    finger.tracker.up(finger.nextId, finger.at, realTime);
    finger.down = false;
    finger.tracker.emit(frame, realTime);
    ++finger.nextId;
    return true;
  }
  tapAt_ = at;
  pressFinger(finger.tracker, finger.nextId, tapAt_, frame, realTime);
  tapping_ = true;
  return true;
}

bool Autopilot::lapses(long attempt, float share) {
  if (share <= 0) return false;
  // splitmix64 of the attempt's number, read as a fraction of 2^64.
  std::uint64_t z = static_cast<std::uint64_t>(attempt) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z) / 18446744073709551616.0 < static_cast<double>(share);
}

void Autopilot::poll(platform::InputFrame& frame, float realTime) {
  if (taps_.poll(finger_, frame, realTime, buttonLook)) return;
  const kit::GameManagerBase* gm = kit::GameManagerBase::Instance();
  const bool started = gm && gm->IsLevelStarted();
  if (started && !levelStarted_) lapsed_ = lapses(attempts_++, lapseShare);
  levelStarted_ = started;
  runner::CharacterLocomotion* run = lapsed_ ? nullptr : steerableRun();
  if (!run) {
    liftSteering(finger_, frame, realTime);
    return;
  }
  // Where the runner is across the track, and where it should be; the sideways speed that
  // brings it there.
  const TrackPlace at = runnerPlace(*run);
  const float wanted = wantedLateral(*run, at.along, run->splineFollower->SplineWidthMovingSpace() * 0.5f);
  const float sideSpeed = std::clamp((wanted - at.lateral) * gain, -maxSideSpeed, maxSideSpeed);
  dragFinger(finger_, frame, realTime, *run, sideSpeed, fingerReach);
}

}  // namespace app
