// Slip Away tests. A mesh renderer's mesh made where it is first asked for.
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/components.h"
#include "platform/render/register.h"
#include "tests/support/engine_fixture.h"

namespace {

class LazyMeshTest : public testing_support::EngineTest {
 protected:
  void registerComponents(platform::ComponentRegistry& registry) override { platform::registerRenderComponents(registry); }

  // A renderer whose mesh, the box twice its size, is made on demand; counts how often.
  platform::MeshRenderer& lazyBox() {
    auto& r = engine().createNode("Lazy").addComponent<platform::MeshRenderer>();
    r.setMesh([this] {
      ++made;
      return doubled();
    });
    return r;
  }
  static std::shared_ptr<const platform::MeshData> doubled() {
    auto mesh = std::make_shared<platform::MeshData>(*platform::primitiveMesh(platform::MeshShape::Box));
    for (platform::Vec3& p : mesh->positions) p *= 2.0f;
    mesh->finish();
    return mesh;
  }
  int made = 0;
};

TEST_F(LazyMeshTest, IsMadeOnceWhenFirstAskedForAndNeverWhenNothingAsks) {
  platform::MeshRenderer& r = lazyBox();
  step(5);  // nothing draws here
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(r.hasPrimitiveMesh());
  const float unit = platform::primitiveMesh(platform::MeshShape::Box)->bounds.extents.x;
  EXPECT_NEAR(r.worldBounds().extents.x, 2 * unit, 1e-5f);  // its bounds are the made mesh's
  const auto first = r.mesh();
  EXPECT_EQ(r.mesh(), first);
  EXPECT_EQ(made, 1);
}

TEST_F(LazyMeshTest, AMeshOrShapeSetBeforeItIsAskedForTakesItsPlace) {
  platform::MeshRenderer& replaced = lazyBox();
  const auto own = doubled();
  replaced.setMesh(own);
  EXPECT_EQ(replaced.mesh(), own);
  platform::MeshRenderer& reshaped = lazyBox();
  reshaped.setShape(platform::MeshShape::Sphere);
  EXPECT_TRUE(reshaped.hasPrimitiveMesh());
  (void)reshaped.mesh();
  EXPECT_EQ(made, 0);
  // A maker that makes nothing leaves the primitive.
  auto& empty = engine().createNode("Empty").addComponent<platform::MeshRenderer>();
  empty.setMesh([] { return std::shared_ptr<const platform::MeshData>(); });
  EXPECT_NE(empty.mesh(), nullptr);
  EXPECT_TRUE(empty.hasPrimitiveMesh());
}

}  // namespace
