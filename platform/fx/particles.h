// Slip Away. Particle systems: emission over time and in bursts, a start state drawn per
// particle, gravity, drag, colour and size over lifetime. Effects (confetti, sparks, emojis,
// coin clouds) are ParticleSystem components in scene data; the renderer draws particles().
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/random.h"
#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"

namespace platform {

// A value drawn uniformly between two constants. Scene data: a number, or [min, max].
struct MinMax {
  float min = 0, max = 0;
  float draw(RandomGenerator& random) const { return random.range(min, max); }
};
template <>
struct FieldCodec<MinMax> {
  static void read(const Json& j, MinMax& v, LoadContext& ctx);
};

struct ColorKey {
  float time = 0;  // [Limit: 0..1] fraction of the lifetime
  Rgba color = Rgba::white();
  static void describe(Fields<ColorKey>& f);
};
struct FloatKey {
  float time = 0;  // [Limit: 0..1]
  float value = 1;
  static void describe(Fields<FloatKey>& f);
};
struct ParticleBurst {
  float time = 0;         // [Units: s] into each cycle
  int count = 10;         // [Limit: >= 0]
  int cycles = 1;         // [Limit: >= 1] repeats
  float interval = 0.1f;  // [Units: s] between repeats
  static void describe(Fields<ParticleBurst>& f);
};

enum class SimulationSpace { Local, World };
// Where particles appear and which way they go, in the system node's frame. Cone and hemisphere
// open upwards (local +y).
enum class EmitterShape { Point, Sphere, Hemisphere, Cone, Circle, Box };
// How the renderer draws them.
enum class ParticleLook { SoftCircle, Confetti, Spark, Emoji };

}  // namespace platform

PLATFORM_ENUM_NAMES(platform::SimulationSpace, {platform::SimulationSpace::Local, "Local"},
                    {platform::SimulationSpace::World, "World"});
PLATFORM_ENUM_NAMES(platform::EmitterShape, {platform::EmitterShape::Point, "Point"},
                    {platform::EmitterShape::Sphere, "Sphere"},
                    {platform::EmitterShape::Hemisphere, "Hemisphere"},
                    {platform::EmitterShape::Cone, "Cone"},
                    {platform::EmitterShape::Circle, "Circle"},
                    {platform::EmitterShape::Box, "Box"});
PLATFORM_ENUM_NAMES(platform::ParticleLook, {platform::ParticleLook::SoftCircle, "SoftCircle"},
                    {platform::ParticleLook::Confetti, "Confetti"},
                    {platform::ParticleLook::Spark, "Spark"},
                    {platform::ParticleLook::Emoji, "Emoji"});

namespace platform {

// What a particle system is made of; scene files set these fields directly on the component.
struct ParticleSystemDesc {
  float duration = 5;            // [Units: s] [Limit: > 0] one emission cycle
  bool looping = true;           // false: one cycle, then the system ends with its particles
  bool playOnEnable = true;      // starts whenever its node becomes active
  float startDelay = 0;          // [Units: s] before the first cycle
  MinMax startLifetime{5, 5};    // [Units: s]
  MinMax startSpeed{5, 5};       // [Units: wu/s]
  MinMax startSize{1, 1};        // [Units: wu]
  MinMax startRotation{0, 0};    // [Units: degrees]
  MinMax angularVelocity{0, 0};  // [Units: degrees/s]
  std::vector<Rgba> startColors{Rgba::white()};  // one is picked per particle
  float gravity = 0;                             // multiplier of 9.81 wu/s² downwards (world)
  float drag = 0;                                // [Units: 1/s] [Limit: >= 0] speed lost per second
  std::vector<ColorKey> colorOverLifetime;       // multiplies the start colour; empty: none
  std::vector<FloatKey> sizeOverLifetime;        // multiplies the start size; empty: none
  int maxParticles = 1000;                       // [Limit: >= 0] emission beyond it is dropped
  SimulationSpace space = SimulationSpace::Local;
  float rateOverTime = 10;  // [Units: particles/s] [Limit: >= 0]
  std::vector<ParticleBurst> bursts;
  EmitterShape shape = EmitterShape::Cone;
  float shapeRadius = 1;   // [Units: wu]
  float shapeAngle = 25;   // [Units: degrees] cone half-angle
  Vec3 shapeBox{1, 1, 1};  // [Units: wu] box size
  ParticleLook look = ParticleLook::SoftCircle;
  int spriteIndex = 0;        // which emoji, for ParticleLook::Emoji
  bool unscaledTime = false;  // true: runs in real time (through pauses)
  int randomSeed = 0;         // 0: a seed of its own from the component id

  static void describe(Fields<ParticleSystemDesc>& f);
};

struct Particle {
  Vec3 position{0};  // in the simulation space (world, or the system node's local space)
  Vec3 velocity{0};
  Rgba color;          // current: start colour times colour over lifetime
  float size = 1;      // current
  float rotation = 0;  // [Units: degrees] current
  float angularVelocity = 0;
  float age = 0, lifetime = 1;  // [Units: s]
  Rgba startColor;
  float startSize = 1;
};

class ParticleSystem : public Component {
 public:
  ParticleSystemDesc desc;

  static void describe(Fields<ParticleSystem>& f);

  // Starts a new cycle (bursts armed again). Already playing: nothing. Live particles stay.
  void play(bool withChildren = true);
  // Stops emitting; the live particles finish their lives unless `clear` is set.
  void stop(bool withChildren = true, bool clear = false);
  void clear(bool withChildren = true);
  // Emits `count` particles now, playing or not.
  void emit(int count);
  // Playing: between play() and stop(), or until a one-shot system's cycle is over and its last
  // particle has died.
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return playing_ && emitting_; }
  float rateOverTime() const { return desc.rateOverTime; }
  void setRateOverTime(float rate) { desc.rateOverTime = std::max(0.0f, rate); }
  float cycleTime() const { return cycleTime_; }  // [Units: s] into the current cycle

  // Live particles, oldest first (the order of emission is kept as particles die).
  const std::vector<Particle>& particles() const { return particles_; }
  std::size_t particleCount() const { return particles_.size(); }
  // Copies at most `capacity` particles, oldest first; returns how many.
  std::size_t copyParticles(Particle* out, std::size_t capacity) const;
  Vec3 worldPosition(const Particle& p) const;

  // Engine side: one step of `seconds`.
  void advance(float seconds);

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  void spawn(int count);
  std::vector<ParticleSystem*> family(bool withChildren);

  std::vector<Particle> particles_;
  RandomGenerator random_;
  bool playing_ = false, emitting_ = false;
  float delayLeft_ = 0, cycleTime_ = 0, emitCarry_ = 0;
  std::vector<int> burstsFired_;  // per burst: repeats fired in this cycle
};

// Advances every enabled particle system after the late steps.
class ParticleWorld final : public EngineSystem {
 public:
  explicit ParticleWorld(Engine&) {}
  void afterLateSteps() override;
  void add(ParticleSystem& system);
  void remove(ParticleSystem& system);
  const std::vector<ParticleSystem*>& systems() const { return systems_; }

 private:
  std::vector<ParticleSystem*> systems_;  // enabled ones, in order of enabling
};

}  // namespace platform
