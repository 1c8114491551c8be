// Slip Away. The one shared pseudo-random generator (xorshift128) with a saveable state.
// Owned by the engine; game code draws through the static functions.
#pragma once

#include <array>
#include <cstdint>

#include "platform/math/math.h"

namespace platform {

class RandomGenerator {
 public:
  using State = std::array<std::uint32_t, 4>;

  explicit RandomGenerator(std::int32_t seed = 0) { reseed(seed); }
  void reseed(std::int32_t seed);
  State state() const { return s_; }
  void setState(const State& s) { s_ = s; }

  std::uint32_t next();
  // Integer in [min, maxExclusive); min when the range is empty.
  std::int32_t range(std::int32_t min, std::int32_t maxExclusive);
  // Float in [min, max], both included.
  float range(float min, float max);
  float value();  // [0, 1], both included
  Vec3 onUnitSphere();
  Vec3 insideUnitSphere();
  Vec2 insideUnitCircle();
  Rgba colorHSV(float hueMin, float hueMax, float satMin = 0, float satMax = 1, float valMin = 0,
                float valMax = 1);

 private:
  State s_{};
};

// The engine's shared generator, reached statically by game code.
class Random {
 public:
  using State = RandomGenerator::State;
  static void initState(std::int32_t seed) { shared().reseed(seed); }
  static State state() { return shared().state(); }
  static void setState(const State& s) { shared().setState(s); }
  static std::int32_t range(std::int32_t min, std::int32_t maxExclusive) {
    return shared().range(min, maxExclusive);
  }
  static float range(float min, float max) { return shared().range(min, max); }
  static float value() { return shared().value(); }
  static Vec3 onUnitSphere() { return shared().onUnitSphere(); }
  static Vec3 insideUnitSphere() { return shared().insideUnitSphere(); }
  static Vec2 insideUnitCircle() { return shared().insideUnitCircle(); }
  static Rgba colorHSV(float hueMin, float hueMax, float satMin = 0, float satMax = 1,
                       float valMin = 0, float valMax = 1) {
    return shared().colorHSV(hueMin, hueMax, satMin, satMax, valMin, valMax);
  }
  static RandomGenerator& shared();
};

}  // namespace platform
