// Slip Away tests. The component lifecycle: exact step sequences for loading, activation,
// destruction during a frame and creation during a start step.
#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "tests/platform/scene/probe.h"
#include "tests/support/engine_fixture.h"

namespace scene_test {
namespace {

using Log = std::vector<std::string>;

class Lifecycle : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Probe::log().clear();
    engine().scenes().setBuildList({"Boot", "Base", "Level", "Broken", "WithPrefab", "Chain"});
  }
  void registerComponents(platform::ComponentRegistry& r) override { registerProbes(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  Log take() {
    Log out = Probe::log();
    Probe::log().clear();
    return out;
  }
  Probe& probe(const char* path) {
    return *engine().scenes().loaded(0)->find(path)->getComponent<Probe>();
  }
};

TEST_F(Lifecycle, SceneLoadCreatesEverythingBeforeAnyStart) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  // The inactive child is not created.
  EXPECT_EQ(take(), (Log{"A:created", "A:enabled", "B:created", "B:enabled"}));
  step();  // 1/60 s: no physics step yet
  EXPECT_EQ(take(), (Log{"A:started", "B:started", "A:update", "B:update", "A:late", "B:late"}));
  step();  // 2/60 s: the first 0.02 s step falls in this frame, between frame and late steps
  EXPECT_EQ(take(), (Log{"A:update", "B:update", "A:fixed", "B:fixed", "A:late", "B:late"}));
}

TEST_F(Lifecycle, ActivationRunsCreationOnceAndEnableEachTime) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  platform::SceneNode* hidden = engine().scenes().loaded(0)->find("B/Hidden");
  platform::SceneNode* b = engine().scenes().loaded(0)->find("B");
  take();
  hidden->setActive(true);
  EXPECT_EQ(take(), (Log{"Hidden:created", "Hidden:enabled"}));
  b->setActive(false);  // the parent takes the child with it
  EXPECT_EQ(take(), (Log{"B:disabled", "Hidden:disabled"}));
  b->setActive(true);
  EXPECT_EQ(take(), (Log{"B:enabled", "Hidden:enabled"}));
  hidden->getComponent<Probe>()->setEnabled(false);
  hidden->getComponent<Probe>()->setEnabled(true);
  EXPECT_EQ(take(), (Log{"Hidden:disabled", "Hidden:enabled"}));
}

TEST_F(Lifecycle, DestroyingDuringAFrameIsDeferredToItsEnd) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  step();
  take();
  Probe& a = probe("A");
  platform::Ref<Probe> ref(&a);
  // A destroys itself and B in its frame step: B's frame step and both late steps are skipped,
  // the teardown runs at the end of the frame.
  a.onUpdateDo = [&](Probe& self) {
    platform::Component::destroy(self.node());
    platform::Component::destroy(*engine().scenes().loaded(0)->find("B"));
  };
  step();
  EXPECT_EQ(take(), (Log{"A:update", "A:disabled", "A:destroyed", "B:disabled", "B:destroyed"}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(engine().scenes().loaded(0)->rootCount(), 0u);
  step();
  EXPECT_TRUE(take().empty());
}

TEST_F(Lifecycle, CreatedDuringAStartStepStartsInTheSamePass) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  take();
  probe("A").onStartDo = [&](Probe&) {
    auto& n = engine().createNode("Late");
    auto& late = n.addComponent<Probe>();
    late.name = "Late";  // named after its creation step ran, as in game code
  };
  step();
  EXPECT_EQ(take(), (Log{"A:started", "probe:created", "probe:enabled", "B:started", "Late:started",
                         "A:update", "B:update", "Late:update", "A:late", "B:late", "Late:late"}));
}

TEST_F(Lifecycle, DelayedCallsRunInGameTimeAndAreDroppedOnDisable) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  Probe& a = probe("A");
  Probe& b = probe("B");
  int ran = 0;
  a.delayedCall(0.05f, [&] { ++ran; });
  b.delayedCall(0.05f, [&] { ran += 10; });
  b.setEnabled(false);
  step(3);  // exactly 0.05 s
  EXPECT_EQ(ran, 1);
  platform::Time::setTimeScale(0);
  a.delayedCall(0.01f, [&] { ran += 100; });
  step(10);  // paused: game time stands still
  EXPECT_EQ(ran, 1);
  platform::Time::setTimeScale(1);
  step();
  EXPECT_EQ(ran, 101);
}

// Calls made inside a frame step or a physics step measure from that frame's time: a delay d
// made at game time t runs in the first frame whose time is at least t + d, never in its own.
TEST_F(Lifecycle, DelayedCallsMadeInsideStepsMeasureFromTheirFrame) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  struct Case {
    const char* where;
    float delay;
    int framesLater;  // at 1/60 s frames
  } cases[] = {
      {"frame", 1.0f / 60, 1}, {"frame", 0, 1},      {"frame", 1.0f, 60},
      {"physics", 1.0f / 60, 1}, {"physics", 0, 1}, {"physics", 1.0f, 60},
  };
  for (const Case& c : cases) {
    Probe& a = probe("A");
    long made = -1, ran = -1;
    auto call = [&](Probe& p) {
      if (made >= 0) return;
      made = platform::Time::frameCount();
      p.delayedCall(c.delay, [&] { ran = platform::Time::frameCount(); });
    };
    a.onUpdateDo = nullptr;
    a.onFixedDo = nullptr;
    (std::string(c.where) == "frame" ? a.onUpdateDo : a.onFixedDo) = call;
    for (int i = 0; i < 120 && ran < 0; ++i) step();
    a.onUpdateDo = nullptr;
    a.onFixedDo = nullptr;
    ASSERT_GE(made, 0) << c.where;
    EXPECT_EQ(ran - made, c.framesLater) << c.where << " step, delay " << c.delay;
  }
}

TEST_F(Lifecycle, PhysicsStepsFollowScaledTimeAndTheFrameIsClamped) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  int steps = 0;
  probe("A").onFixedDo = [&](Probe&) { ++steps; };
  struct Case {
    float frame;
    float scale;
    int expected;
  } cases[] = {{0.1f, 1, 5}, {0.5f, 1, 5} /* clamped to 0.1 s */, {0.1f, 0, 0}, {0.1f, 0.5f, 2}};
  for (const Case& c : cases) {
    platform::Time::state().fixedAccumulator = 0;
    platform::Time::setTimeScale(c.scale);
    steps = 0;
    engine().frame(c.frame);
    EXPECT_EQ(steps, c.expected) << "frame " << c.frame << " scale " << c.scale;
  }
}

TEST_F(Lifecycle, AppPauseAndQuitReachLiveComponents) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  take();
  engine().appPause(true);
  engine().appPause(false);
  engine().appQuit();
  EXPECT_EQ(take(), (Log{"A:paused", "B:paused", "A:resumed", "B:resumed", "A:quit", "B:quit"}));
}

TEST_F(Lifecycle, LookupsFollowHierarchyOrderAndSkipInactive) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  Probe* first = engine().findFirst<Probe>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "A");
  platform::SceneNode* b = engine().scenes().loaded(0)->find("B");
  EXPECT_EQ(b->getComponentsInChildren<Probe>().size(), 1u);        // Hidden is inactive
  EXPECT_EQ(b->getComponentsInChildren<Probe>(true).size(), 2u);
  EXPECT_EQ(b->find("Hidden")->getComponentInParent<Probe>(true)->name, "Hidden");
  EXPECT_EQ(b->find("Hidden")->getComponentInParent<Probe>(), &probe("B"));
  probe("A").setEnabled(false);
  EXPECT_EQ(engine().findFirst<Probe>()->name, "B");
}

// The engine keeps each type's list between lookups: every change to what a lookup would find
// (a new component, a freed one, a node moved, an additive scene) shows in the next one.
TEST_F(Lifecycle, LookupsKeepUpWithEveryChangeToTheHierarchy) {
  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Single));
  auto names = [&] {
    std::vector<std::string> out;
    for (Probe* p : engine().findAll<Probe>()) out.push_back(p->name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  platform::SceneNode* a = engine().scenes().loaded(0)->find("A");
  platform::SceneNode* b = engine().scenes().loaded(0)->find("B");

  platform::SceneNode& late = a->createChild("Late");
  late.addComponent<Probe>().name = "Late";
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "Late", "B"}));  // hierarchy order, not age

  late.setParent(b->find("Hidden"));  // under an inactive node
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  b->find("Hidden")->setActive(true);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "Hidden", "Late"}));
  late.setParent(nullptr);  // to the top of the scene, after the others
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "Hidden", "Late"}));
  a->setParent(&late);
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "Hidden", "Late", "A"}));

  engine().destroy(*b->find("Hidden")->getComponent<Probe>());
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "Late", "A"}));  // at once, freed or not
  step();
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "Late", "A"}));
  engine().destroy(late);  // the node and the one moved under it
  step();
  EXPECT_EQ(names(), (std::vector<std::string>{"B"}));

  ASSERT_FALSE(engine().scenes().loadNow("Boot", platform::LoadMode::Additive));
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "B"}));
  EXPECT_EQ(engine().findFirst<Probe>(), b->getComponent<Probe>());
}

}  // namespace
}  // namespace scene_test
