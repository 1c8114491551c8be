// Slip Away. The autopilot.
#include "app/autopilot.h"

#include <algorithm>
#include <cmath>

#include "game/main_character.h"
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

void Autopilot::poll(platform::InputFrame& frame, float realTime) {
  runner::CharacterLocomotion* run = runningAbility();
  runner::CharacterSplineFollower* follower = run ? run->splineFollower.get() : nullptr;
  kit::Input_DeltaSwipeX* swipe = run ? run->input.get() : nullptr;
  const platform::Vec2 screen = platform::Input::screenSize();
  if (!follower || !swipe || swipe->sensitivity <= 0 || run->sideSpeed <= 0) {
    if (down_) tracker_.up(nextId_, finger_, realTime);
    down_ = false;
    tracker_.emit(frame, realTime);
    return;
  }
  // Where the runner is across the track, and where it should be.
  const platform::Vec3 position = run->Owner()->Position();
  const platform::Vec3 right = glm::cross(platform::axis::up, follower->SplineFlatForward);
  const float lateral = glm::dot(position - follower->SplineCenter, right);
  const float wanted =
      weaveAmplitude * std::sin(2.0f * platform::kPi * platform::Time::time() / weavePeriod);
  // The sideways speed that brings it there, and the drag that asks for it: a frame's drag of
  // dx pixels steers currentSpeed x sideSpeed x dx x sensitivity / 100 x kSwipeFrame units.
  const float sideSpeed = std::clamp((wanted - lateral) * gain, -maxSideSpeed, maxSideSpeed);
  const float dt = platform::Time::deltaTime();
  const float unitsPerPixel = std::max(run->currentSpeed, 1.0f) * run->sideSpeed *
                              swipe->sensitivity / 100.0f * runner::CharacterLocomotion::kSwipeFrame;
  const float reach = screen.x * dt / fingerReach;  // what a finger can move in this frame
  const float dx = std::clamp(sideSpeed * dt / unitsPerPixel, -reach, reach);

  if (down_ && (finger_.x + dx < screen.x * 0.05f || finger_.x + dx > screen.x * 0.95f)) {
    tracker_.up(nextId_, finger_, realTime);  // lift near the edge; put down again next frame
    down_ = false;
    tracker_.emit(frame, realTime);
    ++nextId_;
    return;
  }
  if (!down_) {
    finger_ = {screen.x * 0.5f, screen.y * 0.3f};
    tracker_.down(nextId_, finger_, realTime);
    down_ = true;
  } else if (std::fabs(dx) > 0.01f) {
    finger_.x += dx;
    tracker_.move(nextId_, finger_, realTime);
  }
  tracker_.emit(frame, realTime);
  if (!frame.touches.empty()) {
    frame.pointerHeld = true;
    frame.pointerPosition = finger_;
  }
}

}  // namespace app
