// Slip Away tests. The track ground follows the spline: the runner stands where the curve is.
#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "platform/spline/register.h"
#include "runner/register.h"
#include "runner/track_ground.h"
#include "tests/support/engine_fixture.h"

namespace {

class Track : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    platform::registerRenderComponents(r);
    platform::registerSplineComponents(r);
    runner::registerRunnerComponents(r);
  }
};

TEST_F(Track, TheColliderLiesAlongTheCurveAndItsRunOffs) {
  auto& scene = engine().scenes().createScene("Track");
  auto& track = scene.createNode("Track");
  auto& spline = track.addComponent<platform::SplineComponent>();
  // A bend with a hill: up 4 units and round to the right.
  spline.setControlPoints({{0, 0, 0}, {0, 2, 30}, {10, 4, 55}, {35, 1, 70}, {60, 0, 75}});
  auto& ground = track.createChild("Ground");
  ground.setPosition({5, -1, 3});  // the collider's own frame is accounted for
  auto& collider = ground.addComponent<platform::MeshCollider>();
  auto& builder = ground.addComponent<runner::TrackGround>();
  builder.spline = &spline;
  builder.collider = &collider;
  builder.width = 8;
  builder.extendEnds = 10;
  step();  // the strip is built before the first frame

  auto& world = engine().system<platform::PhysicsWorld>();
  const platform::Spline& curve = spline.spline();
  for (double percent : {0.0, 0.1, 0.33, 0.5, 0.77, 1.0}) {
    platform::SplineSample s = curve.evaluate(percent);
    platform::Vec3 right = glm::cross(platform::axis::up,
                                      platform::normalizeSafe({s.forward.x, 0, s.forward.z}));
    for (float side : {-3.5f, 0.0f, 3.5f}) {
      platform::RayHit hit;
      platform::Vec3 above = s.position + right * side + platform::Vec3(0, 10, 0);
      ASSERT_TRUE(world.raycast(above, {0, -1, 0}, 20, hit)) << percent << " " << side;
      EXPECT_NEAR(hit.point.y, s.position.y, 0.15f) << percent << " " << side;
    }
    platform::RayHit off;  // beyond the strip's edge there is nothing
    EXPECT_FALSE(world.raycast(s.position + right * 4.5f + platform::Vec3(0, 10, 0), {0, -1, 0}, 20, off));
  }
  platform::SplineSample end = curve.evaluate(1.0);
  platform::RayHit runOff;
  EXPECT_TRUE(world.raycast(end.position + end.forward * 8.0f + platform::Vec3(0, 10, 0), {0, -1, 0}, 20, runOff));
}

}  // namespace
