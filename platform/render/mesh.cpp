// Slip Away. Procedural primitive meshes and path ribbons.
#include "platform/render/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace platform {
namespace {

// Generates the primitives and path ribbons as vertex and index arrays. Each generator fills a
// Builder from grids, discs or strips without minding triangle order; done then sorts out the
// winding by the vertex normals, so those must point outwards. primitiveMesh keeps one finished
// mesh per shape and detail under a lock, while buildRibbon resamples its path and builds a new
// mesh on each call.
struct Builder {
  MeshData m;
  std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(normalizeSafe(n));
    m.uvs.push_back(uv);
    return static_cast<std::uint32_t>(m.positions.size() - 1);
  }
  void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    tri(a, b, c);
    tri(a, c, d);
  }
  // A grid of (rows + 1) x (cols + 1) vertices from `at(u, v)`, u and v in 0..1.
  template <class F>
  void grid(int cols, int rows, F at) {
    // Indices start after the vertices already present, so several grids can share one Builder:
    // the second face of a box starts at 4.
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c <= cols; ++c) {
        // Both ends are included, so a round shape gets separate vertices at u = 0 and u = 1 and
        // its texture does not run backwards across the seam. cols and rows must be at least 1.
        const float u = static_cast<float>(c) / static_cast<float>(cols);
        const float v = static_cast<float>(r) / static_cast<float>(rows);
        auto [p, n] = at(u, v);
        vertex(p, n, Vec2(u, v));
      }
    const auto stride = static_cast<std::uint32_t>(cols + 1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const auto i = base + static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(c);
        // The corners go round the cell, not across it: a 1 x 1 grid gives quad(0, 1, 3, 2).
        quad(i, i + 1, i + stride + 1, i + stride);
      }
  }
  // Moves the mesh out, so the Builder is spent afterwards. With nothing added it returns an empty
  // mesh, which buildRibbon uses for unusable input.
  MeshData done() {
    // Make every triangle face its vertex normals: clockwise from the front, whatever order the
    // generator produced. Triangles with two corners at one place (at a pole, at a cone's tip,
    // give or take rounding) cover nothing and are left out.
    std::vector<std::uint32_t> kept;
    kept.reserve(m.indices.size());
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      std::uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
      const Vec3 a = m.positions[i0], b = m.positions[i1], c = m.positions[i2];
      // The length of the cross product is twice the area, so three corners in one line are
      // dropped too.
      if (glm::length(glm::cross(b - a, c - a)) < 1e-6f) continue;  // the meshes are about 1 across
      const Vec3 n = m.normals[i0] + m.normals[i1] + m.normals[i2];
      // Swapping two corners reverses the winding; only the sign against the summed normals
      // matters, so the sum need not have unit length.
      if (glm::dot(glm::cross(b - a, c - a), n) < 0) std::swap(i1, i2);
      kept.insert(kept.end(), {i0, i1, i2});
    }
    m.indices = std::move(kept);
    m.finish();
    return std::move(m);
  }
};

using PN = std::pair<Vec3, Vec3>;

MeshData box() {
  Builder b;
  const std::array<Vec3, 6> normals = {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                       Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
  for (Vec3 n : normals) {
    // t must not be parallel to n, or the cross product below would be zero: the top and bottom
    // faces take x, the side faces take up. For n = (0, 0, -1) this gives s = (1, 0, 0), so u runs
    // along +x and v upwards.
    const Vec3 t = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    const Vec3 s = glm::cross(n, t);
    b.grid(1, 1, [&](float u, float v) {
      return PN(n * 0.5f + s * (u - 0.5f) + t * (v - 0.5f), n);
    });
  }
  return b.done();
}

PN spherePoint(float u, float v, float radius, float yOffset) {
  // The seam, u = 0 and 1, lies at -z; u = 0.25 is +x and u = 0.5 is +z.
  const float theta = u * 2 * kPi, phi = v * kPi;  // phi from the bottom pole
  const Vec3 n(std::sin(phi) * std::sin(theta), -std::cos(phi), std::sin(phi) * -std::cos(theta));
  return {n * radius + Vec3(0, yOffset, 0), n};
}

// Each round primitive comes in three levels of detail: 0 close, 1 small on screen, 2 a few
// pixels across (where six sides read as round).
int pick(int detail, int near, int small, int tiny) { return detail == 0 ? near : detail == 1 ? small : tiny; }

MeshData sphere(int detail) {
  Builder b;
  // The first and last rows collapse into the poles, where done drops one triangle per column: at
  // detail 0, 18 x 12 cells make 432 triangles, of which 396 stay.
  b.grid(pick(detail, 18, 10, 6), pick(detail, 12, 6, 3), [](float u, float v) { return spherePoint(u, v, 0.5f, 0); });
  return b.done();
}

MeshData capsule(int detail) {
  Builder b;
  // Lower cap, upper cap (each a hemisphere of radius 0.5 moved 0.5 off the centre), and the
  // cylinder between them; uv.y runs over the whole height.
  const int seg = pick(detail, 16, 10, 6), rows = pick(detail, 5, 3, 1);
  b.grid(seg, rows, [](float u, float v) {
    auto [p, n] = spherePoint(u, v * 0.5f, 0.5f, -0.5f);
    return PN(p, n);
  });
  b.grid(seg, rows, [](float u, float v) {
    auto [p, n] = spherePoint(u, 0.5f + v * 0.5f, 0.5f, 0.5f);
    return PN(p, n);
  });
  // The same seg and the same angle formula as the caps put the rims at y = -0.5 and 0.5 on the
  // caps' equators, so no gap opens between the parts.
  b.grid(seg, 1, [](float u, float v) {
    const float theta = u * 2 * kPi;
    const Vec3 n(std::sin(theta), 0, -std::cos(theta));
    return PN(n * 0.5f + Vec3(0, v - 0.5f, 0), n);
  });
  return b.done();
}

// Adds a fan of triangles round a centre vertex. The rim gets its own vertices with the flat
// normal instead of sharing those of the side wall, which keeps the edge sharp in shading; seg
// must equal the wall's so that the rims meet.
void disc(Builder& b, float y, float radius, Vec3 normal, int seg) {
  const auto centre = b.vertex(Vec3(0, y, 0), normal, Vec2(0.5f));
  const auto first = static_cast<std::uint32_t>(b.m.positions.size());
  for (int i = 0; i <= seg; ++i) {
    const float theta = static_cast<float>(i) / static_cast<float>(seg) * 2 * kPi;
    const Vec3 p(std::sin(theta) * radius, y, -std::cos(theta) * radius);
    b.vertex(p, normal, Vec2(0.5f + p.x / (2 * radius), 0.5f + p.z / (2 * radius)));
  }
  for (int i = 0; i < seg; ++i)
    b.tri(centre, first + static_cast<std::uint32_t>(i), first + static_cast<std::uint32_t>(i + 1));
}

MeshData cylinder(int detail) {
  Builder b;
  const int seg = pick(detail, 20, 10, 6);
  b.grid(seg, 1, [](float u, float v) {
    const float theta = u * 2 * kPi;
    const Vec3 n(std::sin(theta), 0, -std::cos(theta));
    return PN(n * 0.5f + Vec3(0, v * 2 - 1, 0), n);
  });
  // Both discs run round in the same order, which suits the one facing down; done turns the
  // triangles of this one.
  disc(b, 1, 0.5f, Vec3(0, 1, 0), seg);
  disc(b, -1, 0.5f, Vec3(0, -1, 0), seg);
  return b.done();
}

MeshData cone(int detail) {
  Builder b;
  const int seg = pick(detail, 20, 10, 6);
  const float slope = 0.5f;  // radius over height
  b.grid(seg, 1, [&](float u, float v) {
    const float theta = u * 2 * kPi;
    const Vec3 radial(std::sin(theta), 0, -std::cos(theta));
    // Perpendicular to the side: from base to tip the side runs -0.5 outwards and 1 up, and its
    // dot product with (1 outwards, 0.5 up) is -0.5 + 0.5 = 0.
    const Vec3 n = normalizeSafe(radial + Vec3(0, slope, 0));
    // The radius reaches 0 at v = 1, so the tip is a row of vertices at one place, each with the
    // normal of its own column.
    const float r = 0.5f * (1 - v);
    return PN(radial * r + Vec3(0, v, 0), n);
  });
  disc(b, 0, 0.5f, Vec3(0, -1, 0), seg);
  return b.done();
}

MeshData plane() {
  Builder b;
  b.grid(10, 10, [](float u, float v) { return PN(Vec3(u * 10 - 5, 0, v * 10 - 5), Vec3(0, 1, 0)); });
  return b.done();
}

MeshData quad() {
  Builder b;
  b.grid(1, 1, [](float u, float v) { return PN(Vec3(u - 0.5f, v - 0.5f, 0), Vec3(0, 0, -1)); });
  return b.done();
}

MeshData facePatch(int detail) {
  // The front of a sphere, 110 degrees across and 90 high, looking along +z.
  Builder b;
  // Puts the vertices 0.01 outside a head sphere of radius 0.5, so the two surfaces do not
  // coincide.
  const float r = 0.51f;
  b.grid(pick(detail, 12, 6, 4), pick(detail, 10, 5, 3), [&](float u, float v) {
    // Yaw runs from -55 to 55 degrees and pitch from -45 to 45, both 0 at the middle of the
    // picture.
    const float yaw = (u - 0.5f) * 110 * kDegToRad, pitch = (v - 0.5f) * 90 * kDegToRad;
    const Vec3 n(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    return PN(n * r, n);
  });
  return b.done();
}

}  // namespace

void MeshData::finish() {
  bounds = Bounds{};
  if (!positions.empty()) {
    Vec3 lo = positions[0], hi = positions[0];
    for (auto& p : positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    bounds = Bounds::fromMinMax(lo, hi);
  }
  // Vertices at one place (a box corner, a seam) share one outline direction, so the hull
  // drawn around the mesh has no cracks.
  auto keyOf = [](const Vec3& p) {
    // Rounds to steps of 0.0001 so that small rounding differences at a seam still give one key:
    // 0.5 and 0.50001 both become 5000.
    auto q = [](float f) { return static_cast<long long>(std::lround(f * 10000.0f)); };
    return std::array<long long, 3>{q(p.x), q(p.y), q(p.z)};
  };
  std::map<std::array<long long, 3>, Vec3> sums;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // At a box corner three face normals add up, for example to (1, 1, 1), and the outline
    // direction becomes the diagonal between the faces.
    sums[keyOf(positions[i])] += normals[i];
  }
  outlineNormals.resize(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Vec3 n = normalizeSafe(sums[keyOf(positions[i])]);
    // Opposite normals can cancel out to zero; such a vertex keeps its own normal.
    outlineNormals[i] = n == Vec3(0) ? normals[i] : n;
  }
}

// A new shape needs a case here and in primitiveMesh, which would otherwise return a null pointer
// for it.
bool hasCoarseDetail(MeshShape shape) {
  switch (shape) {
    case MeshShape::Sphere: case MeshShape::Capsule: case MeshShape::Cylinder: case MeshShape::Cone:
    case MeshShape::Face:
      return true;
    case MeshShape::Box: case MeshShape::Plane: case MeshShape::Quad:
      return false;
  }
  return false;
}

std::shared_ptr<const MeshData> primitiveMesh(MeshShape shape, int detail) {
  static std::mutex lock;
  static std::map<std::pair<MeshShape, int>, std::shared_ptr<const MeshData>> cache;
  // Held while a mesh is built, so two threads asking for the same shape do not build it twice.
  std::lock_guard guard(lock);
  // Normalised before the lookup so that equal meshes share one entry: detail 5 of a sphere
  // becomes 2, and a box always uses 0.
  detail = hasCoarseDetail(shape) ? std::clamp(detail, 0, kCoarsestDetail) : 0;
  auto& slot = cache[{shape, detail}];
  if (!slot) {
    switch (shape) {
      case MeshShape::Box: slot = std::make_shared<MeshData>(box()); break;
      case MeshShape::Sphere: slot = std::make_shared<MeshData>(sphere(detail)); break;
      case MeshShape::Capsule: slot = std::make_shared<MeshData>(capsule(detail)); break;
      case MeshShape::Cylinder: slot = std::make_shared<MeshData>(cylinder(detail)); break;
      case MeshShape::Cone: slot = std::make_shared<MeshData>(cone(detail)); break;
      case MeshShape::Plane: slot = std::make_shared<MeshData>(plane()); break;
      case MeshShape::Quad: slot = std::make_shared<MeshData>(quad()); break;
      case MeshShape::Face: slot = std::make_shared<MeshData>(facePatch(detail)); break;
    }
  }
  return slot;
}

namespace {

// Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the tangents there.
Vec3 catmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

// The smoothed, evenly resampled centre line.
std::vector<Vec3> resample(const std::vector<Vec3>& path, const RibbonDesc& d) {
  const std::size_t n = path.size();
  std::vector<Vec3> dense;
  // A closed path has one more segment, from the last point back to the first. The path must not
  // be empty, since n - 1 would wrap round; buildRibbon checks this.
  const std::size_t segments = d.closed ? n : n - 1;
  for (std::size_t s = 0; s < segments; ++s) {
    // Neighbours beyond the ends wrap round on a closed path and repeat the end point on an open
    // one: with four points, index -1 is point 3 or point 0.
    auto at = [&](long long i) {
      if (d.closed) return path[static_cast<std::size_t>((i % static_cast<long long>(n) + static_cast<long long>(n)) % static_cast<long long>(n))];
      return path[static_cast<std::size_t>(std::clamp<long long>(i, 0, static_cast<long long>(n) - 1))];
    };
    const auto i = static_cast<long long>(s);
    const int sub = 16;
    // Stops before t = 1, which is the next segment's t = 0; the very last point is added after
    // the loops.
    for (int k = 0; k < sub; ++k) {
      const float t = static_cast<float>(k) / sub;
      dense.push_back(d.smooth ? catmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), t)
                               : lerpUnclamped(at(i), at(i + 1), t));
    }
  }
  dense.push_back(d.closed ? path.front() : path.back());

  std::vector<Vec3> out{dense.front()};
  float carried = 0;
  for (std::size_t i = 1; i < dense.size(); ++i) {
    Vec3 a = dense[i - 1];
    const Vec3 b = dense[i];
    float len = glm::length(b - a);
    // carried is the distance since the last point put out. With step 0.5, carried 0.3 and len
    // 0.4, t is 0.5: a point lands halfway and the remaining 0.2 is carried on. The test len > 0
    // guards the division.
    while (carried + len >= d.step && len > 0) {
      const float t = (d.step - carried) / len;
      a = lerpUnclamped(a, b, t);
      out.push_back(a);
      len = glm::length(b - a);
      carried = 0;
    }
    carried += len;
  }
  if (glm::length(out.back() - dense.back()) > 1e-4f) {
    // A remainder under a quarter step stretches the last span instead of adding a sliver: on a
    // straight path with step 0.5, a rest of 0.1 gives a span of 0.6, while a rest of 0.3 gets its
    // own point. The first point is never moved.
    if (carried < d.step * 0.25f && out.size() > 1) out.back() = dense.back();
    else out.push_back(dense.back());
  }
  // The end of a closed path is its start again; buildRibbon repeats that row itself.
  if (d.closed && out.size() > 2 && glm::length(out.back() - out.front()) < 1e-4f) out.pop_back();
  return out;
}

}  // namespace

MeshData buildRibbon(const std::vector<Vec3>& path, const RibbonDesc& d) {
  Builder b;
  if (path.size() < 2 || d.width <= 0 || d.step <= 0) return b.done();
  const std::vector<Vec3> line = resample(path, d);
  const std::size_t n = line.size();
  if (n < 2) return b.done();
  const std::size_t rows = d.closed ? n + 1 : n;  // a closed ribbon repeats its first row

  std::vector<Vec3> left(rows), right(rows);
  std::vector<float> along(rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t i = r % n;
    // The direction is taken across both neighbours; at the ends of an open path the point itself
    // stands in for the missing one.
    const Vec3 prev = d.closed ? line[(i + n - 1) % n] : line[i == 0 ? 0 : i - 1];
    const Vec3 next = d.closed ? line[(i + 1) % n] : line[std::min(i + 1, n - 1)];
    // Height is ignored, so the ribbon stays level from side to side on a slope. Where the
    // neighbours differ only in height no direction is left, and the next line picks forward.
    Vec3 fwd = normalizeSafe(Vec3(next.x - prev.x, 0, next.z - prev.z));
    if (fwd == Vec3(0)) fwd = axis::forward;
    const Vec3 side = glm::cross(axis::up, fwd);  // the right of the path (left-handed frame)
    const Vec3 centre = line[i] + side * d.offset + Vec3(0, d.lift, 0);
    // With width 6 and offset 2 the edges lie at -1 and 5 to the right of the path.
    left[r] = centre - side * (d.width * 0.5f);
    right[r] = centre + side * (d.width * 0.5f);
    // Measured on the path itself, not on the shifted centre. In the repeated row of a closed
    // ribbon it holds the full length instead of returning to 0, which is why that row needs its
    // own vertices.
    if (r > 0) along[r] = along[r - 1] + glm::length(line[i] - line[(r - 1) % n]);
  }
  // Lays two vertices per row and joins each row to the next. Every strip has its own vertices, so
  // the top and the walls keep separate normals along their common edge.
  auto strip = [&](auto pointA, auto pointB, auto normalOf, float u0, float u1) {
    const auto base = static_cast<std::uint32_t>(b.m.positions.size());
    for (std::size_t r = 0; r < rows; ++r) {
      const Vec3 n = normalOf(r);
      b.vertex(pointA(r), n, Vec2(u0, along[r]));
      b.vertex(pointB(r), n, Vec2(u1, along[r]));
    }
    for (std::uint32_t r = 0; r + 1 < rows; ++r) b.quad(base + 2 * r, base + 2 * r + 1, base + 2 * r + 3, base + 2 * r + 2);
  };
  strip([&](std::size_t r) { return left[r]; }, [&](std::size_t r) { return right[r]; },
        [](std::size_t) { return axis::up; }, 0.0f, 1.0f);
  // Only the two walls are added, with no underside or end faces. u stays constant down each wall,
  // so it continues the colour of the texture's edge.
  if (d.thickness > 0) {
    const Vec3 down(0, -d.thickness, 0);
    auto outward = [&](std::size_t r, bool isRight) {
      return normalizeSafe(isRight ? right[r] - left[r] : left[r] - right[r]);
    };
    strip([&](std::size_t r) { return right[r]; }, [&](std::size_t r) { return right[r] + down; },
          [&](std::size_t r) { return outward(r, true); }, 1.0f, 1.0f);
    strip([&](std::size_t r) { return left[r]; }, [&](std::size_t r) { return left[r] + down; },
          [&](std::size_t r) { return outward(r, false); }, 0.0f, 0.0f);
  }
  return b.done();
}

}  // namespace platform
