// Slip Away. Small scene components.
#include "kit/decoration/scene_bits.h"

#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/math/math.h"
#include "platform/scene/scene_node.h"

namespace kit {

// Runs small independent effects from the component callbacks: one-time choices are made in
// onCreate or onStart, while work that follows time or another node repeats each frame. Each
// effect returns early, changing nothing, when a reference or value it needs is missing.
void RotateOverTime::onUpdate() {
  const float length = glm::length(axis);
  // Guards the division by length below; written as a negation so that a NaN length returns too.
  if (!(length > 0)) return;
  const platform::Quat turn =
      glm::angleAxis(speed * platform::Time::deltaTime() * platform::kDegToRad, axis / length);
  node().setRotation(turn * node().rotation());  // about the world axis, after the current turn
}

void Billboard::onCreate() {
  if (cameraTransform) return;
  if (platform::Camera* camera = platform::Camera::main()) cameraTransform = &camera->node();
}

void Billboard::onLateUpdate() {
  const platform::SceneNode* camera = cameraTransform.get();
  if (!camera) return;
  // Faces along the view; the camera's roll (a tilted shake, a banked shot) does not tip it.
  node().setRotation(platform::lookRotation(camera->forward()));
}

void PositionToMatVector::onUpdate() {
  const platform::SceneNode* t = _transform.get();
  if (!t || !_material || _matFloat.empty()) return;
  _position = t->position();
  _material->setVector(_matFloat, platform::Vec4(_position, 0));
}

void AssignRandomColorAtStart::onStart() {
  platform::MeshRenderer* r = mr.get();
  if (!r) return;
  r->material().setColor("_BaseColor", platform::Random::colorHSV(0, 1, 0.9f, 0.9f, 0.95f, 0.95f));
}

void EnableRandomChild::onCreate() {
  const std::size_t count = node().childCount();
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i) node().child(i)->setActive(false);
  // Relies on the integer range leaving out its upper bound: with 3 children the index must be 0,
  // 1 or 2.
  node().child(static_cast<std::size_t>(platform::Random::range(0, static_cast<std::int32_t>(count))))->setActive(true);
}

}  // namespace kit
