// Slip Away. The shared value types of the game and the engine: vectors, rotations, colours,
// layer sets and bounds. World frame: y up, z forward, x right (left-handed).
#pragma once

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // note: glm's constructor takes (w, x, y, z)
using Mat4 = glm::mat4;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

namespace axis {
constexpr Vec3 right{1, 0, 0};
constexpr Vec3 up{0, 1, 0};
constexpr Vec3 forward{0, 0, 1};
}  // namespace axis

// A colour of four floats; components are normally 0..1 but may exceed 1 (HDR).
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Rgba() = default;
  constexpr Rgba(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
  static constexpr Rgba white() { return {1, 1, 1, 1}; }
  static constexpr Rgba black() { return {0, 0, 0, 1}; }
  static constexpr Rgba clear() { return {0, 0, 0, 0}; }
};
Rgba lerp(const Rgba& a, const Rgba& b, float t);  // t clamped to 0..1
Rgba hsvToRgb(float h, float s, float v, float a = 1.0f);  // h, s, v in 0..1

// A 32-bit set of physics layers: layer n is bit n.
struct LayerSet {
  std::uint32_t bits = 0;
  constexpr bool contains(int layer) const {
    return layer >= 0 && layer < 32 && (bits >> layer) & 1u;
  }
  static constexpr LayerSet of(int layer) { return {layer >= 0 && layer < 32 ? 1u << layer : 0u}; }
  static constexpr LayerSet all() { return {0xFFFFFFFFu}; }
  constexpr LayerSet operator|(LayerSet o) const { return {bits | o.bits}; }
  friend constexpr bool operator==(LayerSet, LayerSet) = default;
};

// An axis-aligned box given by centre and half extents.
struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  bool contains(const Vec3& p) const;
  Vec3 closestPoint(const Vec3& p) const;  // p itself when inside
  void encapsulate(const Vec3& p);
  static Bounds fromMinMax(const Vec3& lo, const Vec3& hi);
};

// Normalising a zero (or nearly zero) vector gives zero.
Vec3 normalizeSafe(const Vec3& v);
Vec2 normalizeSafe(const Vec2& v);
float clamp01(float t);
float lerp(float a, float b, float t);  // t clamped
Vec3 lerp(const Vec3& a, const Vec3& b, float t);  // t clamped
Vec3 lerpUnclamped(const Vec3& a, const Vec3& b, float t);
Quat slerp(const Quat& a, const Quat& b, float t);  // t clamped, shortest way
float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta);
float inverseLerp(float a, float b, float v);  // clamped to 0..1
float deltaAngle(float fromDeg, float toDeg);  // shortest signed difference, -180..180

// Rotations. Euler angles in degrees are applied z first, then x, then y.
Quat fromEuler(const Vec3& degrees);
Vec3 toEuler(const Quat& q);  // each angle in 0..360
Quat angleAxis(float degrees, const Vec3& axis);
// Turns the forward axis onto `forward`, keeping `up` as close to up as possible.
// A zero direction gives the identity.
Quat lookRotation(const Vec3& forward, const Vec3& up = axis::up);
Quat fromToRotation(const Vec3& from, const Vec3& to);
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
float angleBetween(const Quat& a, const Quat& b);  // degrees
float angleBetween(const Vec3& a, const Vec3& b);  // degrees
constexpr Quat identity() { return Quat(1, 0, 0, 0); }

// Projections.
Vec3 projectOnPlane(const Vec3& v, const Vec3& normal);

}  // namespace platform
