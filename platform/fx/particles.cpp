// Slip Away. Particle emission and simulation.
#include "platform/fx/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/time.h"
#include "platform/scene/scene_node.h"

namespace platform {

// Reads particle descriptions from scene data, then emits and simulates the particles on the CPU.
// ParticleWorld calls advance() on each enabled system after the late steps; advance() first ages
// and moves the living particles, then walks through the emission cycle and hands counts to
// spawn(), which draws the start values and appends. Enabling registers a system with the world,
// and disabling takes it out and drops its particles. Particle positions are in world or node
// space according to desc.space, so readers go through worldPosition(). A MinMax may be given as
// one number, which sets both ends, or as an ordered pair.
void FieldCodec<MinMax>::read(const Json& j, MinMax& v, LoadContext& ctx) {
  if (j.is_number()) {
    v.min = v.max = j.get<float>();
    return;
  }
  float pair[2];
  if (!j.is_array() || j.size() != 2)
    return ctx.fail("expected a number or [min, max], got " + j.dump());
  if (!readFloats(j, pair, 2, ctx)) return;
  if (pair[0] > pair[1]) return ctx.fail("min is above max: " + j.dump());
  v = {pair[0], pair[1]};
}

void ColorKey::describe(Fields<ColorKey>& f) {
  f.add("time", &ColorKey::time);
  f.add("color", &ColorKey::color);
}
void FloatKey::describe(Fields<FloatKey>& f) {
  f.add("time", &FloatKey::time);
  f.add("value", &FloatKey::value);
}
void ParticleBurst::describe(Fields<ParticleBurst>& f) {
  f.add("time", &ParticleBurst::time);
  f.add("count", &ParticleBurst::count);
  f.add("cycles", &ParticleBurst::cycles);
  f.add("interval", &ParticleBurst::interval);
}

void ParticleSystemDesc::describe(Fields<ParticleSystemDesc>& f) {
  using D = ParticleSystemDesc;
  // The negated test also turns NaN away.
  f.add("duration", [](D& d, const Json& j, LoadContext& ctx) {
    FieldCodec<float>::read(j, d.duration, ctx);
    if (!(d.duration > 0)) ctx.fail("duration must be above 0");
  });
  f.add("looping", &D::looping);
  f.add("playOnEnable", &D::playOnEnable);
  f.add("startDelay", &D::startDelay);
  f.add("startLifetime", &D::startLifetime);
  f.add("startSpeed", &D::startSpeed);
  f.add("startSize", &D::startSize);
  f.add("startRotation", &D::startRotation);
  f.add("angularVelocity", &D::angularVelocity);
  f.add("startColors", [](D& d, const Json& j, LoadContext& ctx) {
    FieldCodec<std::vector<Rgba>>::read(j, d.startColors, ctx);
    if (d.startColors.empty()) ctx.fail("startColors needs at least one colour");
  });
  f.add("gravity", &D::gravity);
  f.add("drag", &D::drag);
  f.add("colorOverLifetime", &D::colorOverLifetime);
  f.add("sizeOverLifetime", &D::sizeOverLifetime);
  f.add("maxParticles", [](D& d, const Json& j, LoadContext& ctx) {
    FieldCodec<int>::read(j, d.maxParticles, ctx);
    if (d.maxParticles < 0) ctx.fail("maxParticles must not be negative");
  });
  f.add("space", &D::space);
  f.add("rateOverTime", &D::rateOverTime);
  f.add("bursts", &D::bursts);
  f.add("shape", &D::shape);
  f.add("shapeRadius", &D::shapeRadius);
  f.add("shapeAngle", &D::shapeAngle);
  f.add("shapeBox", &D::shapeBox);
  f.add("look", &D::look);
  f.add("spriteIndex", &D::spriteIndex);
  f.add("unscaledTime", &D::unscaledTime);
  f.add("randomSeed", &D::randomSeed);
}

void ParticleSystem::describe(Fields<ParticleSystem>& f) {
  // The description's fields, flat on the component.
  for (const auto& field : fieldsOf<ParticleSystemDesc>().all())
    f.add(field.name, [read = field.read](ParticleSystem& p, const Json& j, LoadContext& ctx) {
      read(p.desc, j, ctx);
    });
}

// ---- Lifecycle and control ----------------------------------------------------------------------

void ParticleSystem::onCreate() {
  // A seed of 0 means none was chosen, and one is derived from the component's id. Seeding happens
  // at creation and not in play(), so a replay continues the random sequence instead of repeating
  // it.
  const int seed = desc.randomSeed != 0 ? desc.randomSeed : static_cast<int>(id() * 2654435761u);
  random_.reseed(seed);
}

void ParticleSystem::onEnable() {
  Engine::current().system<ParticleWorld>().add(*this);
  // Starts this system alone; systems on child nodes follow their own playOnEnable.
  if (desc.playOnEnable) play(false);
}

void ParticleSystem::onDisable() {
  if (Engine* e = Engine::currentOrNull())
    if (auto* world = e->findSystem<ParticleWorld>()) world->remove(*this);
  playing_ = emitting_ = false;
  particles_.clear();
}

std::vector<ParticleSystem*> ParticleSystem::family(bool withChildren) {
  if (!withChildren) return {this};
  return node().getComponentsInChildren<ParticleSystem>();
}

void ParticleSystem::play(bool withChildren) {
  for (ParticleSystem* p : family(withChildren)) {
    // Playing a system that still emits changes nothing. One that has finished emitting but has
    // particles left starts its delay and cycle afresh and keeps those particles.
    if (p->playing_ && p->emitting_) continue;
    p->playing_ = p->emitting_ = true;
    p->delayLeft_ = std::max(0.0f, p->desc.startDelay);
    p->cycleTime_ = 0;
    p->emitCarry_ = 0;
    p->burstsFired_.assign(p->desc.bursts.size(), 0);
  }
}

// Without clearing, the particles live on to their end, since advance() moves them before it looks
// at playing_.
void ParticleSystem::stop(bool withChildren, bool clearParticles) {
  for (ParticleSystem* p : family(withChildren)) {
    p->playing_ = p->emitting_ = false;
    if (clearParticles) p->particles_.clear();
  }
}

void ParticleSystem::clear(bool withChildren) {
  for (ParticleSystem* p : family(withChildren)) p->particles_.clear();
}

// Works on a stopped system too and skips the start delay; maxParticles still applies.
void ParticleSystem::emit(int count) { spawn(count); }

std::size_t ParticleSystem::copyParticles(Particle* out, std::size_t capacity) const {
  const std::size_t n = std::min(capacity, particles_.size());
  std::copy_n(particles_.begin(), n, out);
  return n;
}

// Local particles go through the node's present transform and so move along with it.
Vec3 ParticleSystem::worldPosition(const Particle& p) const {
  return desc.space == SimulationSpace::World ? p.position : node().transformPoint(p.position);
}

// ---- Simulation ---------------------------------------------------------------------------------

namespace {

Rgba multiply(const Rgba& a, const Rgba& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Needs at least one key, in ascending time; callers test for an empty list first. Times outside
// the keys take the nearest end's colour. With keys at 0 and 0.5, t = 0.25 gives u = 0.5. Two keys
// at the same time make a hard step: the earlier colour at that time, the later one just after.
Rgba sampleColor(const std::vector<ColorKey>& keys, float t) {
  if (t <= keys.front().time) return keys.front().color;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float u = span > 0 ? (t - keys[i - 1].time) / span : 1;
      const Rgba& a = keys[i - 1].color;
      const Rgba& b = keys[i].color;
      return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, a.a + (b.a - a.a) * u};
    }
  return keys.back().color;
}

// Same rules as sampleColor: values 1 at time 0 and 0 at time 1 give 0.25 at t = 0.75.
float sampleFloat(const std::vector<FloatKey>& keys, float t) {
  if (t <= keys.front().time) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float u = span > 0 ? (t - keys[i - 1].time) / span : 1;
      return keys[i - 1].value + (keys[i].value - keys[i - 1].value) * u;
    }
  return keys.back().value;
}

}  // namespace

// Particles beyond the limit are dropped, not kept for later: with a maximum of 100 and 95 alive,
// a count of 10 adds 5. Negative counts add none.
void ParticleSystem::spawn(int count) {
  const std::size_t max = static_cast<std::size_t>(std::max(0, desc.maxParticles));
  const std::size_t room = particles_.size() >= max ? 0 : max - particles_.size();
  const std::size_t n = std::min(room, static_cast<std::size_t>(std::max(0, count)));
  const bool world = desc.space == SimulationSpace::World;
  const SceneNode& self = node();
  const float radius = std::max(0.0f, desc.shapeRadius);
  for (std::size_t k = 0; k < n; ++k) {
    RandomGenerator& r = random_;
    Vec3 local(0), dir(0, 1, 0);
    switch (desc.shape) {
      case EmitterShape::Point:
        dir = r.onUnitSphere();
        break;
      case EmitterShape::Sphere:
        dir = r.onUnitSphere();
        // The offset lies along the direction of flight, so particles fly straight away from the
        // centre.
        local = dir * (radius * r.value());
        break;
      case EmitterShape::Hemisphere:
        dir = r.onUnitSphere();
        // Folds the lower half of the sphere onto the upper, giving directions around the node's
        // up axis.
        dir.y = std::abs(dir.y);
        local = dir * (radius * r.value());
        break;
      case EmitterShape::Cone: {
        const Vec2 disc = r.insideUnitCircle();
        local = Vec3(disc.x, 0, disc.y) * radius;
        // Tilted outwards by the angle in proportion to the distance from the axis.
        const float tilt = std::tan(std::clamp(desc.shapeAngle, 0.0f, 89.0f) * kDegToRad);
        // At a shapeAngle of 45 the tangent is 1: a particle on the rim leaves at 45 degrees, one
        // halfway out at about 27, one on the axis straight up. The clamp to 89 keeps the tangent
        // from growing without bound.
        dir = normalizeSafe(Vec3(disc.x * tilt, 1, disc.y * tilt));
        break;
      }
      case EmitterShape::Circle: {
        const float a = r.range(0.0f, 2 * kPi);
        dir = {std::cos(a), 0, std::sin(a)};
        local = dir * (radius * r.value());
        break;
      }
      case EmitterShape::Box:
        // shapeBox holds full edge lengths, as the draws span -0.5 to 0.5. The direction stays
        // straight up from its initial value.
        local =
            Vec3(r.range(-0.5f, 0.5f), r.range(-0.5f, 0.5f), r.range(-0.5f, 0.5f)) * desc.shapeBox;
        break;
    }
    Particle p;
    // The floor keeps the division of age by lifetime in advance() valid. From here on the order
    // of the draws matters: with a fixed seed, moving one changes the values that the later ones
    // get.
    p.lifetime = std::max(1e-3f, desc.startLifetime.draw(r));
    const float speed = desc.startSpeed.draw(r);
    p.startSize = desc.startSize.draw(r);
    p.rotation = desc.startRotation.draw(r);
    p.angularVelocity = desc.angularVelocity.draw(r);
    // The index must stay below the size, so this relies on the integer range leaving out its
    // upper bound.
    p.startColor = desc.startColors.empty()
                       ? Rgba::white()
                       : desc.startColors[static_cast<std::size_t>(
                             r.range(0, static_cast<std::int32_t>(desc.startColors.size())))];
    // In world space the node's transform is applied once, at birth, so a moving emitter leaves
    // its particles behind.
    p.position = world ? self.transformPoint(local) : local;
    p.velocity = (world ? self.transformDirection(dir) : dir) * speed;
    // The curves are applied at time 0 already, because a new particle can be drawn before its
    // first advance().
    p.color = desc.colorOverLifetime.empty()
                  ? p.startColor
                  : multiply(p.startColor, sampleColor(desc.colorOverLifetime, 0));
    p.size = desc.sizeOverLifetime.empty() ? p.startSize
                                           : p.startSize * sampleFloat(desc.sizeOverLifetime, 0);
    particles_.push_back(p);
  }
}

void ParticleSystem::advance(float dt) {
  if (dt < 0) dt = 0;
  // Existing particles first: age, die, move.
  if (!particles_.empty()) {
    Vec3 gravity(0, -9.81f * desc.gravity, 0);
    // Local particles are turned with their node, so gravity is brought into the node's axes to
    // keep pulling down in the world.
    if (desc.space == SimulationSpace::Local && desc.gravity != 0)
      gravity = node().inverseTransformDirection(gravity);
    // Drag 2 over 0.1 s keeps 0.8 of the velocity. Drag 20 would give -1 and send particles
    // backwards, so the factor stops at 0.
    const float keep = std::max(0.0f, 1.0f - std::max(0.0f, desc.drag) * dt);
    const bool colorCurve = !desc.colorOverLifetime.empty();
    const bool sizeCurve = !desc.sizeOverLifetime.empty();
    // Survivors are moved down over the dead in place, which keeps their order and needs no second
    // list; out is both the next free slot and the final count.
    std::size_t out = 0;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
      Particle& p = particles_[i];
      p.age += dt;
      if (p.age >= p.lifetime) continue;
      p.velocity = (p.velocity + gravity * dt) * keep;
      p.position += p.velocity * dt;
      p.rotation += p.angularVelocity * dt;
      const float t = p.age / p.lifetime;
      if (colorCurve) p.color = multiply(p.startColor, sampleColor(desc.colorOverLifetime, t));
      if (sizeCurve) p.size = p.startSize * sampleFloat(desc.sizeOverLifetime, t);
      if (out != i) particles_[out] = p;
      ++out;
    }
    particles_.resize(out);
  }
  if (!playing_) return;
  if (emitting_) {
    // Time beyond the delay goes to emission: with 0.05 s left and a step of 0.2 s, the cycle
    // starts with 0.15 s.
    if (delayLeft_ > 0) {
      delayLeft_ -= dt;
      if (delayLeft_ > 0) return;
      dt = -delayLeft_;
      delayLeft_ = 0;
    }
    const float duration = std::max(desc.duration, 1e-3f);
    // At most 16 cycles are handled per call. A duration of 0.01 s and a frame of 0.5 s would need
    // 50, and the time after the sixteenth is dropped.
    float remaining = dt;
    // One cycle at a time, so a long frame still fires each cycle's bursts once.
    for (int guard = 0; emitting_ && guard < 16; ++guard) {
      const float step = std::min(remaining, duration - cycleTime_);
      const float to = cycleTime_ + step;
      // Fractions are carried over, so low rates still emit at high frame rates: 30 per second
      // over 0.05 s is 1.5, which spawns 1 now and, with the 0.5 carried, 2 on the next such step.
      emitCarry_ += std::max(0.0f, desc.rateOverTime) * step;
      const int n = static_cast<int>(emitCarry_);
      emitCarry_ -= static_cast<float>(n);
      spawn(n);
      // The burst list may have changed in size while playing; the counts then start again from 0
      // to match it.
      if (burstsFired_.size() != desc.bursts.size()) burstsFired_.assign(desc.bursts.size(), 0);
      for (std::size_t b = 0; b < desc.bursts.size(); ++b) {
        const ParticleBurst& burst = desc.bursts[b];
        int& fired = burstsFired_[b];
        while (fired < std::max(1, burst.cycles)) {
          // Time 0.5, 3 cycles and interval 0.2 fire at 0.5, 0.7 and 0.9. A long step fires
          // several in one go, and an interval of 0 fires them together.
          const float at = burst.time + static_cast<float>(fired) * std::max(0.0f, burst.interval);
          if (at > to) break;  // due once reached; a burst at 0 goes on the cycle's first step
          spawn(burst.count);
          ++fired;
        }
      }
      cycleTime_ = to;
      remaining -= step;
      if (cycleTime_ < duration) break;
      if (desc.looping) {
        cycleTime_ = 0;
        burstsFired_.assign(desc.bursts.size(), 0);
        // When the frame ends exactly with the cycle, bursts at time 0 of the new cycle wait for
        // the next frame.
        if (remaining <= 0) break;
      } else {
        // Also ends the loop, so the rest of the frame emits nothing.
        emitting_ = false;
      }
    }
  }
  // A finished one-shot system stops playing once its last particle has died.
  if (!emitting_ && particles_.empty()) playing_ = false;
}

// ---- The world ----------------------------------------------------------------------------------

void ParticleWorld::add(ParticleSystem& system) {
  // A system listed twice would be advanced twice per frame and run at double speed.
  if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end())
    systems_.push_back(&system);
}

void ParticleWorld::remove(ParticleSystem& system) { std::erase(systems_, &system); }

void ParticleWorld::afterLateSteps() {
  const float scaled = Time::deltaTime(), real = Time::unscaledDeltaTime();
  // By index: a system may be disabled by code reacting to another (none does yet, but cheap).
  for (std::size_t i = 0; i < systems_.size(); ++i) {
    ParticleSystem* s = systems_[i];
    // Systems on unscaled time keep moving while the time scale is 0, as effects over a paused
    // game need.
    s->advance(s->desc.unscaledTime ? real : scaled);
  }
}

}  // namespace platform
