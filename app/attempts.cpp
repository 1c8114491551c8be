// Slip Away. Attempt summaries.
#include "app/attempts.h"

#include <algorithm>
#include <cstdio>

#include "kit/core/game_manager_base.h"
#include "kit/core/level_loading.h"
#include "kit/core/save_manager.h"
#include "platform/core/time.h"
#include "game/main_character.h"
#include "game/treasure.h"
#include "runner/game_manager.h"
#include "platform/spline/spline.h"
#include "runner/spline_follower.h"

namespace app {

// Turns the per-frame state of a running attempt into one printed line. The constructor subscribes
// to scene loads; when the scene with build index 0 loads in Single mode, sceneLoaded prints the
// old record and starts a fresh one, and a later load of the generator's current level fills in
// its name and number. poll refreshes that same record from the managers, and line formats it. A
// reload and finish both print only an active record, so no attempt is printed twice. The engine
// and the stream are held by reference and must stay valid as long as the log does.
AttemptLog::AttemptLog(platform::Engine& engine, std::ostream& out) : engine_(engine), out_(out) {
  token_ = engine_.scenes().onSceneLoaded.subscribe(
      [this](platform::Scene& scene, platform::LoadMode mode) { sceneLoaded(scene, mode); });
}

// The callback captures this, so it must be gone before the object is. Nothing is printed here: an
// attempt still active needs finish first.
AttemptLog::~AttemptLog() { engine_.scenes().onSceneLoaded.unsubscribe(token_); }

void AttemptLog::sceneLoaded(platform::Scene& scene, platform::LoadMode mode) {
  if (mode == platform::LoadMode::Single && scene.buildIndex() == 0) {
    // A new life of the game scene: the previous attempt is over.
    if (current_.active) {
      out_ << line() << std::endl;
      ++printed_;
    }
    current_ = Attempt{};
    current_.active = true;
    // The old follower belongs to the previous character; dropping it makes poll look up the new
    // one.
    follower_.reset();
    return;
  }
  // The level number is copied at load time and not in poll, so a save that advances during the
  // attempt does not change the number printed.
  if (auto* generator = engine_.findFirst<kit::LevelGenerator>()) {
    if (scene.name() == generator->currentLevelName) {
      current_.scene = scene.name();
      current_.level = kit::SaveManager::currentSave.level;
    }
  }
}

void AttemptLog::poll() {
  if (!current_.active) return;
  // A manager may be absent in a given frame; its fields then keep their last values.
  if (auto* gm = kit::GameManagerBase::Instance()) {
    switch (gm->Outcome()) {
      case kit::LevelOutcome::Running: current_.outcome = "running"; break;
      case kit::LevelOutcome::Failed: current_.outcome = "failed"; break;
      case kit::LevelOutcome::Completed: current_.outcome = "completed"; break;
    }
  }
  if (auto* runnerManager = runner::GameManager::Instance()) current_.score = runnerManager->score;
  current_.coins = kit::SaveManager::currentSave.currencyCount;
  // The distance run is how far along the track the main character has come.
  if (!follower_)
    if (game::MainCharacter* chara = game::MainCharacter::Instance())
      follower_ = chara->node().getComponentInChildren<runner::CharacterSplineFollower>(true);
  // The cast holds because poll alone fills follower_, and with this type.
  if (auto* follower = static_cast<runner::CharacterSplineFollower*>(follower_.get())) {
    if (const platform::SplineComponent* spline = follower->LevelSpline()) {
      const float along = static_cast<float>(follower->SplinePercent) * spline->spline().length();
      // Measured from where the runner stood at its first projection.
      if (current_.startAlong < 0 && follower->HasProjected) current_.startAlong = along;
      // The maximum keeps the furthest point: a start at 12 and a place at 50 give 38, and falling
      // back to 45 still gives 38.
      if (current_.startAlong >= 0)
        current_.distance = std::max(current_.distance, along - current_.startAlong);
    }
  }
  if (game::MainCharacter* chara = game::MainCharacter::Instance()) {
    current_.hits = chara->HitCount();
    // The frame just run counts as hidden when the character ended it hidden.
    if (chara->Hidden()) current_.hidden += platform::Time::deltaTime();
  }
  if (auto* treasures = game::TreasureManager::Instance()) current_.treasures = treasures->Count();
  current_.gameTime = platform::Time::timeSinceSceneLoad();
}

std::string AttemptLog::line() const {
  char buffer[512];
  // Output beyond 511 characters is cut, so a very long scene name costs the fields after it.
  std::snprintf(buffer, sizeof buffer,
                "attempt level=%d scene=%s outcome=%s score=%d coins=%d game_time=%.2f distance=%.1f"
                " treasures=%d hits=%d hidden=%.2f",
                current_.level, current_.scene.c_str(), current_.outcome.c_str(), current_.score,
                current_.coins, static_cast<double>(current_.gameTime),
                static_cast<double>(current_.distance), current_.treasures, current_.hits,
                static_cast<double>(current_.hidden));
  return buffer;
}

void AttemptLog::finish() {
  if (!current_.active) return;
  out_ << line() << std::endl;
  ++printed_;
  // The values stay, so line still describes the finished attempt.
  current_.active = false;
}

}  // namespace app
