// Slip Away tests. The scene manager: build list, completion on a later frame, single and
// additive modes, the scene-loaded notification, batches asked for during creation.
#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "tests/platform/scene/probe.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/signal_recorder.h"

namespace scene_test {
namespace {

// Drives the engine's scene manager one frame at a time and checks which scenes are loaded, in
// what order, and what their components did. A load call only queues a request; the following
// step() finishes it, so the tests look at state before and after that step. Probe components
// write their life-cycle events into one static log, and the tests compare positions in that log
// to prove that teardown, creation and start happen in the right order.
class Scenes : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The log is static and outlives a fixture, so entries from an earlier test could otherwise
    // satisfy the order checks here.
    Probe::log().clear();
    // The loader returns something that tests true on failure, hence ASSERT_FALSE. Tests load by
    // name or index, so going on without the list would make no sense.
    ASSERT_FALSE(engine().scenes().loadBuildList(assetsRoot() / "build.json"));
  }
  void registerComponents(platform::ComponentRegistry& r) override { registerProbes(r); }
  std::filesystem::path assetsRoot() const override {
    return std::filesystem::path(TEST_DATA_DIR) / "assets";
  }
  std::vector<std::string> loadedNames() {
    std::vector<std::string> out;
    for (int i = 0; i < engine().scenes().loadedCount(); ++i)
      out.push_back(engine().scenes().loaded(i)->name());
    return out;
  }
};

TEST_F(Scenes, LoadsCompleteOnALaterFrameWithNotification) {
  auto& sm = engine().scenes();
  EXPECT_EQ(sm.buildIndexOf("Base"), 1);
  testing_support::SignalRecorder<platform::Scene&, platform::LoadMode> loaded(sm.onSceneLoaded);
  std::vector<std::pair<std::string, platform::LoadMode>> seen;
  sm.onSceneLoaded.subscribe(
      [&](platform::Scene& s, platform::LoadMode m) { seen.emplace_back(s.name(), m); });
  ASSERT_TRUE(sm.load("Boot", platform::LoadMode::Single));
  EXPECT_EQ(sm.loadedCount(), 0);  // not yet
  step();
  ASSERT_TRUE(sm.load(1, platform::LoadMode::Additive));
  ASSERT_TRUE(sm.load("Level", platform::LoadMode::Additive));
  // Two additive loads are pending here, one by index and one by name, yet the list still shows
  // what the previous step left.
  EXPECT_EQ(loadedNames(), (std::vector<std::string>{"Boot"}));
  step();
  EXPECT_EQ(loadedNames(), (std::vector<std::string>{"Boot", "Base", "Level"}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("Boot"), platform::LoadMode::Single));
  EXPECT_EQ(seen[2], std::make_pair(std::string("Level"), platform::LoadMode::Additive));
  EXPECT_EQ(loaded.count(), 3u);
  // Single mode replaces everything; the old components are torn down first.
  Probe::log().clear();
  sm.load("Chain", platform::LoadMode::Single);
  step();
  EXPECT_EQ(loadedNames(), (std::vector<std::string>{"Chain"}));
  const auto& log = Probe::log();
  // Gives the position of an event in the log. An event that is absent gives log.size(), so a
  // teardown that was not logged fails the EXPECT_LT checks below.
  auto at = [&](const char* e) { return std::find(log.begin(), log.end(), e) - log.begin(); };
  EXPECT_LT(at("A:destroyed"), at("Chain:created"));
  EXPECT_LT(at("Sun:destroyed"), at("Chain:created"));
}

TEST_F(Scenes, LoadsAskedForDuringCreationJoinTheBatch) {
  auto& sm = engine().scenes();
  // Boot's first probe asks for two more scenes in its creation step, like a boot loader.
  sm.onSceneLoaded.subscribe([&](platform::Scene& s, platform::LoadMode) {
    if (s.name() == "Boot") {
      EXPECT_EQ(sm.loadedCount(), 1);
    }
  });
  engine().registry().add<Probe>("Probe");
  // Booter calls Probe::onCreate() first so that its events still reach the log. The name check
  // keeps the extra loads to the probe called A; without it each Booter would ask for them again.
  struct Booter : Probe {
    void onCreate() override {
      Probe::onCreate();
      if (name == "A") {
        Engine::current().scenes().load("Base", platform::LoadMode::Additive);
        Engine::current().scenes().load("Level", platform::LoadMode::Additive);
      }
    }
    using Engine = platform::Engine;
  };
  // This second registration under the same name has to take effect before the load, or nothing
  // would ask for Base and Level.
  engine().registry().add<Booter>("Probe");
  sm.load("Boot", platform::LoadMode::Single);
  // A single step has to finish Boot and both scenes requested while it was being created.
  step();
  EXPECT_EQ(loadedNames(), (std::vector<std::string>{"Boot", "Base", "Level"}));
  const auto& log = Probe::log();
  auto at = [&](const char* e) { return std::find(log.begin(), log.end(), e) - log.begin(); };
  // Starts wait for the batch: A, whose creation asked for the extra scenes, may start only after
  // Helper exists.
  EXPECT_LT(at("Helper:created"), at("A:started"));
}

TEST_F(Scenes, UnknownScenesAreRefusedAndBadOnesAreFatal) {
  auto& sm = engine().scenes();
  EXPECT_FALSE(sm.load("SCN_Level_99", platform::LoadMode::Additive));
  EXPECT_TRUE(log.contains("'SCN_Level_99' couldn't be loaded because it is not in the build list"));
  EXPECT_FALSE(sm.load(42, platform::LoadMode::Additive));
  // A refused request is an ordinary error: load() returns false and the engine carries on.
  EXPECT_FALSE(engine().fatalError());
  sm.load("Broken", platform::LoadMode::Additive);
  step();
  // ASSERT rather than EXPECT, because the next line dereferences the error.
  ASSERT_TRUE(engine().fatalError());
  EXPECT_NE(engine().fatalError()->find("Broken.json"), std::string::npos);
}

TEST_F(Scenes, TimeSinceSceneLoadRestartsWithEachSingleLoad) {
  auto& sm = engine().scenes();
  sm.load("Boot", platform::LoadMode::Single);
  // The first step finishes the load and restarts the clock; the other 60 add 1/60 s each, giving
  // 1 s.
  step(61);
  EXPECT_NEAR(platform::Time::timeSinceSceneLoad(), 1.0f, 1e-3f);
  sm.load("Base", platform::LoadMode::Additive);
  step();
  // An additive load leaves the clock running, so this step adds one more frame to the 1 s.
  EXPECT_NEAR(platform::Time::timeSinceSceneLoad(), 1.0f + 1.0f / 60, 1e-3f);
  sm.load("Boot", platform::LoadMode::Single);
  step();
  // Loading the same scene again still counts as a new single load, and the step that finishes it
  // reads zero.
  EXPECT_NEAR(platform::Time::timeSinceSceneLoad(), 0.0f, 1e-5f);
}

}  // namespace
}  // namespace scene_test
