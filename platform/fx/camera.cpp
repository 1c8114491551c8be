// Slip Away. Virtual camera poses, the brain's choice and its blends.
#include "platform/fx/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween_fields.h"

// Turns virtual cameras into one shown pose per brain each frame. VirtualCamera::updatePose moves
// a camera's own node to its view, CameraSystem::best picks one of the cameras, and
// CameraBrain::update copies or blends that camera's pose onto the brain's node. Poses travel
// through the nodes, since pose() reads back what updatePose wrote, so cameras have to be updated
// before brains. The system holds plain pointers that the components add in onEnable and take out
// in onDisable.
PLATFORM_ENUM_NAMES(platform::OffsetSpace, {platform::OffsetSpace::World, "World"},
                    {platform::OffsetSpace::Target, "Target"},
                    {platform::OffsetSpace::TargetYaw, "TargetYaw"});

namespace platform {

void VirtualCamera::describe(Fields<VirtualCamera>& f) {
  f.add("follow", &VirtualCamera::follow);
  f.add("followOffset", &VirtualCamera::followOffset);
  f.add("offsetSpace", &VirtualCamera::offsetSpace);
  f.add("lookAt", &VirtualCamera::lookAt);
  f.add("lookAtOffset", &VirtualCamera::lookAtOffset);
  // The range test is written negated so that NaN, which fails both comparisons, is rejected too.
  f.add("fieldOfView", [](VirtualCamera& c, const Json& j, LoadContext& ctx) {
    FieldCodec<float>::read(j, c.fieldOfView, ctx);
    if (!(c.fieldOfView >= 1 && c.fieldOfView <= 179))
      ctx.fail("fieldOfView must be 1 to 179 degrees");
  });
  f.add("priority", &VirtualCamera::priority);
  f.add("followDamping", &VirtualCamera::followDamping);
  f.add("lookDamping", &VirtualCamera::lookDamping);
}

// A fresh number on each enable lets a re-enabled camera win ties: of two at priority 10 with
// numbers 1 and 2, switching the first off and on gives it 3.
void VirtualCamera::onEnable() {
  CameraSystem& system = Engine::current().system<CameraSystem>();
  activation_ = system.nextActivation();
  snapped_ = false;
  system.add(*this);
}

void VirtualCamera::onDisable() {
  if (Engine* e = Engine::currentOrNull())
    if (auto* system = e->findSystem<CameraSystem>()) system->remove(*this);
}

CameraPose VirtualCamera::pose() const {
  return {node().position(), node().rotation(), fieldOfView};
}

void VirtualCamera::updatePose(float dt) {
  SceneNode& self = node();
  Vec3 position = self.position();
  if (SceneNode* target = follow.get()) {
    Vec3 offset = followOffset;
    if (offsetSpace == OffsetSpace::Target) {
      offset = target->rotation() * offset;
    } else if (offsetSpace == OffsetSpace::TargetYaw) {
      // Only the heading of the target counts. If its forward is vertical, nothing is left after
      // the projection and the offset stays in world axes.
      const Vec3 flat = normalizeSafe(projectOnPlane(target->forward(), axis::up));
      if (glm::dot(flat, flat) > 0) offset = lookRotation(flat) * offset;
    }
    position = target->position() + offset;
  }
  Quat rotation = self.rotation();
  if (SceneNode* target = lookAt.get()) {
    // Aimed from the goal position, before damping is applied to it.
    const Vec3 toTarget = target->position() + lookAtOffset - position;
    // Closer than about 1e-5 units there is no usable direction, so the node's rotation stays.
    if (glm::dot(toTarget, toTarget) > 1e-10f) rotation = lookRotation(toTarget);
  }
  // The share covered depends on elapsed time, not on frame count: with damping 0.5 s, a step of
  // 0.5 s covers 1 - exp(-1), about 63% of the gap, and two steps of 0.25 s cover the same for a
  // goal at rest.
  if (snapped_) {
    // Exponential smoothing with the given time constants.
    if (followDamping > 0 && follow)
      position = lerp(self.position(), position, 1 - std::exp(-dt / followDamping));
    if (lookDamping > 0 && lookAt)
      rotation = slerp(self.rotation(), rotation, 1 - std::exp(-dt / lookDamping));
  }
  snapped_ = true;
  // Only on a change: a still camera leaves its node's pose (and its pose version) alone.
  if (position != self.position() || rotation != self.rotation())
    self.setPositionAndRotation(position, rotation);
}

void CameraBrain::describe(Fields<CameraBrain>& f) {
  f.add("blendTime", &CameraBrain::blendTime);
  f.add("blendEase", &CameraBrain::blendEase);
  f.add("ignoreTimeScale", &CameraBrain::ignoreTimeScale);
}

void CameraBrain::onEnable() { Engine::current().system<CameraSystem>().add(*this); }

void CameraBrain::onDisable() {
  if (Engine* e = Engine::currentOrNull())
    if (auto* system = e->findSystem<CameraSystem>()) system->remove(*this);
}

namespace {
CameraPose mix(const CameraPose& a, const CameraPose& b, float t) {
  return {lerpUnclamped(a.position, b.position, t), slerp(a.rotation, b.rotation, t),
          a.fieldOfView + (b.fieldOfView - a.fieldOfView) * t};
}
}  // namespace

// With no best camera, live_ is kept, so the brain goes on reading the last camera's node for as
// long as it exists.
void CameraBrain::update(VirtualCamera* best, float scaledDt, float realDt) {
  const float dt = ignoreTimeScale ? realDt : scaledDt;
  if (best && best != live_.get()) {
    if (!hasPose_ || blendTime <= 0) {
      blending_ = false;  // the first view, or cuts: no blend
    } else {
      // From what is on screen now: the outgoing camera if it goes on being updated, else a
      // still of the current picture (also when a blend is cut short).
      VirtualCamera* outgoing = live_.get();
      from_ = (!blending_ && outgoing && outgoing->isActiveAndEnabled()) ? outgoing : nullptr;
      // Set even when from_ is followed, so there is a pose to blend from if that camera goes away
      // before its pose is read.
      fromPose_ = pose_;
      blending_ = true;
      blendElapsed_ = 0;
    }
    live_ = best;
  }
  VirtualCamera* live = live_.get();
  if (!live) return;  // no view yet, or the live one is gone with no other: keep the picture
  CameraPose target = live->pose();
  if (blending_) {
    blendElapsed_ += dt;
    // Once the outgoing camera is inactive, the blend goes on from the last pose it gave.
    if (VirtualCamera* from = from_.get(); from && from->isActiveAndEnabled())
      fromPose_ = from->pose();
    // Tested before the division below, so a blendTime set to 0 during a blend ends it instead of
    // dividing by zero.
    if (blendElapsed_ >= blendTime) {
      blending_ = false;
      from_ = nullptr;
    } else {
      target = mix(fromPose_, target,
                   evaluateEase(blendEase, static_cast<float>(blendElapsed_ / blendTime)));
    }
  }
  pose_ = target;
  hasPose_ = true;
  SceneNode& self = node();
  if (pose_.position != self.position() || pose_.rotation != self.rotation())
    self.setPositionAndRotation(pose_.position, pose_.rotation);
}

// ---- The system
// -----------------------------------------------------------------------------------

void CameraSystem::add(VirtualCamera& camera) {
  if (std::find(cameras_.begin(), cameras_.end(), &camera) == cameras_.end())
    cameras_.push_back(&camera);
}
void CameraSystem::remove(VirtualCamera& camera) { std::erase(cameras_, &camera); }
void CameraSystem::add(CameraBrain& brain) {
  if (std::find(brains_.begin(), brains_.end(), &brain) == brains_.end()) brains_.push_back(&brain);
}
void CameraSystem::remove(CameraBrain& brain) { std::erase(brains_, &brain); }

// Priorities 10, 20, 20 with activations 3, 1, 2 give the third camera. Null when no camera
// qualifies.
VirtualCamera* CameraSystem::best() const {
  VirtualCamera* best = nullptr;
  for (VirtualCamera* c : cameras_) {
    if (c->isBeingDestroyed()) continue;
    if (!best || c->priority > best->priority ||
        (c->priority == best->priority && c->activationOrder() > best->activationOrder()))
      best = c;
  }
  return best;
}

// Damping runs on scaled time, so it stands still at time scale 0, while a brain may still blend
// in real time.
void CameraSystem::afterLateSteps() {
  const float scaled = Time::deltaTime(), real = Time::unscaledDeltaTime();
  for (VirtualCamera* c : cameras_) c->updatePose(scaled);
  VirtualCamera* live = best();
  for (CameraBrain* b : brains_) b->update(live, scaled, real);
}

}  // namespace platform
