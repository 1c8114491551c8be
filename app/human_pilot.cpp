// Slip Away. The human pilot.
#include "app/human_pilot.h"

#include <algorithm>
#include <cmath>

#include "game/crowd.h"
#include "game/police.h"
#include "game/treasure.h"
#include "kit/core/game_manager_base.h"
#include "platform/render/components.h"
#include "platform/spline/spline.h"
#include "runner/level_manager.h"
#include "runner/locomotion.h"
#include "runner/spline_follower.h"

namespace app {
namespace {

constexpr float kFigure = 1.8f;    // [Units: wu] how tall a person reads (officers, the crowds)
constexpr float kTreasure = 0.6f;  // [Units: wu] a treasure without a mesh to measure

}  // namespace

// ---- PilotDice ------------------------------------------------------------------------------

float PilotDice::uniform() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(static_cast<double>(z >> 11) / 9007199254740992.0);
}

float PilotDice::normal() {
  // Box-Muller, one of the pair.
  const float u = std::max(uniform(), 1e-7f);
  const float v = uniform();
  return std::sqrt(-2.0f * std::log(u)) * std::cos(2.0f * platform::kPi * v);
}

// ---- HumanPilot -----------------------------------------------------------------------------

// The seed is mixed with a constant of its own, so that the pilot's draws never echo the
// game's generator seeded with the same number.
HumanPilot::HumanPilot(std::int64_t seed)
    : dice_(static_cast<std::uint64_t>(seed) ^ 0x6875'6d61'6e21'0001ull) {}

bool HumanPilot::reads(const platform::Camera& camera, const platform::Vec3& foot, float height,
                       float readable) {
  const platform::Vec3 low = camera.worldToScreenPoint(foot);
  const platform::Vec3 high = camera.worldToScreenPoint(foot + platform::axis::up * height);
  const float nearest = std::max(camera.nearClip, 1e-3f);
  if (low.z < nearest || high.z < nearest || low.z > camera.farClip) return false;
  const platform::Vec2 screen = platform::Input::screenSize();
  const platform::Vec2 middle = (platform::Vec2(low) + platform::Vec2(high)) * 0.5f;
  if (middle.x < 0 || middle.x > screen.x || middle.y < 0 || middle.y > screen.y) return false;
  return glm::length(platform::Vec2(high) - platform::Vec2(low)) >= readable * screen.y;
}

HumanPilot::Sight HumanPilot::look(const runner::CharacterLocomotion& run) const {
  Sight sight;
  sight.runner = runnerPlace(run);
  sight.halfWidth = run.splineFollower->SplineWidthMovingSpace() * 0.5f;
  const platform::Camera* camera = platform::Camera::main();
  const runner::LevelManager* level = runner::LevelManager::Instance();
  const platform::SplineComponent* spline = level ? level->LevelSpline() : nullptr;
  if (!camera || !spline) return sight;
  platform::Engine& engine = platform::Engine::current();
  for (const game::PoliceNPC* officer : engine.findAll<game::PoliceNPC>())
    if (reads(*camera, officer->Position(), kFigure, readable))
      sight.officers.push_back({officer, placeOnTrack(*spline, officer->Position()), officer->detectionRadius});
  for (const game::CrowdTrigger* crowd : engine.findAll<game::CrowdTrigger>()) {
    const auto& people = crowd->Npcs();
    const bool seen = std::any_of(people.begin(), people.end(), [&](const auto& person) {
      return person.get() && reads(*camera, person->Position(), kFigure, readable);
    });
    if (!seen) continue;
    const platform::Bounds box = crowd->ComputeBounds();
    const TrackPlace centre = placeOnTrack(*spline, box.center);
    sight.crowds.push_back({centre.along - box.extents.z, centre.along + box.extents.z, centre.lateral});
  }
  for (const game::Treasure* treasure : engine.findAll<game::Treasure>()) {
    if (treasure->HasTriggered() || treasure->IsEjected()) continue;
    const platform::Vec3 at = treasure->node().position();
    float height = kTreasure;
    if (const platform::MeshRenderer* mesh = treasure->Renderer()) height = mesh->worldBounds().extents.y * 2;
    if (reads(*camera, at, height, readable)) sight.treasures.push_back(placeOnTrack(*spline, at));
  }
  return sight;
}

// Each officer is read once, when it is first minded: how large its ring looks to it, and
// whether it is noticed late.
void HumanPilot::judge(const Sight& sight) {
  for (const Sight::Officer& officer : sight.officers) {
    if (judged_.count(officer.who)) continue;
    Judgement j;
    j.ringScale = std::max(0.3f, 1 + ringError * dice_.normal());
    if (dice_.chance(misreadChance)) j.ringScale *= 0.5f;
    j.noticed = sight.time + (dice_.chance(lateChance) ? lateBy * dice_.uniform() : 0);
    judged_[officer.who] = j;
  }
}

HumanPilot::Decision HumanPilot::decide(const Sight& sight) {
  const float along = sight.runner.along;
  const float edge = std::max(sight.halfWidth - 0.4f, 0.0f);
  auto ringOf = [&](const Sight::Officer& officer) {
    return officer.ring * judged_[officer.who].ringScale + sightMargin;
  };
  auto minded = [&](const Sight::Officer& officer) { return judged_[officer.who].noticed <= sight.time; };

  // 1. The nearest ring it minds, ahead or still around it.
  const Sight::Officer* danger = nullptr;
  for (const Sight::Officer& officer : sight.officers) {
    if (!minded(officer)) continue;
    if (officer.at.along < along - ringOf(officer) || officer.at.along > along + dangerAhead) continue;
    if (!danger || officer.at.along < danger->at.along) danger = &officer;
  }
  if (danger) {
    const float ringStarts = danger->at.along - ringOf(*danger);
    const Sight::Crowd* shelter = nullptr;
    bool around = false;
    for (const Sight::Crowd& crowd : sight.crowds) {
      const bool in = along >= crowd.back - 0.5f && along <= crowd.front;
      const bool ahead = crowd.back > along && crowd.back < along + crowdReach && crowd.back < ringStarts;
      if (!in && !ahead) continue;
      if (!shelter || (in && !around) || (in == around && crowd.back < shelter->back)) {
        shelter = &crowd;
        around = in;
      }
    }
    // In the crowd, its side away from the officer: touching one is a hit too.
    if (shelter) {
      const float away = danger->at.lateral > shelter->lateral ? -1.0f : 1.0f;
      return {Rule::Hide, std::clamp(shelter->lateral + away, -edge, edge), danger->who};
    }
    return {Rule::Dodge, danger->at.lateral > 0 ? -edge : edge, danger->who};
  }

  // 2. The nearest treasure ahead outside every ring it minds.
  const TrackPlace* best = nullptr;
  for (const TrackPlace& treasure : sight.treasures) {
    if (treasure.along < along + 1 || treasure.along > along + treasureAhead) continue;
    const bool watched = std::any_of(sight.officers.begin(), sight.officers.end(), [&](const auto& officer) {
      return minded(officer) && std::hypot(officer.at.along - treasure.along, officer.at.lateral - treasure.lateral) <
                                    ringOf(officer);
    });
    if (watched) continue;
    if (!best || treasure.along < best->along) best = &treasure;
  }
  if (best) return {Rule::Treasure, std::clamp(best->lateral, -edge, edge), nullptr};

  // 3. Back towards the middle.
  return {Rule::Cruise, 0, nullptr};
}

void HumanPilot::poll(platform::InputFrame& frame, float realTime) {
  if (taps_.poll(finger_, frame, realTime, buttonLook)) return;
  // Each attempt is a fresh look at the level: its officers are read anew.
  const kit::GameManagerBase* gm = kit::GameManagerBase::Instance();
  const bool started = gm && gm->IsLevelStarted();
  if (started && !levelStarted_) {
    seen_.clear();
    judged_.clear();
  }
  levelStarted_ = started;
  runner::CharacterLocomotion* run = steerableRun();
  if (!run) {
    decision_ = {};
    liftSteering(finger_, frame, realTime);
    return;
  }
  Sight now = look(*run);
  now.time = realTime;
  seen_.push_back(std::move(now));
  // The newest sight that is at least `reaction` old is the one it acts on.
  while (seen_.size() > 1 && seen_[1].time <= realTime - reaction) seen_.pop_front();
  const TrackPlace at = runnerPlace(*run);
  float wanted = at.lateral;  // nothing seen long enough ago yet: hold the line
  if (seen_.front().time <= realTime - reaction) {
    const Sight& acted = seen_.front();
    judge(acted);
    decision_ = decide(acted);
    wanted = decision_.wanted;
  }
  if (realTime >= nextAim_) {
    aimError_ = aimNoise * dice_.normal();
    nextAim_ = realTime + aimEvery * (0.5f + dice_.uniform());
  }
  const float sideSpeed = std::clamp((wanted + aimError_ - at.lateral) * gain, -maxSideSpeed, maxSideSpeed);
  dragFinger(finger_, frame, realTime, *run, sideSpeed, fingerReach);
}

}  // namespace app
