// Slip Away tests. Virtual cameras and the brain: which one is live (priority, then the latest
// activation), blends of position, rotation and field of view, following and looking.
#include "platform/fx/camera.h"

#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "tests/platform/fx/fx_fixture.h"

namespace fx_test {
namespace {

using namespace platform;

class Cameras : public FxTest {
 protected:
  // The node is switched off only after the camera is set up, so a test that asks for an inactive
  // one chooses the moment it comes on.
  VirtualCamera& camera(const char* name, int priority, Vec3 at, bool active = true) {
    SceneNode& n = node(name);
    n.setPosition(at);
    auto& c = n.addComponent<VirtualCamera>();
    c.priority = priority;
    n.setActive(active);
    return c;
  }
  // Linear easing makes half the blend time equal half the way, so tests can check plain
  // midpoints. The test of the default blend builds its own brain to keep the default easing.
  CameraBrain& brain() {
    auto& b = node("Main").addComponent<CameraBrain>();
    b.blendEase = Ease::Linear;
    return b;
  }
};

// One choice between two cameras. expected is 'A' or 'B'; the test reads anything but 'A' as B.
struct ChoiceCase {
  const char* name;
  int priorityA, priorityB;
  bool bActivatedLast;
  bool reactivateA;  // A's node goes off and on again after both are up
  char expected;
};

class CameraChoice : public Cameras, public ::testing::WithParamInterface<ChoiceCase> {};

// Both cameras start switched off, so the order in which they come on is set by the case and not
// by the order in which they are made. In TieGoesToTheLatestEitherWay B comes on first and A
// second, and with 10 against 10 A is live.
TEST_P(CameraChoice, LiveCamera) {
  const ChoiceCase& c = GetParam();
  CameraBrain& b = brain();
  VirtualCamera& a = camera("A", c.priorityA, {0, 0, 0}, false);
  VirtualCamera& bc = camera("B", c.priorityB, {10, 0, 0}, false);
  if (c.bActivatedLast) {
    a.node().setActive(true);
    bc.node().setActive(true);
  } else {
    bc.node().setActive(true);
    a.node().setActive(true);
  }
  // Off and on again makes A the latest activation. That turns a tie of 10 and 10 to A, but with 5
  // against 10 B still wins.
  if (c.reactivateA) {
    a.node().setActive(false);
    a.node().setActive(true);
  }
  step();
  EXPECT_EQ(b.liveCamera(), c.expected == 'A' ? &a : &bc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraChoice,
    ::testing::Values(ChoiceCase{"HigherPriorityWins", 20, 10, true, false, 'A'},
                      ChoiceCase{"HigherPriorityWinsWhateverTheOrder", 10, 20, false, false, 'B'},
                      ChoiceCase{"TieGoesToTheLatest", 10, 10, true, false, 'B'},
                      ChoiceCase{"TieGoesToTheLatestEitherWay", 10, 10, false, false, 'A'},
                      ChoiceCase{"ReactivationCountsAsLatest", 10, 10, true, true, 'A'},
                      ChoiceCase{"ReactivationDoesNotBeatPriority", 5, 10, true, true, 'B'}),
    [](const auto& info) { return std::string(info.param.name); });

// The first view has nothing to blend from, so after one step the brain is already on the camera.
// Only the later switch blends.
TEST_F(Cameras, FirstViewCutsThenSwitchesBlend) {
  CameraBrain& b = brain();
  b.blendTime = 0.5f;
  VirtualCamera& start = camera("Start", 10, {0, 0, 0});
  start.fieldOfView = 40;
  step();
  EXPECT_FALSE(b.isBlending());
  EXPECT_EQ(b.node().position(), Vec3(0, 0, 0));
  VirtualCamera& run = camera("Run", 10, {10, 0, 0}, false);
  run.fieldOfView = 60;
  run.node().setEulerAngles({0, 90, 0});
  // For a moment no camera is active, but no frame runs between the two lines, so the brain sees a
  // direct change from one to the other.
  start.node().setActive(false);  // the start sequence's switch
  run.node().setActive(true);
  // 15 of the blend's 30 frames: x is 5 between 0 and 10, the field of view 50 between 40 and 60,
  // the turn 45 of 90 degrees.
  step(15);  // 0.25 s: half way
  EXPECT_TRUE(b.isBlending());
  EXPECT_NEAR(b.node().position().x, 5, 1e-3f);
  EXPECT_NEAR(b.fieldOfView(), 50, 1e-3f);
  EXPECT_NEAR(angleBetween(b.node().rotation(), fromEuler({0, 45, 0})), 0, 0.1f);
  step(15);
  EXPECT_FALSE(b.isBlending());
  // Compared exactly, unlike the midpoints: once the blend is over the brain must hold the live
  // camera's own values and not a mix that is merely close.
  EXPECT_EQ(b.node().position(), Vec3(10, 0, 0));
  EXPECT_EQ(b.fieldOfView(), 60);
}

TEST_F(Cameras, DefaultBlendIsEightTenthsEasedInAndOut) {
  CameraBrain& b = node("Main").addComponent<CameraBrain>();
  camera("A", 10, {0, 0, 0});
  step();
  camera("B", 20, {10, 0, 0});
  // At a quarter of the time a linear blend would stand at 2.5. The lower bound shows that it has
  // started to move. The 36 frames after this make 48, which is the full 0.8 s.
  step(12);  // 0.2 s of 0.8: eased in, so behind the linear quarter
  EXPECT_GT(b.node().position().x, 0.1f);
  EXPECT_LT(b.node().position().x, 2.5f);
  step(36);  // 0.8 s
  EXPECT_FALSE(b.isBlending());
  EXPECT_EQ(b.node().position().x, 10);
}

TEST_F(Cameras, BlendFollowsAMovingOutgoingCamera) {
  CameraBrain& b = brain();
  b.blendTime = 1;
  VirtualCamera& a = camera("A", 10, {0, 0, 0});
  step();
  camera("B", 20, {10, 0, 0});
  // At half of the one second blend the brain is midway between 4 and 10, which is 7. Blending
  // from where A stood at the switch would give 5.
  a.node().setPosition({4, 0, 0});  // still active, still moving
  step(30);
  EXPECT_NEAR(b.node().position().x, 7, 1e-3f);
}

TEST_F(Cameras, WithoutAnyActiveCameraTheBrainKeepsItsPicture) {
  CameraBrain& b = brain();
  VirtualCamera& a = camera("A", 10, {3, 0, 0});
  step();
  // With the only camera off there is nothing to choose, and the brain must stay at x = 3 through
  // all five frames instead of going back to the origin.
  a.node().setActive(false);
  step(5);
  EXPECT_EQ(b.node().position(), Vec3(3, 0, 0));
}

TEST_F(Cameras, FollowsWithAnOffsetTurnedWithTheTargetAndLooksAtIt) {
  SceneNode& runner = node("Runner");
  runner.setPosition({0, 0, 10});
  runner.setEulerAngles({0, 90, 0});  // facing +x
  VirtualCamera& c = camera("Follow", 10, {0, 0, 0});
  c.follow = &runner;
  c.lookAt = &runner;
  // The runner's turn of 90 degrees takes the offset's -z to -x, so (0, 2, -5) becomes (-5, 2, 0).
  // Added to the runner at (0, 0, 10) that is (-5, 2, 10), and the way back to the runner is (5,
  // -2, 0).
  c.followOffset = {0, 2, -5};  // behind and above
  brain();
  step();
  EXPECT_LT(glm::length(c.node().position() - Vec3(-5, 2, 10)), 1e-4f);
  // Read from the camera's own node, not from the brain's: following and looking move the virtual
  // camera itself.
  const Vec3 view = c.node().forward();
  EXPECT_LT(glm::length(view - glm::normalize(Vec3(5, -2, 0))), 1e-4f);
}

TEST_F(Cameras, SceneDataMakesAFollowingView) {
  SceneNode* rig = engine().instantiate("cameras.json");
  ASSERT_NE(rig, nullptr);
  // The live camera is chosen during a frame, so the brain is asked only after one has run.
  step();
  auto* b = rig->find("Main")->getComponent<CameraBrain>();
  ASSERT_NE(b->liveCamera(), nullptr);
  EXPECT_EQ(b->fieldOfView(), 50);
  EXPECT_LT(glm::length(b->node().position() - Vec3(0, 2, 5)), 1e-4f);
}

}  // namespace
}  // namespace fx_test
