// Slip Away. The spline follower.
#include "runner/spline_follower.h"

#include <cmath>

#include "platform/physics/physics_world.h"
#include "platform/spline/spline.h"
#include "runner/level_manager.h"

namespace runner {

// Projects the character onto the level's spline at each ability update and keeps the result for
// the steering queries. UpdateAbility drops a marker to the ground, projects a point a little
// ahead of it and turns the marker along the track. ClampSideRatio and GetSplineClampedVelocity
// then answer from that stored state, so they are as fresh as the last update.
void CharacterSplineFollower::onStart() {
  CharacterAbility::onStart();
  if (LevelManager* level = LevelManager::Instance()) levelSpline = level->LevelSpline();
  if (!levelSpline)
    platform::Log::error("CharacterSplineFollower on '" + node().path() +
                         "': the level has no track spline to follow");
}

void CharacterSplineFollower::UpdateAbility() {
  CharacterAbility::UpdateAbility();
  kit::Character* owner = Owner();
  platform::SceneNode* marker = splineProjectedTarget.get();
  if (!owner || !marker) return;

  auto& world = platform::Engine::current().system<platform::PhysicsWorld>();
  platform::RayHit hit;
  // The ray starts 5 above the character, so ground slightly over its position is still found. On
  // a miss the marker stays where it was and the projection goes on from there.
  const platform::Vec3 origin = owner->Position() + platform::axis::up * 5.0f;
  IsOnSpline = world.raycast(origin, -platform::axis::up, 500.0f, hit, groundMask);
  if (IsOnSpline) marker->setPosition(hit.point);

  platform::SplineComponent* spline = levelSpline.get();
  if (!spline) return;
  // Looks ahead along the previous update's direction: at speed 8 the default reaches 0.092 units.
  const platform::Vec3 ahead =
      marker->position() + SplineForward * glm::length(owner->Velocity()) * directionAnticipation;
  const platform::SplineProjection p = spline->project(ahead, 0.0, 1.0);
  SplineForward = p.forward;
  SplineFlatForward = platform::normalizeSafe({p.forward.x, 0, p.forward.z});
  SplineCenter = p.position;
  SplinePercent = p.percent;
  HasProjected = true;
  marker->setRotation(platform::lookRotation(SplineFlatForward, platform::axis::up));
}

// The ratio is weighed directly against the room left to the edge. With a half width of 3.75 and
// the character 3.5 to the right, a ratio of 0.5 is cut to 0.25; at 4 to the right it becomes
// -0.25, which steers back. The left side mirrors this.
float CharacterSplineFollower::ClampSideRatio(float rightSpeed) const {
  const kit::Character* owner = Owner();
  const platform::SceneNode* marker = splineProjectedTarget.get();
  if (!owner || !marker) return rightSpeed;
  const platform::Vec3 position = owner->Position();
  const platform::Vec3 offset = platform::Vec3(position.x, SplineCenter.y, position.z) - SplineCenter;
  const float lateral = marker->inverseTransformDirection(offset).x;
  const float half = _splineWidthMovingSpace * 0.5f;
  const float dist = std::fabs(lateral);
  if (lateral >= 0) {
    if (dist + rightSpeed > half) rightSpeed = half - dist;
  } else {
    if (dist - rightSpeed > half) rightSpeed = -(half - dist);
  }
  return rightSpeed;
}

// Normalising after the sideways part is added makes steering turn the velocity without
// lengthening it: at speed 8, a ratio of 0.75 gives 6.4 forward and 4.8 sideways.
platform::Vec3 CharacterSplineFollower::GetSplineClampedVelocity(float characterSpeed,
                                                                  float rightSpeed) const {
  const platform::Vec3 right = glm::cross(SplineFlatForward, -platform::axis::up);
  return platform::normalizeSafe(SplineFlatForward + right * ClampSideRatio(rightSpeed)) *
         characterSpeed;
}

}  // namespace runner
