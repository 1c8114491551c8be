// Slip Away tests. Followers and the gliding camera controller.
#include <gtest/gtest.h>

#include "kit/characters/followers.h"
#include "platform/core/time.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::Vec3;

class Followers : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene = &engine().scenes().createScene("Followers");
    target = &scene->createNode("Target");
  }
  platform::Scene* scene = nullptr;
  platform::SceneNode* target = nullptr;
};

TEST_F(Followers, FollowTargetKeepsItsOffsetPerAxis) {
  target->setPosition({1, 1, 1});
  auto& n = scene->createNode("Follower");
  n.setPosition({1, 5, -2});
  auto& f = n.addComponent<kit::FollowTarget>();
  f.target = target;
  f.yAxis = false;
  step();
  // The offset is taken on the first step: (1, 5, -2) minus (1, 1, 1) gives (0, 4, -3).
  EXPECT_EQ(f.startOffset, Vec3(0, 4, -3));
  target->setPosition({10, -7, 20});
  step();
  // X is 10 + 0 and z is 20 - 3. With the y axis followed too, the height would be -7 + 4 = -3.
  EXPECT_EQ(n.position(), Vec3(10, 5, 17));  // own height kept
  f.StopUpdating();
  target->setPosition({0, 0, 0});
  step();
  EXPECT_EQ(n.position(), Vec3(10, 5, 17));
}

TEST_F(Followers, FollowersRunOnlyInTheirPhase) {
  auto& n = scene->createNode("Follower");
  auto& f = n.addComponent<kit::FollowTarget>();
  f.target = target;
  f.updateMode = kit::FollowUpdateMode::PhysicsStep;
  // Both nodes are still at the origin here, so the offset taken is zero and the follower later
  // lands exactly on its target.
  step();
  target->setPosition({3, 0, 0});
  // Starting from zero, 0.01 s stays below the 0.02 s physics step, and the next 0.02 s brings the
  // sum to 0.03 s, enough for one.
  platform::Time::state().fixedAccumulator = 0;
  engine().frame(0.01f);  // no physics step in this frame
  EXPECT_EQ(n.position(), Vec3(0));
  engine().frame(0.02f);
  EXPECT_EQ(n.position(), Vec3(3, 0, 0));
  f.target.reset();  // a missing target: nothing happens
  // 0.01 s was left over, so a physics step does run here and the follower has its turn without a
  // target.
  engine().frame(0.02f);
  EXPECT_EQ(n.position(), Vec3(3, 0, 0));
}

TEST_F(Followers, RotationCopiesOrSmoothsAndAMissingTargetIsReported) {
  auto& n = scene->createNode("Follower");
  auto& r = n.addComponent<kit::FollowTargetRotation>();
  r.target = target;
  target->setRotation(platform::fromEuler({0, 90, 0}));
  step();
  EXPECT_LT(platform::angleBetween(n.rotation(), target->rotation()), 1e-3f);
  r.smoothing = true;
  r.smoothSpeed = 30;  // half way each 1/60 s frame
  target->setRotation(platform::fromEuler({0, 0, 0}));
  step();
  // Speed 30 times 1/60 s is 0.5, so half of the 90 degree turn is left after one frame.
  EXPECT_NEAR(platform::angleBetween(n.rotation(), target->rotation()), 45, 0.1f);
  r.target.reset();
  step(3);
  // Three frames without a target give a single message, not one per frame.
  EXPECT_EQ(log.count("FollowTargetRotation on 'Follower' has no target"), 1);
}

// Stands in for an animator: owes the bone under its rig a pose until something reads it.
struct Rig : platform::OwedPose {
  platform::SceneNode* root = nullptr;
  platform::SceneNode* bone = nullptr;
  Vec3 position{0};
  platform::Quat rotation = platform::identity();
  int writes = 0;
  void owe(const Vec3& p, const platform::Quat& q) {
    position = p;
    rotation = q;
    ASSERT_TRUE(root->markOwedBelow(*this));
  }
  void writeOwedPose() override {
    ++writes;
    root->clearOwedBelow(*this);
    bone->setLocalPosition(position);
    bone->setLocalRotation(rotation);
  }
};

class LateFollowers : public Followers {
 protected:
  void SetUp() override {
    Followers::SetUp();
    rig.root = target;
    rig.bone = &target->createChild("Head");
    rig.bone->setLocalPosition({0, 1.5f, 0});
    gear = &scene->createNode("Gear");
    gear->setPosition({0, 1.5f, 0.25f});
    badge = &gear->createChild("Badge");
    badge->setLocalPosition({0, 0, 1});
    follow = &gear->addComponent<kit::FollowTarget>();
    turn = &gear->addComponent<kit::FollowTargetRotation>();
    for (kit::PhaseFollower* f : {static_cast<kit::PhaseFollower*>(follow),
                                  static_cast<kit::PhaseFollower*>(turn)})
      f->updateMode = kit::FollowUpdateMode::LateFrame;
    follow->target = rig.bone;
    turn->target = rig.bone;
    step();  // started: the offset (0, 0, 0.25) is taken
  }
  // Where following at once would have put the badge, the bone posed as the rig owes it.
  Vec3 followedBadge() const {
    return rig.position + Vec3(0, 0, 0.25f) + rig.rotation * Vec3(0, 0, 1);
  }
  Rig rig;
  platform::SceneNode* gear = nullptr;
  platform::SceneNode* badge = nullptr;
  kit::FollowTarget* follow = nullptr;
  kit::FollowTargetRotation* turn = nullptr;
};

TEST_F(LateFollowers, FollowOnlyWhenReadAndThenAsIfAtOnce) {
  const platform::Quat turned = platform::fromEuler({0, 90, 0});
  rig.owe({1, 1.5f, 2}, turned);
  step(3);
  EXPECT_EQ(rig.writes, 0);  // nobody looked at the gear: the bone was never written
  const Vec3 at = badge->position();
  EXPECT_EQ(rig.writes, 1);
  EXPECT_LT(glm::distance(at, followedBadge()), 1e-5f);
  EXPECT_LT(platform::angleBetween(gear->rotation(), turned), 1e-3f);

  // Read every frame, it follows every frame.
  for (float x : {3.0f, 4.0f}) {
    rig.owe({x, 1.5f, 2}, turned);
    step();
    EXPECT_LT(glm::distance(badge->position(), followedBadge()), 1e-5f);
  }

  // Smoothing needs the frame's time: that follower follows at once again.
  turn->smoothing = true;
  rig.owe({5, 1.5f, 2}, platform::identity());
  step();
  EXPECT_EQ(rig.writes, 4);
}

TEST_F(LateFollowers, AFollowOwedIsMadeBeforeStoppingOrGoing) {
  rig.owe({1, 1.5f, 2}, platform::identity());
  step();
  follow->StopUpdating();  // the follow owed is made; after that the place stays
  EXPECT_EQ(rig.writes, 1);
  rig.owe({7, 1.5f, 2}, platform::identity());
  step();
  EXPECT_LT(glm::distance(badge->position(), Vec3(1, 1.5f, 3.25f)), 1e-5f);

  // Gone while owed, with the other still owing after it: nothing dangles, the rest follows.
  follow->canUpdate = true;
  rig.owe({2, 1.5f, 2}, platform::fromEuler({0, 90, 0}));
  step();
  engine().destroy(*follow);
  step();
  EXPECT_LT(platform::angleBetween(gear->rotation(), platform::fromEuler({0, 90, 0})), 1e-3f);
  EXPECT_LT(glm::distance(gear->position(), Vec3(2, 1.5f, 2.25f)), 1e-5f);
  rig.owe({3, 1.5f, 2}, platform::identity());
  step();
  engine().destroy(*gear);
  step();
  EXPECT_EQ(rig.bone->owedPose(), nullptr);  // it followed as it went
}

TEST_F(Followers, CameraControllerGlidesTowardsItsView) {
  auto& far = scene->createNode("Far");
  far.setPosition({0, 10, -10});
  auto& close = scene->createNode("Close");
  close.setPosition({0, 4, -4});
  auto& cam = scene->createNode("Camera");
  auto& c = cam.addComponent<kit::CameraController>();
  // The far view comes first and is the one the camera starts towards; ZoomIn picks the second.
  c.view = {&far, &close};
  c.transitionSpeed = 30;  // half the way each frame
  step();
  // Half way from the origin to (0, 10, -10). The next step goes half way from here to (0, 4, -4).
  EXPECT_EQ(cam.position(), Vec3(0, 5, -5));
  c.ZoomIn();
  step();
  EXPECT_EQ(cam.position(), Vec3(0, 4.5f, -4.5f));
  // The distance left halves each frame, so after 60 frames about 0.7 has shrunk below the
  // tolerance.
  for (int i = 0; i < 60; ++i) step();
  EXPECT_NEAR(glm::distance(cam.position(), close.position()), 0.0f, 1e-4f);
  c.view = {&far};
  c.ZoomIn();  // no close view: stays on its way to the current one
  // The current view is kept even though the list no longer holds it.
  EXPECT_EQ(c.currentView.get(), &close);
}

}  // namespace
