// Slip Away tests. Scene node transforms: a top node's world position, taken straight from its
// local position, is its matrix's last column to the bit, across signs, zeros, sizes, turns and
// scales.
#include "platform/scene/scene_node.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/scene/engine.h"
#include "tests/support/engine_fixture.h"

namespace scene_test {
namespace {

using namespace platform;

class Transforms : public testing_support::EngineTest {};

TEST_F(Transforms, ATopNodesPositionIsItsMatrixsLastColumnToTheBit) {
  engine().scenes().createScene("Test");
  SceneNode& node = engine().createNode("Top");
  const float parts[] = {0.0f, -0.0f, 1.5f, -2.25f, 1e-30f, -3e7f, 0.1f};
  const Quat turns[] = {identity(), fromEuler({0, 90, 0}), fromEuler({-30, 200, 45}),
                        Quat(-1, 0, 0, 0)};
  const Vec3 scales[] = {Vec3(1), Vec3(2, 0.5f, -1), Vec3(0, 1, 1)};
  for (float x : parts)
    for (float y : parts)
      for (const Quat& q : turns)
        for (const Vec3& s : scales) {
          node.setLocalPosition({x, y, -x});
          node.setLocalRotation(q);
          node.setLocalScale(s);
          const Vec3 fromPosition = node.position();
          const Vec3 fromMatrix(node.localToWorld()[3]);
          ASSERT_EQ(std::memcmp(&fromPosition, &fromMatrix, sizeof(Vec3)), 0)
              << "at (" << x << ", " << y << ", " << -x << ")";
        }
}

}  // namespace
}  // namespace scene_test
