// Slip Away. Character bodies: model choice and the ground test.
#include "kit/characters/character_body.h"

#include "kit/characters/character_base.h"
#include "kit/characters/character_model.h"
#include "platform/core/log.h"
#include "platform/core/random.h"

namespace kit {

// Picks one model at random when the body is created, then refreshes the ground state in the
// physics steps. The rigid body is found before the models are checked, so a body with nothing to
// wear still gets its ground test. Each test also records the pose and held state by which later
// steps may skip theirs.
void CharacterBody::onCreate() {
  CharacterComponent::onCreate();
  Rb = node().getComponent<platform::RigidBody>();
  if (models.empty()) {
    platform::Log::error("CharacterBody on '" + node().path() + "' has no model to wear");
    return;
  }
  const int chosen = platform::Random::range(0, static_cast<int>(models.size()));
  // From the last to the first, so that only the chosen model goes on to start.
  for (int i = static_cast<int>(models.size()) - 1; i >= 0; --i) {
    if (CharacterModel* model = models[static_cast<std::size_t>(i)].get())
      model->node().setActive(i == chosen);
  }
  currentModel = models[static_cast<std::size_t>(chosen)];
}

platform::Quat CharacterBody::Rotation() const { return Rb ? Rb->rotation() : node().rotation(); }

void CharacterBody::SetRotation(const platform::Quat& rotation) {
  if (Rb) Rb->setRotation(rotation);
  else node().setRotation(rotation);
}

void CharacterBody::onFixedUpdate() {
  if (!groundCheck) return;
  const bool held = !Rb || Rb->isKinematic();
  const unsigned pose = node().poseVersion();
  // Stops at the limit, so a long rest cannot overflow it. With 5, a held body moving every step
  // is tested on every fifth.
  if (stepsSinceTest_ < groundCheckHeldSteps) ++stepsSinceTest_;
  // A body that has just become held fails testedHeld_, so it is tested at once even if it has not
  // moved.
  if (held && testedHeld_ && (pose == testedPose_ || stepsSinceTest_ < groundCheckHeldSteps)) return;
  IsGrounded = GroundCheck(groundCheckDistance, CurrentGroundHit);
  testedPose_ = pose;
  testedHeld_ = held;
  stepsSinceTest_ = 0;
}

bool CharacterBody::cast(const platform::Vec3& origin, const platform::Vec3& down, float distance,
                         platform::RayHit& hit) {
  auto& world = platform::Engine::current().system<platform::PhysicsWorld>();
  return world.raycast(origin, down, distance, hit, _groundMask);
}

bool CharacterBody::GroundCheck(float distance, platform::RayHit& hit) {
  platform::SceneNode& n = node();
  const platform::Vec3 down = -n.up();
  // Starts one local unit up: at scale 1, a distance of 1.1 reaches 0.1 below the node's origin.
  if (cast(n.transformPoint({0, 1, 0}), down, distance, hit)) return true;
  if (groundCheckMultipleCheck) {
    const float side = groundCheckSidePermission;
    const platform::Vec3 offsets[] = {{-side, 0, 0}, {side, 0, 0}, {0, 0, side}, {0, 0, -side}};
    for (const platform::Vec3& o : offsets) {
      if (cast(n.up() + n.transformPoint(o), down, distance, hit)) return true;
    }
  }
  // Without this, a body in the air would keep the ground it last stood on.
  hit = platform::RayHit{};
  return false;
}

}  // namespace kit
