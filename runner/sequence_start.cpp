// Slip Away. The start sequence and the runner's camera target.
#include "runner/sequence_start.h"

#include "platform/core/time.h"
#include "runner/game_manager.h"
#include "runner/locomotion.h"
#include "runner/spline_follower.h"

namespace runner {

// Holds the start view until the game starts, then hands over to the running view and follows the
// run with a camera target. SequenceStart waits for OnGameStart, swaps the two cameras, starts the
// running ability and ends its sequence. MainFollowTarget places its node from the spline
// follower's last projection and turns it with the follower's ground marker.
void SequenceStart::onStart() {
  StartSequence();
  if (GameManager* gm = GameManager::Instance()) {
    gm->OnGameStart.subscribe(this, &SequenceStart::GameManager_OnGameStart);
    subscribed_ = true;
  } else {
    platform::Log::error("SequenceStart: no runner game manager to wait for");
  }
  // The start view must be set before the check for a game already under way: done after it, these
  // two lines would undo the switch to the running view.
  if (auto* cam = vCamStart.get()) cam->node().setActive(true);
  if (auto* cam = vCamMain.get()) cam->node().setActive(false);
  // Without a start screen the game may have started before this step: run at once.
  if (GameManager* gm = GameManager::Instance(); gm && gm->IsLevelStarted()) GameManager_OnGameStart();
}

void SequenceStart::onDestroy() {
  if (subscribed_)
    if (GameManager* gm = GameManager::Instance())
      gm->OnGameStart.unsubscribe(this, &SequenceStart::GameManager_OnGameStart);
  subscribed_ = false;
}

void SequenceStart::GameManager_OnGameStart() {
  if (auto* cam = vCamStart.get()) cam->node().setActive(false);
  if (auto* cam = vCamMain.get()) cam->node().setActive(true);
  if (CharacterLocomotion* run = characterRunAbility.get()) run->StartAbility();
  StopSequence();
}

// Until this has found the character, follow() does nothing.
void MainFollowTarget::onStart() {
  if (CharacterSplineFollower* follower = splineFollower.get()) mainChara = follower->Owner();
}

void MainFollowTarget::follow(Mode phase) {
  // All three update callbacks call this, and only the one chosen by updateMode gets past here.
  if (phase != updateMode || !canUpdate) return;
  CharacterSplineFollower* follower = splineFollower.get();
  kit::CharacterBase* chara = mainChara.get();
  if (!follower || !chara) return;
  const platform::Vec3 position = chara->Position();
  // The centre point takes the character's height, so only the sideways offset is scaled: with the
  // centre at x 0 and the character at x 2, 0.7 puts the target at 1.4.
  const platform::Vec3 from(follower->SplineCenter.x, position.y, follower->SplineCenter.z);
  targPos = platform::lerp(from, position, sideFollowPercent);
  node().setPosition(targPos);
  if (platform::SceneNode* marker = splineProjectedTarget.get()) {
    // At speed 15 and 60 frames a second, each frame covers a quarter of the turn that is left.
    node().setRotation(rotationSmoothing
                           ? platform::slerp(node().rotation(), marker->rotation(),
                                             rotationSmoothSpeed * platform::Time::deltaTime())
                           : marker->rotation());
  }
}

}  // namespace runner
