// Slip Away tests. Rotations and helpers of the left-handed, y-up world frame.
#include "platform/math/math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::Vec3;

// The tolerance is absolute and applies to each component separately, not to the distance between
// the vectors.
void expectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Math, TheFrameIsLeftHanded) {
  // forward x down = right
  expectNear(glm::cross(platform::axis::forward, -platform::axis::up), platform::axis::right);
  // Turning 90 degrees about y carries forward onto right.
  expectNear(platform::fromEuler({0, 90, 0}) * platform::axis::forward, platform::axis::right);
  // Pitching 90 degrees about x carries forward onto down.
  expectNear(platform::fromEuler({90, 0, 0}) * platform::axis::forward, -platform::axis::up);
}

TEST(Math, EulerAnglesRoundTripAcrossASweep) {
  // Pitch stops at 80 degrees either way, short of the poles at 90, where yaw and roll turn about
  // the same axis and the angles are no longer unique. The sweep covers 9 * 12 * 8 = 864
  // rotations.
  for (float x = -80; x <= 80; x += 20)
    for (float y = 0; y < 360; y += 30)
      for (float z = 0; z < 360; z += 45) {
        platform::Quat q = platform::fromEuler({x, y, z});
        platform::Quat back = platform::fromEuler(platform::toEuler(q));
        // Compares the rotations rather than the angles, since different angles, such as 270 and
        // -90, can describe the same turn.
        EXPECT_LT(platform::angleBetween(q, back), 0.05f) << x << " " << y << " " << z;
      }
}

TEST(Math, LookRotationTurnsForwardOntoTheDirection) {
  const Vec3 directions[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {0, 1, 0}, {-0.3f, -2, 0.5f}};
  for (const Vec3& d : directions) {
    platform::Quat q = platform::lookRotation(d);
    expectNear(q * platform::axis::forward, glm::normalize(d));
    // Straight up is left out because no single right-hand side is level-defined there. The steep
    // last direction still counts: its |y| is 2, just under 0.99 * 2.083 = 2.062.
    if (std::fabs(d.y) < glm::length(d) * 0.99f) {
      EXPECT_NEAR((q * platform::axis::right).y, 0.0f, 1e-4f);  // no roll
    }
  }
  // A zero vector has no direction to face, and normalising it would divide by zero, so identity
  // is the expected answer.
  EXPECT_EQ(platform::lookRotation(Vec3(0)), platform::identity());
}

TEST(Math, InterpolationClampsAndZeroNormalisesToZero) {
  // Unclamped, 1.5 would give 5 and -1 would give 0; both stop at the nearer end.
  EXPECT_EQ(platform::lerp(2.0f, 4.0f, 1.5f), 4.0f);
  EXPECT_EQ(platform::lerp(2.0f, 4.0f, -1.0f), 2.0f);
  expectNear(platform::lerp(Vec3(0), Vec3(10), 2.0f), Vec3(10));
  EXPECT_EQ(platform::normalizeSafe(Vec3(0)), Vec3(0));
  platform::Quat a = platform::identity(), b = platform::fromEuler({0, 90, 0});
  EXPECT_LT(platform::angleBetween(platform::slerp(a, b, 3.0f), b), 1e-3f);
  // The signed short way round: 10 - 350 = -340, which is the same turn as +20.
  EXPECT_NEAR(platform::deltaAngle(350, 10), 20, 1e-4f);
  EXPECT_NEAR(platform::deltaAngle(10, 350), -20, 1e-4f);
}

TEST(Math, BoundsClosestPoint) {
  // The second vector is the half-size, so this box runs from -1 to 1, -2 to 2 and -3 to 3. That
  // is why y = -9 lands on -2 below.
  platform::Bounds b{{0, 0, 0}, {1, 2, 3}};
  expectNear(b.closestPoint({5, 0, 0}), {1, 0, 0});
  expectNear(b.closestPoint({0.5f, -9, 1}), {0.5f, -2, 1});
  expectNear(b.closestPoint({0.1f, 0.2f, 0.3f}), {0.1f, 0.2f, 0.3f});  // inside: itself
  // A corner lies on the surface and counts as inside.
  EXPECT_TRUE(b.contains({1, 2, 3}));
  EXPECT_FALSE(b.contains({1.01f, 0, 0}));
}

}  // namespace
