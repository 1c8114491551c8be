// Slip Away tests. Particle systems: order kept, emission rate changes, bursts and cycles,
// play after stop, one-shot ends, simulation space, sub-systems, scene data.
#include "platform/fx/particles.h"

#include <gtest/gtest.h>

#include "platform/core/time.h"
#include "tests/platform/fx/fx_fixture.h"

namespace fx_test {
namespace {

using namespace platform;

// Counts are exact in these tests because the particles live for 10 s, longer than any test that
// keeps this setting runs. A step is a sixtieth of a second.
class Particles : public FxTest {
 protected:
  // A system that only emits when told, with long lives.
  ParticleSystem& quiet(const char* name = "Fx") {
    // Each range has equal ends, which takes the chance out of lifetime and speed. Tests that need
    // a spread set their own.
    auto& ps = node(name).addComponent<ParticleSystem>();
    ps.desc.rateOverTime = 0;
    ps.desc.startLifetime = {10, 10};
    ps.desc.startSpeed = {1, 1};
    return ps;
  }
};

// 100 particles are emitted over one second with lives from 0.2 to 1.5 s, so some are dead at the
// end and many are not. The two size checks make sure of that, as the order would prove little if
// none had died.
TEST_F(Particles, LiveParticlesStayInEmissionOrderAsOthersDie) {
  ParticleSystem& ps = quiet();
  ps.desc.startLifetime = {0.2f, 1.5f};  // they die out of order
  for (int i = 0; i < 20; ++i) {
    ps.emit(5);
    step(3);
  }
  const auto& list = ps.particles();
  ASSERT_GT(list.size(), 20u);
  ASSERT_LT(list.size(), 100u);
  // The oldest come first, so ages may only fall or stay equal along the list. The five from one
  // emit share their age.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].age, list[i].age) << i;
  std::vector<Particle> copy(200);
  // The limit of 3 counts, not the room for 200, and the copy starts at the front of the list.
  EXPECT_EQ(ps.copyParticles(copy.data(), 3), 3u);
  EXPECT_EQ(copy[2].age, list[2].age);
}

// One second at 10 makes 10, a second at 50 brings it to 60, and a rate of 0 adds none while the
// live ones stay. The margin of 1 allows for a particle that falls just on either side of a frame.
TEST_F(Particles, EmissionRateCanChangeWhilePlaying) {
  ParticleSystem& ps = quiet();
  ps.desc.rateOverTime = 10;
  ps.play();
  step(60);
  EXPECT_NEAR(double(ps.particleCount()), 10, 1);
  ps.setRateOverTime(50);
  step(60);
  EXPECT_NEAR(double(ps.particleCount()), 60, 1);
  ps.setRateOverTime(0);
  step(60);
  EXPECT_NEAR(double(ps.particleCount()), 60, 1);
}

TEST_F(Particles, BurstsFireOncePerCycle) {
  ParticleSystem& ps = quiet();
  ps.desc.duration = 0.5f;
  // A burst is its time in the cycle, its count, how often it repeats and the gap between repeats.
  // Two full cycles give 2 + 1 + 1 each, and the third, only 0.1 s old, gives its first 2: 10 in
  // all.
  ps.desc.bursts = {{0, 2, 1, 0}, {0.25f, 1, 2, 0.1f}};  // 2 at the start, 1 at 0.25 and 0.35
  ps.play();
  step(66);  // 1.1 s: cycles starting at 0, 0.5 and 1.0
  EXPECT_EQ(ps.particleCount(), 4u + 4 + 2);
}

TEST_F(Particles, PlayAfterStopStartsANewCycle) {
  ParticleSystem& ps = quiet();
  ps.desc.looping = false;
  ps.desc.duration = 1;
  ps.desc.bursts = {{0, 5, 1, 0}};
  ps.play();
  step(30);
  // If this restarted the cycle, the burst at 0 would fire again and the count would be 10 instead
  // of 5.
  ps.play();  // already playing: nothing
  step(1);
  EXPECT_EQ(ps.particleCount(), 5u);
  ps.stop();
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_EQ(ps.particleCount(), 5u);  // stopping lets the live ones finish
  // A new cycle starts from 0, so its burst adds 5 to the 5 still alive.
  ps.play();
  EXPECT_EQ(ps.cycleTime(), 0);
  step(1);
  EXPECT_EQ(ps.particleCount(), 10u);
  // The second argument also removes the live particles; a plain stop leaves them.
  ps.stop(true, true);
  EXPECT_EQ(ps.particleCount(), 0u);
}

// Emission ends with the duration at 0.5 s, but the system counts as playing while a particle
// lives. At 0.6 s the two answers differ, and at 0.9 s both are over.
TEST_F(Particles, OneShotPlaysUntilItsLastParticleDies) {
  ParticleSystem& ps = quiet();
  ps.desc.looping = false;
  ps.desc.duration = 0.5f;
  ps.desc.startLifetime = {0.8f, 0.8f};
  ps.desc.bursts = {{0, 3, 1, 0}};
  ps.play();
  step(36);  // 0.6 s: no more emission, particles alive
  EXPECT_TRUE(ps.isPlaying());
  EXPECT_FALSE(ps.isEmitting());
  step(18);  // 0.9 s: the last one died at 0.8 s
  EXPECT_EQ(ps.particleCount(), 0u);
  EXPECT_FALSE(ps.isPlaying());
}

TEST_F(Particles, MaximumCountDropsTheRest) {
  ParticleSystem& ps = quiet();
  ps.desc.maxParticles = 7;
  ps.emit(5);
  // Only 2 of these 5 fit under the limit of 7. The call is cut short, not refused.
  ps.emit(5);
  EXPECT_EQ(ps.particleCount(), 7u);
}

// Both particles have no speed, so only the emitter's move of 5 can set them apart: the world one
// stays near 0, the local one is carried along to 5.
TEST_F(Particles, WorldSpaceParticlesStayBehindAMovingEmitter) {
  ParticleSystem& world = quiet("World");
  ParticleSystem& local = quiet("Local");
  world.desc.space = SimulationSpace::World;
  world.desc.startSpeed = local.desc.startSpeed = {0, 0};
  world.emit(1);
  local.emit(1);
  world.node().setPosition({5, 0, 0});
  local.node().setPosition({5, 0, 0});
  step();
  EXPECT_NEAR(world.worldPosition(world.particles()[0]).x, 0, 1.01f);  // within the cone's base
  EXPECT_NEAR(local.worldPosition(local.particles()[0]).x, 5, 1.01f);
}

TEST_F(Particles, GravityPullsDownInTheWorldEvenWhenLocal) {
  ParticleSystem& ps = quiet();
  ps.desc.startSpeed = {0, 0};
  ps.desc.gravity = 1;
  ps.desc.shape = EmitterShape::Point;
  // With the emitter rolled by 90 degrees, gravity applied along its local axes would pull the
  // particle sideways, along x. The fall of 4.9 after one second must show in y alone, and the
  // margin of 0.2 covers the stepping frame by frame.
  ps.node().setLocalEulerAngles({0, 0, 90});  // the emitter lies on its side
  ps.emit(1);
  step(60);
  const Vec3 p = ps.worldPosition(ps.particles()[0]);
  EXPECT_NEAR(p.y, -0.5f * 9.81f, 0.2f);
  EXPECT_NEAR(p.x, 0, 1e-3f);
}

// After 60 frames the particle is half way through its 2 s: alpha is midway from 1 to 0, size
// midway from 1 to 3. Green stays at 0.5 because the curve multiplies the start colour, here by 1.
TEST_F(Particles, ColourAndSizeFollowTheirCurves) {
  ParticleSystem& ps = quiet();
  ps.desc.startLifetime = {2, 2};
  ps.desc.startColors = {Rgba(1, 0.5f, 0, 1)};
  ps.desc.colorOverLifetime = {{0, Rgba::white()}, {1, Rgba(1, 1, 1, 0)}};
  ps.desc.sizeOverLifetime = {{0, 1}, {1, 3}};
  ps.emit(1);
  step(60);
  const Particle& p = ps.particles()[0];
  EXPECT_NEAR(p.color.a, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(p.color.g, 0.5f);
  EXPECT_NEAR(p.size, 2, 0.02f);
}

TEST_F(Particles, SubSystemsFollowTheirParentWhenAsked) {
  ParticleSystem& parent = quiet("Parent");
  auto& child = parent.node().createChild("Child").addComponent<ParticleSystem>();
  child.desc.playOnEnable = false;
  // Brings both systems to rest first, so the checks below do not depend on what either did when
  // it was added.
  parent.stop();
  EXPECT_FALSE(child.isPlaying());
  // The first argument of play and stop says whether child systems follow, and they do unless told
  // otherwise.
  parent.play(false);
  EXPECT_FALSE(child.isPlaying());
  parent.stop(false);
  parent.play();
  EXPECT_TRUE(child.isPlaying());
  parent.stop(false);
  EXPECT_TRUE(child.isPlaying());
  parent.stop();
  EXPECT_FALSE(child.isPlaying());
}

// No second play is called: switching the node on starts the system by itself, from an empty list
// and a new cycle, so the count is 4 and not 8.
TEST_F(Particles, ReactivationRestartsAndClears) {
  ParticleSystem& ps = quiet();
  ps.desc.looping = false;
  ps.desc.bursts = {{0, 4, 1, 0}};
  ps.play();
  step(2);
  ps.node().setActive(false);
  EXPECT_EQ(ps.particleCount(), 0u);
  step(2);  // inactive: not advanced
  ps.node().setActive(true);
  step(1);
  EXPECT_EQ(ps.particleCount(), 4u);
}

TEST_F(Particles, RealTimeSystemsRunThroughAPause) {
  ParticleSystem& scaled = quiet("Scaled");
  ParticleSystem& real = quiet("Real");
  scaled.desc.rateOverTime = real.desc.rateOverTime = 30;
  real.desc.unscaledTime = true;
  scaled.play();
  real.play();
  // From here only real time moves on. In one second the real system emits its 30, the scaled one
  // none.
  Time::setTimeScale(0);
  step(60);
  EXPECT_EQ(scaled.particleCount(), 0u);
  EXPECT_NEAR(double(real.particleCount()), 30, 1);
}

TEST_F(Particles, SceneDataSetsTheDescriptionAndRejectsBadValues) {
  SceneNode* fx = engine().instantiate("confetti.json");
  ASSERT_NE(fx, nullptr);
  auto* ps = fx->getComponent<ParticleSystem>();
  EXPECT_EQ(ps->desc.look, ParticleLook::Confetti);
  EXPECT_EQ(ps->desc.startLifetime.max, 2);
  EXPECT_EQ(ps->desc.startColors.size(), 2u);
  step(1);
  EXPECT_EQ(ps->particleCount(), 12u);
  EXPECT_TRUE(fx->find("Sparks")->getComponent<ParticleSystem>()->isPlaying());
  // A bad value refuses the whole scene and not just the one field, and the log names the reason.
  EXPECT_EQ(engine().instantiate("bad_particles.json"), nullptr);
  EXPECT_TRUE(log.contains("min is above max"));
}

}  // namespace
}  // namespace fx_test
