// Slip Away tests. A real level of the game played headless with the runner held at a chosen
// distance across the track, seen through the live camera on a portrait screen. Shared by the
// camera tests (tests/runner) and the drawn views of the track (tests/runner/view). These measure
// the track, its land and the cameras, not the stealth game: the officers leave the level when
// the run starts (the crowds stay; they only slow a hidden runner).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "app/components.h"
#include "game/main_character.h"
#include "game/police.h"
#include "kit/characters/character_body.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/io/data_folder.h"
#include "platform/render/components.h"
#include "platform/scene/engine.h"
#include "platform/spline/spline.h"
#include "runner/game_manager.h"
#include "runner/level_manager.h"
#include "tests/support/engine_fixture.h"

namespace level_run {

inline constexpr platform::Vec2 kScreen{540, 960};  // the portrait window
inline constexpr float kStripHalf = 3.75f;          // the steering strip's half width

// Where a world point falls on the screen: x and y as fractions of the width and height from
// the bottom-left corner, z the distance in front of the camera.
inline platform::Vec3 onScreen(const platform::Camera& camera, const platform::Vec3& world) {
  const platform::Vec4 eye = camera.view() * platform::Vec4(world, 1);
  const platform::Vec4 clip = camera.projection(kScreen.x / kScreen.y) * eye;
  if (std::abs(clip.w) < 1e-6f) return {0.5f, 0.5f, eye.z};
  return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, eye.z};
}

// The foot of the perpendicular from `point` to the track in plan, between the samples next to
// the nearest one (the nearest sample alone is up to half a sample spacing off).
struct Foot {
  platform::Vec3 position{0};
  platform::Vec3 flatForward{0, 0, 1};
  double percent = 0;
};
inline Foot footOnTrack(const platform::Spline& curve, const platform::Vec3& point) {
  const platform::SplineProjection p = curve.project(point);
  const auto& samples = curve.samples();
  Foot best{p.position, platform::normalizeSafe({p.forward.x, 0, p.forward.z}), p.percent};
  float bestDistance = 1e30f;
  for (std::size_t i = p.index > 0 ? p.index - 1 : 0; i <= p.index && i + 1 < samples.size(); ++i) {
    const platform::SplineSample &a = samples[i], &b = samples[i + 1];
    const platform::Vec2 ab(b.position.x - a.position.x, b.position.z - a.position.z);
    const platform::Vec2 ap(point.x - a.position.x, point.z - a.position.z);
    const float t = std::clamp(glm::dot(ap, ab) / std::max(glm::dot(ab, ab), 1e-12f), 0.0f, 1.0f);
    const float d = glm::length(ap - ab * t);
    if (d < bestDistance) {
      bestDistance = d;
      best.position = a.position + (b.position - a.position) * t;
      best.flatForward = platform::normalizeSafe({ab.x, 0, ab.y});
      best.percent = a.percent + (b.percent - a.percent) * t;
    }
  }
  return best;
}

class LevelRun {
 public:
  // Loads the game scene playing `level`, not started yet.
  explicit LevelRun(int level) {
    platform::DataFolder::setOverride(data_.path());
    kit::SaveManager::ResetSave();
    kit::Loader::levelOverride = level;
    engine_ = std::make_unique<platform::Engine>();
    app::registerGameComponents(engine_->registry());
    input_ = std::make_shared<platform::ScriptedInput>();
    platform::Input::setSource(input_);
    platform::Input::setScreen(kScreen, 160);
    platform::Random::initState(1);
    EXPECT_FALSE(engine_->scenes().loadBuildList(engine_->assetsRoot() / "build.json"));
    EXPECT_FALSE(engine_->scenes().loadNow("Game", platform::LoadMode::Single));
    frame();
  }
  ~LevelRun() {
    engine_.reset();
    platform::Input::setSource(nullptr);
    platform::DataFolder::clearOverride();
    kit::Loader::levelOverride.reset();
  }
  LevelRun(const LevelRun&) = delete;
  LevelRun& operator=(const LevelRun&) = delete;

  platform::Engine& engine() { return *engine_; }
  game::MainCharacter* runner() const { return game::MainCharacter::Instance(); }
  const platform::Spline* track() const {
    runner::LevelManager* level = runner::LevelManager::Instance();
    platform::SplineComponent* s = level ? level->LevelSpline() : nullptr;
    return s ? &s->spline() : nullptr;
  }
  platform::Camera* camera() const { return platform::Camera::main(); }

  // The start screen's tap. The officers are taken off the level first: a runner held on one
  // line cannot dodge them, and a hit would end the run these tests measure.
  void start() {
    for (game::PoliceNPC* officer : engine_->findAll<game::PoliceNPC>()) officer->node().setActive(false);
    if (runner::GameManager* gm = runner::GameManager::Instance()) gm->UIManager_NotifyClickStartGame();
  }

  // One frame; with a `lateral`, the runner is first put that many units to the right of the
  // track's centre line, beside where it is along the track.
  void frame(std::optional<float> lateral = std::nullopt) {
    game::MainCharacter* chara = runner();
    const platform::Spline* curve = track();
    if (lateral && chara && curve && !chara->IsDead) {
      const platform::Vec3 at = chara->Position();
      const Foot p = footOnTrack(*curve, at);
      const platform::Vec3 right = glm::cross(platform::axis::up, p.flatForward);
      const platform::Vec3 held = platform::Vec3(p.position.x, at.y, p.position.z) + right * *lateral;
      chara->SetPosition(held);
    }
    engine_->frame(testing_support::kFrame);
  }

  // How far along the track the runner is (0..1).
  double percent() const {
    const platform::Spline* curve = track();
    return curve && runner() ? footOnTrack(*curve, runner()->Position()).percent : 0.0;
  }
  // The runner's chest on the screen.
  platform::Vec3 runnerOnScreen() const {
    platform::Camera* cam = camera();
    if (!cam || !runner()) return {0.5f, 0.5f, 0};
    return onScreen(*cam, runner()->Position() + platform::Vec3(0, 1.0f, 0));
  }

 private:
  testing_support::TempFolder data_;
  std::unique_ptr<platform::Engine> engine_;
  std::shared_ptr<platform::ScriptedInput> input_;
};

}  // namespace level_run
