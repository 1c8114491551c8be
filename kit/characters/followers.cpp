// Slip Away. Position and rotation followers, and the gliding camera controller.
#include "kit/characters/followers.h"

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/components.h"

namespace kit {

void PhaseFollower::run(FollowUpdateMode phase) {
  if (phase != updateMode || !canUpdate) return;
  if (phase == FollowUpdateMode::LateFrame && followsWhenRead() && owe()) return;
  settle();  // (a follow owed when it could wait comes first)
  Follow();
}

bool PhaseFollower::owe() {
  if (lead_) return true;  // owed since an earlier frame, and nobody has looked since
  platform::SceneNode& n = node();
  if (platform::OwedPose* by = n.owedPose()) {
    // Another follower of this node owes it already: this one follows after it.
    for (std::size_t i = 0; i < n.componentCount(); ++i) {
      auto* other = dynamic_cast<PhaseFollower*>(&n.componentAt(i));
      if (!other || other == this || static_cast<platform::OwedPose*>(other) != by) continue;
      PhaseFollower* last = other;
      while (last->next_) last = last->next_;
      last->next_ = this;
      lead_ = other;
      return true;
    }
    return false;  // owed by something else (an animator over it): that is written as it moves
  }
  if (!n.markOwed(*this)) return false;  // something under it is owed by another
  lead_ = this;
  return true;
}

void PhaseFollower::writeOwedPose() {
  node().clearOwed(*this);
  for (PhaseFollower* f = this; f;) {
    PhaseFollower* next = f->next_;
    f->lead_ = nullptr;
    f->next_ = nullptr;
    f->Follow();
    f = next;
  }
}

void PhaseFollower::settle() {
  if (PhaseFollower* lead = lead_) lead->writeOwedPose();
}

void PhaseFollower::StopUpdating() {
  settle();
  canUpdate = false;
}

PhaseFollower::~PhaseFollower() {
  // (Disabled first, which follows what is owed: this is for a node torn down without that.)
  if (lead_) forget();
}

void PhaseFollower::forget() {
  if (lead_ == this) {
    node().clearOwed(*this);
    for (PhaseFollower* f = next_; f;) {
      PhaseFollower* next = f->next_;
      f->lead_ = nullptr;
      f->next_ = nullptr;
      f = next;
    }
  } else {
    PhaseFollower* f = lead_;
    while (f->next_ != this) f = f->next_;
    f->next_ = next_;
  }
  lead_ = next_ = nullptr;
}

// Moves nodes after others, each working only on its own node and doing nothing while its target
// or view is missing. The position and rotation followers get their Follow call from the base
// class in the chosen phase, while the camera classes use fixed phases. FollowTarget needs onStart
// first, since that measures the offset each later step adds.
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
  // Smoothing turns by a fraction of the remaining angle: speed 15 and a 0.02 s frame give 0.3 of
  // it.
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
  // At transitionSpeed 0 the fraction is 0 and the node stays where it is.
  node().setPosition(platform::lerp(node().position(), v->position(),
                                    platform::Time::deltaTime() * transitionSpeed));
}

}  // namespace kit
