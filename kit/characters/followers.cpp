// Slip Away. Position and rotation followers, and the gliding camera controller.
#include "kit/characters/followers.h"

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/components.h"

namespace kit {

void FollowTarget::onStart() {
  if (platform::SceneNode* t = target.get()) {
    startOffset = node().position() - t->position();
    node().setPosition(t->position() + startOffset);
  }
}

void FollowTarget::Follow() {
  platform::SceneNode* t = target.get();
  if (!t) return;
  const platform::Vec3 p = t->position() + startOffset;
  if (xAxis && yAxis && zAxis) return node().setPosition(p);  // its own place is not needed
  const platform::Vec3 own = node().position();
  node().setPosition({xAxis ? p.x : own.x, yAxis ? p.y : own.y, zAxis ? p.z : own.z});
}

void FollowTargetRotation::Follow() {
  platform::SceneNode* t = target.get();
  if (!t) {
    // Content error: the follower needs a target. Said once, then it stays quiet.
    platform::Log::error("FollowTargetRotation on '" + node().path() + "' has no target");
    canUpdate = false;
    return;
  }
  node().setRotation(smoothing ? platform::slerp(node().rotation(), t->rotation(),
                                                 smoothSpeed * platform::Time::deltaTime())
                               : t->rotation());
}

void FollowCameraRotation::onStart() {
  if (platform::Camera* cam = platform::Camera::main()) mainCam = &cam->node();
}

void FollowCameraRotation::onUpdate() {
  if (platform::SceneNode* cam = mainCam.get()) node().setRotation(cam->rotation());
}

void CameraController::onStart() {
  if (!view.empty()) currentView = view[0];
}

void CameraController::ZoomIn() {
  if (view.size() > 1) currentView = view[1];
}

void CameraController::ZoomOut() {
  if (!view.empty()) currentView = view[0];
}

void CameraController::onLateUpdate() {
  platform::SceneNode* v = currentView.get();
  if (!v) return;
  node().setPosition(platform::lerp(node().position(), v->position(),
                                    platform::Time::deltaTime() * transitionSpeed));
}

}  // namespace kit
