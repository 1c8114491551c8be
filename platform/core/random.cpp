// Slip Away. xorshift128 seeded through splitmix32 so that nearby seeds give unrelated streams.
#include "platform/core/random.h"

#include <cmath>

namespace platform {
namespace {
// Produces repeatable random values from four words of state. Every draw goes through next(), so
// restoring a saved state replays the same results, provided the calls come in the same order.
// Until reseeded, the shared generator runs from seed 0.
RandomGenerator g_shared;

std::uint32_t splitmix(std::uint32_t& x) {
  std::uint32_t z = (x += 0x9E3779B9u);
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}
}  // namespace

RandomGenerator& Random::shared() { return g_shared; }

void RandomGenerator::reseed(std::int32_t seed) {
  std::uint32_t x = static_cast<std::uint32_t>(seed);
  for (auto& v : s_) v = splitmix(x);
  // All zeros is a fixed point of xorshift: next() would return 0 for ever.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

std::uint32_t RandomGenerator::next() {
  std::uint32_t t = s_[0] ^ (s_[0] << 11);
  s_[0] = s_[1];
  s_[1] = s_[2];
  s_[2] = s_[3];
  s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
  return s_[3];
}

std::int32_t RandomGenerator::range(std::int32_t min, std::int32_t maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widened to 64 bits, since the span from the lowest to the highest int32 overflows 32. For a
  // span of 10 the limit is 4294967290, so the top six draws are repeated.
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Rejection keeps the draw exactly uniform over the span.
  std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
  std::uint64_t r;
  do {
    r = next();
  } while (r >= limit);
  return static_cast<std::int32_t>(min + static_cast<std::int64_t>(r % span));
}

// 23 bits fit a float exactly, and dividing by the largest value makes 1 reachable.
float RandomGenerator::value() { return static_cast<float>(next() & 0x7FFFFFu) / 8388607.0f; }

float RandomGenerator::range(float min, float max) { return min + (max - min) * value(); }

Vec3 RandomGenerator::onUnitSphere() {
  // Equal slices of height cover equal areas of a sphere, so a uniform z gives no crowding at the
  // poles.
  float z = range(-1.0f, 1.0f);
  float phi = range(0.0f, 2.0f * kPi);
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(phi), r * std::sin(phi), z};
}

Vec3 RandomGenerator::insideUnitSphere() { return onUnitSphere() * std::cbrt(value()); }

Vec2 RandomGenerator::insideUnitCircle() {
  float phi = range(0.0f, 2.0f * kPi);
  // Area grows with the radius squared; the root spreads points evenly, so a draw of 0.25 gives
  // radius 0.5.
  float r = std::sqrt(value());
  return {r * std::cos(phi), r * std::sin(phi)};
}

Rgba RandomGenerator::colorHSV(float hueMin, float hueMax, float satMin, float satMax, float valMin,
                               float valMax) {
  float h = range(hueMin, hueMax);
  float s = range(satMin, satMax);
  float v = range(valMin, valMax);
  return hsvToRgb(h, s, v);
}

}  // namespace platform
