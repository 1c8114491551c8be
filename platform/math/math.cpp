// Slip Away. Value-type helpers on GLM.
#include "platform/math/math.h"

#include <glm/gtx/norm.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace platform {

// Colour, vector and rotation arithmetic on GLM, left-handed and with angles in degrees at the
// interface. Degenerate input gets a fixed answer instead of NaN in many places: normalizeSafe
// turns a tiny vector into zero, and lookRotation, fromToRotation and the vector angleBetween test
// for that zero. rotateTowards measures with angleBetween and steps with slerp, while toEuler
// undoes the turn order of fromEuler.
Rgba lerp(const Rgba& a, const Rgba& b, float t) {
  t = clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Rgba hsvToRgb(float h, float s, float v, float a) {
  // Hue counts in whole turns and wraps, so -0.25 becomes 0.75.
  h = h - std::floor(h);
  float c = v * s;
  float hp = h * 6.0f;
  // The second strongest channel, rising and falling across the sectors. For h 0.25 with s and v
  // at 1, hp is 1.5 and x is 0.5, giving (0.5, 1, 0).
  float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
  float r = 0, g = 0, b = 0;
  if (hp < 1) { r = c; g = x; }
  else if (hp < 2) { r = x; g = c; }
  else if (hp < 3) { g = c; b = x; }
  else if (hp < 4) { g = x; b = c; }
  else if (hp < 5) { r = x; b = c; }
  else { r = c; b = x; }
  float m = v - c;
  return {r + m, g + m, b + m, a};
}

bool Bounds::contains(const Vec3& p) const {
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

Vec3 Bounds::closestPoint(const Vec3& p) const { return glm::clamp(p, min(), max()); }

void Bounds::encapsulate(const Vec3& p) { *this = fromMinMax(glm::min(min(), p), glm::max(max(), p)); }

// Stores the centre and half the size: 0 to 4 on an axis becomes 2 and 2.
Bounds Bounds::fromMinMax(const Vec3& lo, const Vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }

Vec3 normalizeSafe(const Vec3& v) {
  float len2 = glm::length2(v);
  // The limit is on the squared length, so vectors up to 1e-10 long count as zero.
  return len2 > 1e-20f ? v / std::sqrt(len2) : Vec3(0);
}
Vec2 normalizeSafe(const Vec2& v) {
  float len2 = glm::length2(v);
  return len2 > 1e-20f ? v / std::sqrt(len2) : Vec2(0);
}

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * clamp01(t); }
Vec3 lerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Quat slerp(const Quat& a, const Quat& b, float t) {
  // q and -q are the same rotation; flipping the sign makes the blend take the shorter arc.
  Quat to = glm::dot(a, b) < 0 ? -b : b;
  return glm::normalize(glm::slerp(a, to, clamp01(t)));
}

float moveTowards(float current, float target, float maxDelta) {
  // Landing on the target here prevents overshoot: from 2 towards 5 by 4 gives 5. A negative
  // maxDelta moves away from the target.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
  Vec3 d = target - current;
  float len = glm::length(d);
  // The second test covers a negative maxDelta, which passes the first even at zero distance and
  // would then divide by zero.
  if (len <= maxDelta || len < 1e-12f) return target;
  return current + d / len * maxDelta;
}

float inverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return clamp01((v - a) / (b - a));
}

float deltaAngle(float fromDeg, float toDeg) {
  // fmod leaves a value strictly between -360 and 360, so one correction is enough: 350 to 10
  // gives -340, then 20.
  float d = std::fmod(toDeg - fromDeg, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

Quat angleAxis(float degrees, const Vec3& axisDir) {
  return glm::angleAxis(degrees * kDegToRad, normalizeSafe(axisDir));
}

Quat fromEuler(const Vec3& d) {
  // z first, then x, then y: q = qy * qx * qz.
  return angleAxis(d.y, axis::up) * angleAxis(d.x, axis::right) * angleAxis(d.z, axis::forward);
}

Vec3 toEuler(const Quat& q) {
  // Inverse of fromEuler (R = Ry * Rx * Rz).
  glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; R[1][2] (row 1, col 2) = -sin(x)
  float sx = -m[2][1];
  // Rounding can push the value just past 1, where asin returns NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Near a pitch of 90 degrees either way, y and z turn about the same axis and only their
  // combination is known, so the other branch sets z to 0 and gives y the whole turn.
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  auto wrap = [](float r) {
    float deg = r * kRadToDeg;
    deg = std::fmod(deg, 360.0f);
    if (deg < 0) deg += 360.0f;
    return deg;
  };
  return {wrap(x), wrap(y), wrap(z)};
}

Quat lookRotation(const Vec3& forwardDir, const Vec3& upDir) {
  Vec3 f = normalizeSafe(forwardDir);
  if (f == Vec3(0)) return identity();
  Vec3 u = normalizeSafe(upDir);
  Vec3 r = glm::cross(u, f);  // left-handed: up x forward = right
  if (glm::length2(r) < 1e-12f) {
    // forward parallel to up: pick any perpendicular right.
    r = glm::cross(std::fabs(f.y) < 0.99f ? axis::up : axis::forward, f);
    if (glm::length2(r) < 1e-12f) r = axis::right;
  }
  r = glm::normalize(r);
  // The given up need not be perpendicular to forward, so it is rebuilt to keep the matrix a pure
  // rotation.
  u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

Quat fromToRotation(const Vec3& from, const Vec3& to) {
  Vec3 a = normalizeSafe(from), b = normalizeSafe(to);
  if (a == Vec3(0) || b == Vec3(0)) return identity();
  return glm::rotation(a, b);
}

float angleBetween(const Quat& a, const Quat& b) {
  // atan2 of the relative rotation keeps precision near zero, where acos of a dot does not.
  Quat r = glm::inverse(a) * b;
  // s is the sine of half the angle and w its cosine. Dropping the sign of w picks the shorter
  // way, so a 270 degree turn measures 90.
  float s = glm::length(Vec3(r.x, r.y, r.z));
  return 2.0f * std::atan2(s, std::fabs(r.w)) * kRadToDeg;
}

float angleBetween(const Vec3& a, const Vec3& b) {
  Vec3 na = normalizeSafe(a), nb = normalizeSafe(b);
  if (na == Vec3(0) || nb == Vec3(0)) return 0.0f;
  return std::acos(std::clamp(glm::dot(na, nb), -1.0f, 1.0f)) * kRadToDeg;
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  float angle = angleBetween(from, to);
  // Also keeps the division below from a zero angle.
  if (angle <= 1e-6f) return to;
  return slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Vec3 projectOnPlane(const Vec3& v, const Vec3& normal) {
  float n2 = glm::dot(normal, normal);
  if (n2 < 1e-20f) return v;
  // Dividing by the squared length lets the normal have other lengths than 1: v (1, 3, 0) with
  // normal (0, 2, 0) gives 6 / 4 = 1.5, leaving (1, 0, 0).
  return v - normal * (glm::dot(v, normal) / n2);
}

}  // namespace platform
