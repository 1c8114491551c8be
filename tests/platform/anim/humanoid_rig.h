// Slip Away tests. A bare humanoid rig in a fresh engine: every bone the humanoid controller
// poses, at identity rotations, limbs hanging straight down from the hips and the spine.
#pragma once

#include <string>

#include "platform/anim/animator.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"

namespace anim_test {

class HumanoidRigTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().createScene("Test");
  }
  // The hips stand 1 above the model's node.
  platform::Animator& humanoid(const char* name = "Model") {
    using platform::SceneNode;
    SceneNode& model = engine().createNode(name);
    SceneNode& hips = model.createChild("Hips");
    hips.setLocalPosition({0, 1, 0});
    SceneNode& spine = hips.createChild("Spine");
    spine.createChild("Head").setLocalPosition({0, 0.5f, 0});
    for (const char* side : {"L", "R"}) {
      SceneNode& arm = spine.createChild(std::string("Arm.") + side);
      arm.createChild(std::string("Forearm.") + side).setLocalPosition({0, -0.3f, 0});
      SceneNode& leg = hips.createChild(std::string("Leg.") + side);
      leg.createChild(std::string("Shin.") + side).setLocalPosition({0, -0.45f, 0});
    }
    return model.addComponent<platform::Animator>();
  }
};

}  // namespace anim_test
