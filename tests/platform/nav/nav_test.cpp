// Slip Away tests. Navigation: the bake from a scene's colliders and its cache, path and
// position queries, agents walking, arriving, crowding, stopping, and switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "platform/core/hash.h"
#include "platform/nav/kept_bakes.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/nav/register.h"
#include "platform/physics/collider.h"
#include "platform/physics/register.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_node.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/log_capture.h"

namespace nav_test {
namespace {

using platform::Vec3;

class Navigation : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().scenes().setBuildList({"Empty", "Strip"});
  }
  void registerComponents(platform::ComponentRegistry& r) override {
    platform::registerPhysicsComponents(r);
    platform::registerNavComponents(r);
  }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  void loadStrip() {
    ASSERT_FALSE(engine().scenes().loadNow("Strip", platform::LoadMode::Single));
  }
  platform::NavigationSystem& nav() { return engine().system<platform::NavigationSystem>(); }
  platform::SceneNode& node(const char* path) { return *engine().scenes().loaded(0)->find(path); }
  platform::NavAgent& agentAt(const Vec3& at, float speed = 3.5f) {
    auto& n = engine().createNode("Agent");
    n.setPosition(at);
    auto& a = n.addComponent<platform::NavAgent>();
    a.setSpeed(speed);
    return a;
  }
  // Steps until `done` holds or the time runs out; returns the seconds taken.
  template <class F>
  float stepUntil(F done, float limit) {
    float t = 0;
    while (!done() && t < limit) {
      step();
      t += testing_support::kFrame;
    }
    return t;
  }
};

TEST_F(Navigation, AgentWalksTheStripAroundTheBarrierAndArrives) {
  loadStrip();
  auto& runner = *node("Runner").getComponent<platform::NavAgent>();
  int arrivals = 0;
  runner.onArrived.subscribe([&](platform::NavAgent&) { ++arrivals; });
  step();
  ASSERT_TRUE(runner.setDestination({0, 0, 105}));
  EXPECT_TRUE(runner.hasDestination());
  step();
  EXPECT_GT(runner.remainingDistance(), 100.0f);  // the way round is longer than 100
  EXPECT_LT(runner.remainingDistance(), 106.0f);
  bool enteredBarrier = false, leftStrip = false;
  const float taken = stepUntil([&] {
    const Vec3 p = runner.node().position();
    enteredBarrier |= std::abs(p.x) < 3.0f && std::abs(p.z - 50) < 1.0f;
    leftStrip |= std::abs(p.x) > 5.0f;
    return runner.hasArrived();
  }, 60.0f);
  EXPECT_TRUE(runner.hasArrived()) << "stuck at " << runner.node().position().z;
  EXPECT_LT(taken, 100.0f / 6.0f + 6.0f);  // about its speed all the way
  EXPECT_FALSE(enteredBarrier);
  EXPECT_FALSE(leftStrip);
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(runner.pathStatus(), platform::PathStatus::Complete);
  EXPECT_NEAR(runner.node().position().z, 105.0f, 0.2f);
  EXPECT_NEAR(runner.node().position().x, 0.0f, 0.2f);
  EXPECT_LT(runner.remainingDistance(), 0.2f);
  // It faces where it went, and comes to rest.
  EXPECT_GT(runner.node().forward().z, 0.9f);
  stepSeconds(1.0f);
  EXPECT_LT(glm::length(runner.velocity()), 0.05f);
  EXPECT_EQ(arrivals, 1);
}

TEST_F(Navigation, FiftyAgentsWalkingTheSameWayKeepApartAndStayOnTheMesh) {
  loadStrip();
  node("Runner").setActive(false);
  node("Barrier").setActive(false);  // the open track, before the first bake
  std::vector<platform::NavAgent*> agents;
  // Five abreast, each file at its own pace.
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 5; ++col)
      agents.push_back(&agentAt({-3.0f + 1.5f * col, 0, 2.0f + 1.5f * row}, 3.0f + 0.1f * col));
  step();
  for (auto* a : agents) ASSERT_TRUE(a->setDestination(a->node().position() + Vec3(0, 0, 100)));
  float closest = std::numeric_limits<float>::max();
  for (int frame = 0; frame < 60 * 40; ++frame) {
    step();
    if (frame % 10) continue;
    for (std::size_t i = 0; i < agents.size(); ++i) {
      const Vec3 p = agents[i]->node().position();
      Vec3 onMesh;
      ASSERT_TRUE(nav().samplePosition(p, 0.05f, onMesh)) << "agent " << i << " off the mesh";
      ASSERT_LE(std::abs(p.x), 5.0f - 0.5f + 0.05f) << "agent " << i;  // inside the edge's clearance
      for (std::size_t j = i + 1; j < agents.size(); ++j)
        closest = std::min(closest, glm::length(p - agents[j]->node().position()));
    }
  }
  EXPECT_GT(closest, 0.8f) << "two agents of radius 0.5 came too close";
  int far = 0;
  for (auto* a : agents) far += a->node().position().z > 60 ? 1 : 0;
  EXPECT_EQ(far, 50) << "the whole crowd walked on";
}

TEST_F(Navigation, DisabledAgentStaysAndIgnoresRequestsWhileItsBodyFallsToPhysics) {
  loadStrip();
  auto& officer = node("Runner");
  auto& body = officer.addComponent<platform::RigidBody>();
  body.setFreezeRotation({true, false, true});  // an officer stays upright
  officer.addComponent<platform::CapsuleCollider>().setCenter({0, 1, 0});
  auto& agent = *officer.getComponent<platform::NavAgent>();
  // The agent was enabled before the body was added: switch it to take the body.
  agent.setEnabled(false);
  agent.setEnabled(true);
  EXPECT_TRUE(body.isKinematic());
  step();
  ASSERT_TRUE(agent.setDestination({0, 0, 40}));
  stepSeconds(1.0f);
  const float walked = officer.position().z;
  EXPECT_GT(walked, 8.0f);
  EXPECT_TRUE(body.isKinematic());

  agent.stop();
  agent.setEnabled(false);
  EXPECT_FALSE(body.isKinematic());  // back to physics, as the scene set it
  EXPECT_FALSE(agent.setDestination({0, 0, 90}));
  agent.resume();
  EXPECT_FALSE(agent.hasDestination());
  body.setVelocity(Vec3(0));
  body.addForce({0, 4, 2}, platform::ForceMode::VelocityChange);  // the leap
  stepSeconds(0.3f);
  EXPECT_GT(officer.position().y, 0.3f);
  stepSeconds(2.0f);
  const Vec3 landed = officer.position();
  EXPECT_NEAR(landed.y, 0.0f, 0.05f);
  // The flight's 0.8 s at 2 wu/s, then a short slide.
  EXPECT_GT(landed.z, walked + 1.4f);
  EXPECT_LT(landed.z, walked + 2.6f);
  stepSeconds(1.0f);
  EXPECT_NEAR(officer.position().z, landed.z, 0.05f);  // nothing walks it on
  EXPECT_EQ(agent.velocity(), Vec3(0));
}

TEST_F(Navigation, StopBrakesAndResumeGoesOnToTheSameDestination) {
  loadStrip();
  auto& agent = *node("Runner").getComponent<platform::NavAgent>();
  step();
  ASSERT_TRUE(agent.setDestination({0, 0, 30}));
  stepSeconds(1.0f);
  agent.stop();
  EXPECT_TRUE(agent.isStopped());
  stepSeconds(1.0f);
  const float stoppedAt = agent.node().position().z;
  stepSeconds(1.0f);
  EXPECT_NEAR(agent.node().position().z, stoppedAt, 1e-3f);
  EXPECT_FALSE(agent.hasArrived());
  agent.resume();
  stepUntil([&] { return agent.hasArrived(); }, 10.0f);
  EXPECT_TRUE(agent.hasArrived());
  EXPECT_NEAR(agent.node().position().z, 30.0f, 0.2f);
}

// A destination set again near the current one slides the path's end there (this project's
// replanDistance is 2); anything the slide cannot answer for plans the path again.
TEST_F(Navigation, ANewDestinationNearTheOldSlidesThePathsEndAndTheRestPlanAgain) {
  loadStrip();
  node("Runner").setActive(false);
  // A thin wall across the left of the strip at z 30 (the barrier at 50 blocks the middle).
  auto& wall = engine().createNode("Wall");
  wall.setPosition({-3, 1, 30});
  wall.addComponent<platform::BoxCollider>().setSize({4, 2, 0.2f});
  struct Case {
    const char* what;
    Vec3 first, second;
    bool jumpFirst;  // the second follows a jump of 3 set in the same frame, whose plan is pending
    int replans;     // for the second (and the jump)
  } cases[] = {
      {"a step along the open strip", {0, 0, 20}, {0.3f, 0, 20.4f}, false, 0},
      {"1.5 along the strip, past the default but inside this project's 2", {0, 0, 20}, {0, 0, 21.5f}, false, 0},
      {"a jump beyond it", {0, 0, 20}, {0, 0, 24}, false, 1},
      {"1.6 but through the wall", {-3, 0, 29.2f}, {-3, 0, 30.8f}, false, 1},
      {"a partial path, to the island", {30, 0, 50}, {30.5f, 0, 50}, false, 1},
      {"a step while the plan of a jump is pending", {0, 0, 20}, {0.3f, 0, 23.4f}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& agent = agentAt({0, 0, 5}, 6.0f);
    agent.setStoppingDistance(0.3f);  // beside the wall, the agent keeps its radius from it
    step();
    ASSERT_TRUE(agent.setDestination(c.first));
    step(5);
    const int before = nav().replanCount();
    if (c.jumpFirst) {
      ASSERT_TRUE(agent.setDestination(c.first + Vec3(0, 0, 3)));
    }
    ASSERT_TRUE(agent.setDestination(c.second));
    EXPECT_EQ(nav().replanCount() - before, c.replans);
    EXPECT_NEAR(agent.destination().z, c.second.z, 0.2f);
    stepUntil([&] { return agent.hasArrived(); }, 20.0f);
    EXPECT_TRUE(agent.hasArrived()) << "stuck at " << agent.node().position().x << ", "
                                    << agent.node().position().z << " heading for "
                                    << agent.destination().x << ", " << agent.destination().z;
    if (c.second.x < 10) {  // the island's own end is where the strip comes nearest to it
      EXPECT_NEAR(agent.node().position().x, c.second.x, 0.35f);
      EXPECT_NEAR(agent.node().position().z, c.second.z, 0.35f);
      EXPECT_EQ(agent.pathStatus(), platform::PathStatus::Complete);
    } else {
      EXPECT_EQ(agent.pathStatus(), platform::PathStatus::Partial);
    }
    agent.node().setActive(false);
  }
}

// An officer's chase: the destination creeps every frame (here through the gap beside the
// barrier). The path is planned once and its end slid after the target until the agent, round
// the barrier, catches it. (Once caught it arrives, and each step on is a new destination.)
TEST_F(Navigation, ADestinationCreepingEveryFrameIsCaughtWithoutPlanningAgain) {
  loadStrip();
  auto& agent = *node("Runner").getComponent<platform::NavAgent>();
  step();
  Vec3 target(4, 0, 30);
  ASSERT_TRUE(agent.setDestination(target));
  step(3);
  const int planned = nav().replanCount();
  int plannedWhenCaught = -1;
  bool enteredBarrier = false;
  for (int frame = 0; frame < 60 * 16; ++frame) {
    if (target.z < 70) target += Vec3(0, 0, 3.0f / 60.0f);  // half the agent's speed
    ASSERT_TRUE(agent.setDestination(target)) << "frame " << frame;
    step();
    const Vec3 p = agent.node().position();
    enteredBarrier |= std::abs(p.x) < 3.0f && std::abs(p.z - 50) < 1.0f;
    if (plannedWhenCaught < 0 && glm::length(p - target) < 0.3f) plannedWhenCaught = nav().replanCount();
  }
  EXPECT_EQ(plannedWhenCaught, planned) << "not caught, or planned again on the way";
  EXPECT_FALSE(enteredBarrier);
  EXPECT_LT(glm::length(agent.node().position() - target), 0.3f) << "left behind at "
                                                                 << agent.node().position().z;
}

TEST_F(Navigation, PathsAreCompletePartialOrNotFound) {
  loadStrip();
  struct Case {
    Vec3 from, to;
    platform::PathStatus status;
    float minLength, maxLength;
  } cases[] = {
      {{0, 0, 10}, {0, 0, 90}, platform::PathStatus::Complete, 80.1f, 84.0f},  // round the barrier
      {{0, 0, 15}, {0, 0, 25}, platform::PathStatus::Complete, 9.99f, 10.01f},  // the crate is ignored
      {{0, 0, 10}, {30, 0, 50}, platform::PathStatus::Partial, 30.0f, 60.0f},   // the island
      {{0, 0, 10}, {0, 0, 300}, platform::PathStatus::NotFound, 0, 0},          // off the mesh
      {{60, 0, 10}, {0, 0, 10}, platform::PathStatus::NotFound, 0, 0},
  };
  for (const Case& c : cases) {
    const platform::NavPath path = nav().findPath(c.from, c.to);
    EXPECT_EQ(path.status, c.status) << c.to.x << "," << c.to.z;
    EXPECT_GE(path.length, c.minLength) << c.to.z;
    EXPECT_LE(path.length, c.maxLength) << c.to.z;
    if (c.status == platform::PathStatus::NotFound) {
      EXPECT_TRUE(path.corners.empty());
    }
    if (c.status == platform::PathStatus::Partial) {
      EXPECT_LE(std::abs(path.corners.back().x), 5.0f);  // ends on the strip, nearest the island
    }
  }
  Vec3 onMesh;
  EXPECT_TRUE(nav().samplePosition({1, 0.3f, 40}, 1.0f, onMesh));
  EXPECT_NEAR(onMesh.y, 0.0f, 0.15f);
  EXPECT_FALSE(nav().samplePosition({0, 0, 50}, 0.5f, onMesh));  // under the barrier
  EXPECT_FALSE(nav().samplePosition({20, 0, 50}, 1.0f, onMesh));
  // An agent cannot be sent where there is no mesh.
  auto& agent = *node("Runner").getComponent<platform::NavAgent>();
  EXPECT_FALSE(agent.setDestination({0, 0, 300}));
  EXPECT_EQ(agent.pathStatus(), platform::PathStatus::NotFound);
}

TEST_F(Navigation, TheBakeIsDeterministicAndCachedForTheSameScene) {
  platform::NavigationSystem::clearCache();
  const int before = platform::NavigationSystem::bakeCount();
  loadStrip();
  nav().ensureBaked();
  const platform::NavMeshInfo first = nav().info();
  EXPECT_EQ(platform::NavigationSystem::bakeCount(), before + 1);
  EXPECT_GT(first.polygons, 4);
  EXPECT_NEAR(first.bounds.max().z, 120.0f, 0.5f);
  EXPECT_NEAR(first.bounds.min().x, -5.0f, 0.5f);
  // Loading the same scene again takes the cached mesh.
  loadStrip();
  nav().ensureBaked();
  EXPECT_EQ(platform::NavigationSystem::bakeCount(), before + 1);
  EXPECT_EQ(nav().info().dataHash, first.dataHash);
  // Baked anew from nothing, it comes out the same, byte for byte.
  platform::NavigationSystem::clearCache();
  nav().rebake();
  nav().ensureBaked();
  EXPECT_EQ(platform::NavigationSystem::bakeCount(), before + 2);
  EXPECT_EQ(nav().info().dataHash, first.dataHash);
  EXPECT_EQ(nav().info().inputHash, first.inputHash);
  // A scene without walkable colliders has no mesh; agents there are off it.
  ASSERT_FALSE(engine().scenes().loadNow("Empty", platform::LoadMode::Single));
  auto& lost = agentAt({0, 0, 0});
  step();
  EXPECT_FALSE(nav().hasMesh());
  EXPECT_FALSE(lost.isOnNavMesh());
  EXPECT_FALSE(lost.setDestination({0, 0, 10}));
}

// Bakes kept on disk: a fresh process takes the kept mesh instead of baking, and a file that is
// damaged, made by another program, or sound by its sum but not by its contents is baked again
// and written afresh, never handed to the library.
class KeptBakes : public Navigation {
 protected:
  void TearDown() override {
    platform::NavigationSystem::keepBakesIn({}, 0);
    Navigation::TearDown();
  }
  testing_support::TempFolder folder;
  // Bakes the strip as a new process would (nothing in memory), keeping bakes in the folder.
  platform::NavMeshInfo bakeStrip(std::uint64_t program = 7) {
    platform::NavigationSystem::clearCache();
    platform::NavigationSystem::keepBakesIn(folder.path(), program);
    loadStrip();
    nav().rebake();
    nav().ensureBaked();
    return nav().info();
  }
  std::filesystem::path keptFile() const {
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      if (e.path().extension() == ".navmesh") return e.path();
    return {};
  }
  std::vector<unsigned char> bytes() const {
    std::ifstream in(keptFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::vector<unsigned char>& b) const {
    std::ofstream(keptFile(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                      static_cast<std::streamsize>(b.size()));
  }
  // The file's sum made right again after an edit of the mesh (the FNV-1a after the header).
  static void resum(std::vector<unsigned char>& b) {
    const std::uint64_t h = platform::fnv1aBytes(b.data() + kHeader, b.size() - kHeader);
    std::memcpy(&b[kHeader - 8], &h, 8);
  }
  static constexpr std::size_t kHeader = 48;  // magic, versions, program, input, size, sum
  static constexpr std::size_t kFirstTile = kHeader + 40 + 4;  // the blob's header, the size
};

TEST_F(KeptBakes, AFreshProcessTakesTheKeptMeshAndPlaysOnTheSameOne) {
  const int before = platform::NavigationSystem::bakeCount();
  const platform::NavMeshInfo baked = bakeStrip();
  EXPECT_EQ(platform::NavigationSystem::bakeCount(), before + 1);
  ASSERT_FALSE(keptFile().empty());
  testing_support::LogCapture log;
  const platform::NavMeshInfo kept = bakeStrip();
  EXPECT_EQ(platform::NavigationSystem::bakeCount(), before + 1) << "the kept mesh was not taken";
  EXPECT_EQ(kept.dataHash, baked.dataHash);
  EXPECT_EQ(kept.polygons, baked.polygons);
  EXPECT_TRUE(log.warnings().empty());
  Vec3 onMesh;
  EXPECT_TRUE(nav().samplePosition({0, 0, 60}, 1.0f, onMesh));
}

TEST_F(KeptBakes, AKeptMeshThatCannotBeTrustedIsBakedAgainAndWrittenAfresh) {
  const platform::NavMeshInfo baked = bakeStrip();
  const std::vector<unsigned char> good = bytes();
  auto withPolyCount = [&](int extra) {  // the first tile says it has more polygons than it holds
    std::vector<unsigned char> b = good;
    int count;
    std::memcpy(&count, &b[kFirstTile + 24], 4);
    count += extra;
    std::memcpy(&b[kFirstTile + 24], &count, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::uint64_t program;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"a flipped byte", [&] { auto b = good; b[b.size() / 2] ^= 0x10; write(b); }, 7, "is damaged"},
      {"cut short", [&] { write(std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)); }, 7, "size"},
      {"not ours", [&] { write(std::vector<unsigned char>(good.size(), static_cast<unsigned char>('x'))); }, 7, "is not a kept"},
      {"another program", [] {}, 8, "another version"},
      {"sound by its sum only", [&] { auto b = withPolyCount(1); resum(b); write(b); }, 7, "does not hold together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bakeStrip();  // the good file back
    write(good);
    c.spoil();
    const int before = platform::NavigationSystem::bakeCount();
    testing_support::LogCapture log;
    const platform::NavMeshInfo again = bakeStrip(c.program);
    EXPECT_EQ(platform::NavigationSystem::bakeCount(), before + 1);
    EXPECT_EQ(again.dataHash, baked.dataHash);
    EXPECT_TRUE(log.contains(c.warning)) << (log.warnings().empty() ? "" : log.warnings()[0]);
    // What is kept now is good for the program that baked last.
    const int after = platform::NavigationSystem::bakeCount();
    bakeStrip(c.program);
    EXPECT_EQ(platform::NavigationSystem::bakeCount(), after);
    write(good);
  }
}

TEST_F(KeptBakes, TheFolderKeepsTheNewestBakesOnly) {
  namespace kept = platform::kept_bakes;
  const kept::Bytes mesh(64, 1);
  for (std::uint64_t input : {1, 2, 3}) kept::write(folder.path(), {input, 1, 7}, mesh, 2);
  EXPECT_FALSE(std::filesystem::exists(kept::fileFor(folder.path(), 1)));
  EXPECT_EQ(kept::read(folder.path(), {2, 1, 7}), mesh);
  EXPECT_EQ(kept::read(folder.path(), {3, 1, 7}), mesh);
}

}  // namespace
}  // namespace nav_test
