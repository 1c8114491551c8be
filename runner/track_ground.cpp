// Slip Away. Track ground from the level's spline.
#include "runner/track_ground.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/core/hash.h"
#include "platform/core/log.h"

namespace runner {
namespace {

platform::Vec3 flat(platform::Vec3 v) { return platform::normalizeSafe({v.x, 0, v.z}); }

float smoothstep(float from, float to, float x) {
  if (!(to > from)) return x < from ? 0.0f : 1.0f;
  const float t = std::clamp((x - from) / (to - from), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// A stretch of one axis of the grid where its lines must lie no farther apart than `size`.
struct Fine {
  float from, to, size;
};

// The largest spacings of the x and z lines for which no edge or diagonal of a cell reaches
// farther than `reach` along the unit direction (fx, fz) in plan, the reach of an edge (hx, hz)
// being |fx hx + fz hz|; `cell` (no finer lines) for an axis that the direction barely crosses.
std::pair<float, float> spacingsFor(float fx, float fz, float cell, float reach) {
  fx = std::fabs(fx), fz = std::fabs(fz);
  const bool xFree = fx * cell <= 0.25f * reach, zFree = fz * cell <= 0.25f * reach;
  auto spacing = [&](float along, float other, bool free, bool otherFree) {
    if (free) return cell;
    return std::min(cell, otherFree ? (reach - other * cell) / along : reach / (fx + fz));
  };
  return {spacing(fx, fz, xFree, zFree), spacing(fz, fx, zFree, xFree)};
}

// Grid lines over [lo, hi] every `cell` (or a little less, to fit), closer where a fine stretch
// asks for it, then outward with each gap `growth` times the last until `margin` beyond.
std::vector<float> gridLines(float lo, float hi, float cell, float growth, float margin,
                             const std::vector<Fine>& fine) {
  const int cells = std::max(1, static_cast<int>(std::ceil((hi - lo) / cell)));
  const float even = (hi - lo) / static_cast<float>(cells);
  // The largest gap allowed anywhere in [a, b].
  auto gapOver = [&](float a, float b) {
    float gap = even;
    for (const Fine& f : fine)
      if (f.to >= a && f.from <= b) gap = std::min(gap, f.size);
    return gap;
  };
  std::vector<float> inner{lo};
  while (hi - inner.back() > 1e-4f) {
    const float x = inner.back();
    const float gap = gapOver(x, x + gapOver(x, x + even));
    if (hi - x <= gap * 1.5f) {
      // The last one or two gaps share what is left, none of them much smaller than the rest.
      if (hi - x > gap) inner.push_back(x + (hi - x) * 0.5f);
      inner.push_back(hi);
      break;
    }
    inner.push_back(x + gap);
  }
  std::vector<float> outward;
  for (float gap = even * growth, reach = gap; reach < margin + gap; gap *= growth, reach += gap)
    outward.push_back(std::min(reach, margin));
  std::vector<float> lines;
  for (auto it = outward.rbegin(); it != outward.rend(); ++it) lines.push_back(lo - *it);
  lines.insert(lines.end(), inner.begin(), inner.end());
  for (float reach : outward) lines.push_back(hi + reach);
  // Lines closer than a thousandth are one (no vertex of the grid shares another's place).
  lines.erase(std::unique(lines.begin(), lines.end(),
                          [](float a, float b) { return std::fabs(b - a) < 1e-3f; }),
              lines.end());
  return lines;
}

}  // namespace

std::vector<platform::Vec3> TrackGround::Path(float spacing) const {
  std::vector<platform::Vec3> path;
  const platform::SplineComponent* s = spline.get();
  if (!s || s->spline().empty()) return path;
  const platform::Spline& curve = s->spline();
  spacing = std::max(spacing, 0.05f);
  const int sections = std::max(1, static_cast<int>(std::ceil(curve.length() / spacing)));
  const platform::SplineSample first = curve.evaluate(0), last = curve.evaluate(1);
  auto shifted = [&](const platform::SplineSample& sample) {
    const platform::Vec3 right = glm::cross(platform::axis::up, flat(sample.forward));
    return sample.position + right * offset;
  };
  const int runOff = extendEnds > 0 ? std::max(1, static_cast<int>(std::ceil(extendEnds / spacing))) : 0;
  for (int k = runOff; k > 0; --k)
    path.push_back(shifted(first) - flat(first.forward) * (extendEnds * k / runOff));
  for (int i = 0; i <= sections; ++i)
    path.push_back(shifted(curve.evaluate(static_cast<double>(i) / sections)));
  for (int k = 1; k <= runOff; ++k)
    path.push_back(shifted(last) + flat(last.forward) * (extendEnds * k / runOff));
  return path;
}

void TrackGround::Strip(std::vector<platform::Vec3>& vertices,
                        std::vector<std::uint32_t>& indices) const {
  const std::vector<platform::Vec3> path = Path();
  vertices.clear();
  indices.clear();
  if (path.size() < 2) return;
  const float half = width * 0.5f;
  const auto columns =
      static_cast<std::uint32_t>(std::max(1.0f, std::ceil(width / std::max(cell, 0.1f))));
  const std::uint32_t across = columns + 1;  // vertices in a cross section
  for (std::size_t i = 0; i < path.size(); ++i) {
    const platform::Vec3 along = path[std::min(i + 1, path.size() - 1)] - path[i == 0 ? 0 : i - 1];
    const platform::Vec3 right = glm::cross(platform::axis::up, flat(along));
    for (std::uint32_t k = 0; k < across; ++k)
      vertices.push_back(path[i] + right * (-half + width * static_cast<float>(k) / columns));
  }
  for (std::uint32_t i = 0; i + 1 < path.size(); ++i) {
    for (std::uint32_t k = 0; k < columns; ++k) {
      const std::uint32_t l0 = i * across + k, r0 = l0 + 1, l1 = l0 + across, r1 = l1 + 1;
      indices.insert(indices.end(), {l0, l1, r0, r0, l1, r1});
    }
  }
}

// ---- The land ----------------------------------------------------------------------------

float TerrainGrid::heightAt(float x, float z) const {
  if (empty()) return 0;
  x = std::clamp(x, xs.front(), xs.back());
  z = std::clamp(z, zs.front(), zs.back());
  const std::size_t i = std::min<std::size_t>(
      std::upper_bound(xs.begin(), xs.end(), x) - xs.begin(), xs.size() - 1) - 1;
  const std::size_t j = std::min<std::size_t>(
      std::upper_bound(zs.begin(), zs.end(), z) - zs.begin(), zs.size() - 1) - 1;
  const float u = (x - xs[i]) / (xs[i + 1] - xs[i]), v = (z - zs[j]) / (zs[j + 1] - zs[j]);
  const float a = height(i, j), b = height(i + 1, j), c = height(i + 1, j + 1), d = height(i, j + 1);
  return v >= u ? a + (d - a) * v + (c - d) * u : a + (b - a) * u + (c - b) * v;
}

namespace {

// What MeshData::finish() gives a mesh whose vertices all stand at places of their own, as a
// grid's do (its lines lie well apart): the bounds, and outline normals that are the normals.
// Without the search for shared places, which costs more than the rest of the mesh.
void finishGrid(platform::MeshData& m) {
  m.bounds = platform::Bounds{};
  if (!m.positions.empty()) {
    platform::Vec3 lo = m.positions[0], hi = m.positions[0];
    for (const platform::Vec3& p : m.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
    m.bounds = platform::Bounds::fromMinMax(lo, hi);
  }
  m.outlineNormals.resize(m.normals.size());
  for (std::size_t i = 0; i < m.normals.size(); ++i) {
    const platform::Vec3 n = platform::normalizeSafe(m.normals[i]);
    m.outlineNormals[i] = n == platform::Vec3(0) ? m.normals[i] : n;
  }
}

}  // namespace

platform::MeshData TerrainGrid::mesh() const {
  platform::MeshData m;
  if (empty()) return m;
  const std::size_t nx = xs.size(), nz = zs.size();
  m.positions.reserve(nx * nz);
  for (std::size_t j = 0; j < nz; ++j)
    for (std::size_t i = 0; i < nx; ++i) {
      m.positions.emplace_back(xs[i], height(i, j), zs[j]);
      // The slope from the neighbours either side (one-sided at the rim).
      const std::size_t i0 = i > 0 ? i - 1 : i, i1 = i + 1 < nx ? i + 1 : i;
      const std::size_t j0 = j > 0 ? j - 1 : j, j1 = j + 1 < nz ? j + 1 : j;
      const float dx = (height(i1, j) - height(i0, j)) / (xs[i1] - xs[i0]);
      const float dz = (height(i, j1) - height(i, j0)) / (zs[j1] - zs[j0]);
      m.normals.push_back(platform::normalizeSafe({-dx, 1, -dz}));
      m.uvs.emplace_back(xs[i], zs[j]);
    }
  m.indices.reserve((nx - 1) * (nz - 1) * 6);
  for (std::size_t j = 0; j + 1 < nz; ++j)
    for (std::size_t i = 0; i + 1 < nx; ++i) {
      const auto a = static_cast<std::uint32_t>(j * nx + i), b = a + 1;
      const auto d = static_cast<std::uint32_t>(a + nx), c = d + 1;
      m.indices.insert(m.indices.end(), {a, d, c, a, c, b});  // clockwise seen from above
    }
  finishGrid(m);
  return m;
}

namespace {

// [Units: wu] Round each end of the centre line the grid's cells reach no farther than
// kEndGap along it, and the land past the end starts to rise kEndGap beyond it, so that no cell
// under the end of the road rises with it.
constexpr float kEndCell = 1;
constexpr float kEndGap = 1.5f * kEndCell;

// The centre line in plan, as segments with their heights, and how sharply it turns at each.
class Centreline {
 public:
  // `lead`: how far before each end of the path the land beside it may start to rise.
  Centreline(const std::vector<platform::Vec3>& path, float lead) : lead_(std::max(lead, 0.0f)) {
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
      const platform::Vec2 a(path[k].x, path[k].z), b(path[k + 1].x, path[k + 1].z);
      segments_.push_back({a, b - a, std::max(glm::dot(b - a, b - a), 1e-12f), path[k].y,
                           path[k + 1].y - path[k].y});
    }
    // Radians a unit, to the right positive, over a few units either side.
    auto heading = [&](std::size_t k) { return std::atan2(segments_[k].ab.x, segments_[k].ab.y); };
    bend_.assign(segments_.size(), 0);
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      const std::size_t k0 = k >= 3 ? k - 3 : 0, k1 = std::min(k + 3, segments_.size() - 1);
      float length = 0;
      for (std::size_t q = k0; q < k1; ++q) length += std::sqrt(segments_[q].lengthSquared);
      if (length > 0)
        bend_[k] = std::remainder(heading(k1) - heading(k0), 2 * platform::kPi) / length;
    }
    distance_.resize(segments_.size());
    height_.resize(segments_.size());
    for (std::size_t first = 0; first < segments_.size(); first += kRun) {
      Run r{first, std::min(first + kRun, segments_.size()), {}, 0};
      platform::Vec2 lo = segments_[first].a, hi = lo;
      for (std::size_t k = r.first; k < r.last; ++k) {
        const Segment& s = segments_[k];
        lo = glm::min(lo, glm::min(s.a, s.a + s.ab));
        hi = glm::max(hi, glm::max(s.a, s.a + s.ab));
      }
      r.centre = 0.5f * (lo + hi);
      for (std::size_t k = r.first; k < r.last; ++k) {
        const Segment& s = segments_[k];
        r.radius = std::max({r.radius, glm::length(s.a - r.centre), glm::length(s.a + s.ab - r.centre)});
      }
      r.radius = r.radius * 1.001f + 1e-3f;  // rounding: never nearer than the gap says
      runs_.push_back(r);
    }
    const Segment &first = segments_.front(), &last = segments_.back();
    ends_[0] = {first.a, -first.ab / std::sqrt(first.lengthSquared)};
    ends_[1] = {last.a + last.ab, last.ab / std::sqrt(last.lengthSquared)};
  }

  // The height of the land at `v`.
  float landAt(platform::Vec2 v, const TerrainShape& t) {
    // The nearest point of the centre line, and every segment's own nearest point: those of
    // runs of segments that lie too far to matter are left unmeasured (see measure()).
    float nearest = std::numeric_limits<float>::max(), exact = 0;
    std::size_t at = 0;
    for (Run& r : runs_) r.gap = std::max(0.0f, glm::length(v - r.centre) - r.radius);
    // The run of the last point's nearest segment first, as the next point's lies close by,
    // and then only the runs that may hold a nearer one (the first of equals, as in order).
    auto nearestIn = [&](std::size_t run) {
      Run& r = runs_[run];
      if (r.gap > nearest || r.measured == visit_) return;
      measureRun(run, v);
      for (std::size_t k = r.first; k < r.last; ++k)
        if (distance_[k] < nearest || (distance_[k] == nearest && k < at))
          nearest = distance_[k], exact = height_[k], at = k;
    };
    ++visit_;
    nearestIn(lastRun_);
    for (std::size_t run = 0; run < runs_.size(); ++run) nearestIn(run);
    lastRun_ = at / kRun;
    // A soft minimum over the segments, continuous where the nearest stretch of track changes
    // (between stretches that pass close, at the centre of a bend), wider the farther out.
    const float spread = 2 + 0.25f * nearest;
    float sum = 0, weights = 0;
    float rival = std::numeric_limits<float>::max();  // the nearest other stretch
    float inside = 0;  // the largest share of a bend's radius, among the nearest segments
    // A segment farther than `reach` adds no weight, is no rival worth one (one of those is
    // 4 nearer than that) and is no part of a bend near the point: its run is skipped whole.
    const float reach = nearest + 8 * spread + 1e-3f * (1 + nearest);
    for (std::size_t run = 0; run < runs_.size(); ++run) {
      const Run& r = runs_[run];
      if (r.gap > reach) continue;
      measureRun(run, v);
      // The neighbours either side of the run, for the test of a local minimum.
      if (r.first > 0) measure(r.first - 1, v);
      if (r.last < segments_.size()) measure(r.last, v);
    }
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      if (runs_[k / kRun].gap > reach) {
        k = runs_[k / kRun].last - 1;
        continue;
      }
      const bool local = (k == 0 || distance_[k] <= distance_[k - 1]) &&
                         (k + 1 == segments_.size() || distance_[k] <= distance_[k + 1]);
      if (local && (k + 1 < at || k > at + 1)) rival = std::min(rival, distance_[k]);
      if (distance_[k] < nearest + 2) {
        const Segment& s = segments_[k];
        const bool right = s.ab.x * (v.y - s.a.y) - s.ab.y * (v.x - s.a.x) < 0;
        if (right == (bend_[k] > 0)) inside = std::max(inside, distance_[k] * std::fabs(bend_[k]));
      }
      const float excess = (distance_[k] - nearest) / spread;
      if (excess >= 8) continue;
      const float fall = 1 - excess / 8, w = fall * fall * fall * fall;
      sum += w * height_[k];
      weights += w;
    }
    // The cross section's height near the track, unless another stretch is about as near or
    // the point lies well inside a bend; the soft height beyond.
    const float soft = std::max({smoothstep(t.exactWidth, t.exactWidth + t.blendWidth, nearest),
                                 1 - smoothstep(0, 4, rival - nearest),
                                 smoothstep(t.bendShare, t.bendShare + 0.25f, inside)});
    float h = exact + (sum / weights - exact) * soft;
    // Lowered under the road and kerbs, and out to a cell's diagonal beyond them: the drawn
    // land is flat across each cell, and a corner of a cell under the road's edge that rose out
    // of the sink would lift the land under the road with it.
    const float sunk = t.sinkWidth + std::max(t.cell, 0.25f) * std::sqrt(2.0f);
    h -= t.sinkDepth * (1 - smoothstep(sunk, sunk + 1, nearest));
    h += t.valleySlope * std::max(0.0f, nearest - t.exactWidth - t.blendWidth);
    // Hills, a third higher or lower here and there so that the skyline is not one level.
    const float swell = std::sin(v.x * 0.043f + 1.3f) * std::sin(v.y * 0.031f + 0.4f);
    float hill = smoothstep(t.hillFrom, t.hillTo, nearest) * (1 + swell / 3);
    // Past an end, where that end is the nearest part of the track, the land bends up into a
    // slope of `endRise` and eases towards the hills' height: on the road's line from kEndGap
    // beyond its end, and to the sides (a cell's width clear of the road) from up to `lead`
    // before it, so that the valley closes round the end of the road.
    float past = 0;
    for (const End& e : ends_) {
      const platform::Vec2 d = v - e.at;
      const float beyond = glm::dot(d, e.outward);
      const float aside = std::fabs(e.outward.x * d.y - e.outward.y * d.x);
      const float clear = t.sinkWidth + std::max(t.cell, 0.25f) * std::sqrt(2.0f);
      // Eased in over four times the lead, so that the slope grows by less than a tenth.
      const float from =
          -kEndGap + (lead_ + kEndGap) * smoothstep(clear, clear + 4 * (lead_ + kEndGap), aside);
      const float endIsNearest = 1 - smoothstep(0, 10, glm::length(d) - nearest);
      if (beyond + from > 0) past = std::max(past, (beyond + from) * endIsNearest);
    }
    if (past > 0 && t.hillHeight > 0) {
      const float ease = std::max(t.endEase, 1e-3f);
      const float ramp = t.endRise * (past < ease ? past * past / (2 * ease) : past - ease / 2);
      const float rise = 1 - std::exp(-ramp / t.hillHeight);
      hill = std::max(hill, rise * (1 + swell / 3 * rise));
    }
    return h + t.hillHeight * hill;
  }

  // Where the track's height bends (over a crest, into a dip), a flat cell of the grid strays
  // from it by about the change of slope a unit times the cell's size squared over eight: the
  // stretches of each axis that need closer lines to keep that under the shape's tolerance, and
  // those round the ends of the road.
  void fineStretches(const TerrainShape& t, std::vector<Fine>& xs, std::vector<Fine>& zs) const {
    const float cell = std::max(t.cell, 0.25f), tolerance = std::max(t.sagTolerance, 1e-3f);
    const float finest = std::clamp(t.minCell, 0.05f, cell);
    auto add = [&](platform::Vec2 lo, platform::Vec2 hi, platform::Vec2 f, float reach) {
      const auto [hx, hz] = spacingsFor(f.x, f.y, cell, reach);
      if (hx < cell) xs.push_back({lo.x, hi.x, std::max(hx, finest)});
      if (hz < cell) zs.push_back({lo.y, hi.y, std::max(hz, finest)});
    };
    // Round each end of the road, cells that reach no farther past it than the rise begins.
    for (const End& e : ends_) {
      const platform::Vec2 r(t.sinkWidth + 2 * kEndCell);
      add(e.at - r, e.at + r, e.outward, kEndGap);
    }
    for (std::size_t k = 0; k + 1 < segments_.size(); ++k) {
      const Segment &s0 = segments_[k], &s1 = segments_[k + 1];
      const float l0 = std::sqrt(s0.lengthSquared), l1 = std::sqrt(s1.lengthSquared);
      if (l0 < 1e-3f || l1 < 1e-3f) continue;
      const float bend = std::fabs(s1.dy / l1 - s0.dy / l0) / (0.5f * (l0 + l1));
      if (bend * cell * cell <= 8 * tolerance) continue;
      // The track's height changes along its heading: an edge of a cell strays from it by
      // about the change of slope times the square of the edge's reach along the heading.
      const platform::Vec2 heading = s0.ab / l0 + s1.ab / l1;
      if (glm::dot(heading, heading) < 1e-6f) continue;
      const platform::Vec2 a = s0.a, b = s1.a + s1.ab, f = glm::normalize(heading);
      // The land keeps the cross section's height out to `exactWidth` either side.
      const platform::Vec2 across = platform::Vec2(std::fabs(f.y), std::fabs(f.x)) * t.exactWidth;
      add(glm::min(a, b) - across, glm::max(a, b) + across, f,
          std::max(std::sqrt(8 * tolerance / bend), finest));
    }
  }

 private:
  struct Segment {
    platform::Vec2 a, ab;
    float lengthSquared, ya, dy;
  };
  struct End {
    platform::Vec2 at, outward;  // an end of the centre line, and the way away from the track
  };
  // Consecutive segments in runs of kRun, each inside a circle: no point of a run lies
  // nearer to v than `gap`, the distance from v to its circle.
  static constexpr std::size_t kRun = 16;
  struct Run {
    std::size_t first, last;  // segments [first, last)
    platform::Vec2 centre;
    float radius;
    float gap = 0;                // for the point being measured
    unsigned measured = 0;        // the visit whose point its segments were last measured for
  };
  void measure(std::size_t k, platform::Vec2 v) {
    const Segment& s = segments_[k];
    const float u = std::clamp(glm::dot(v - s.a, s.ab) / s.lengthSquared, 0.0f, 1.0f);
    distance_[k] = glm::length(v - (s.a + s.ab * u));
    height_[k] = s.ya + s.dy * u;
  }
  void measureRun(std::size_t run, platform::Vec2 v) {
    Run& r = runs_[run];
    if (r.measured == visit_) return;
    r.measured = visit_;
    for (std::size_t k = r.first; k < r.last; ++k) measure(k, v);
  }

  std::vector<Segment> segments_;
  std::vector<Run> runs_;
  std::size_t lastRun_ = 0;
  unsigned visit_ = 0;
  End ends_[2];
  float lead_;
  std::vector<float> bend_;
  std::vector<float> distance_, height_;  // scratch for one point
};

}  // namespace

TerrainGrid TrackGround::Terrain() const {
  TerrainGrid grid;
  const std::vector<platform::Vec3> path = Path(1.0f);
  if (path.size() < 2) return grid;
  const TerrainShape& t = terrainShape;
  platform::Vec3 lo = path.front(), hi = path.front();
  for (const platform::Vec3& p : path) lo = glm::min(lo, p), hi = glm::max(hi, p);
  // Fine cells wherever the land near the track (its exact and blended heights) may lie.
  const float near = t.exactWidth + t.blendWidth + 2 * t.cell;
  const float cellSize = std::max(t.cell, 0.25f), growth = std::max(t.growth, 1.0f);
  const float outward = std::max(t.margin - near, cellSize);
  // The land beside a run-off holds no scenery: it may rise from half way along it.
  Centreline centre(path, 0.5f * extendEnds);
  std::vector<Fine> fineX, fineZ;
  centre.fineStretches(t, fineX, fineZ);
  grid.xs = gridLines(lo.x - near, hi.x + near, cellSize, growth, outward, fineX);
  grid.zs = gridLines(lo.z - near, hi.z + near, cellSize, growth, outward, fineZ);
  grid.heights.resize(grid.xs.size() * grid.zs.size());
  for (std::size_t j = 0; j < grid.zs.size(); ++j)
    for (std::size_t i = 0; i < grid.xs.size(); ++i)
      grid.heights[j * grid.xs.size() + i] = centre.landAt({grid.xs[i], grid.zs[j]}, t);
  return grid;
}

void TrackGround::onStart() {
  if (!spline) {
    platform::Log::error("TrackGround on '" + node().path() + "' has no spline to follow");
    return;
  }
  if (platform::MeshCollider* c = collider.get()) {
    std::vector<platform::Vec3> vertices;
    std::vector<std::uint32_t> indices;
    Strip(vertices, indices);
    for (platform::Vec3& v : vertices) v = c->node().inverseTransformPoint(v);
    c->setTriangles(std::move(vertices), std::move(indices));
  }
  const std::vector<platform::Vec3> path = Path();
  for (auto& ribbon : ribbons) {
    platform::TrackRibbon* r = ribbon.get();
    if (!r) continue;
    std::vector<platform::Vec3> local;
    local.reserve(path.size());
    for (const platform::Vec3& p : path) local.push_back(r->node().inverseTransformPoint(p));
    r->setPath(std::move(local));
  }
  // The land is only drawn: a run that draws nothing never builds it.
  if (platform::MeshRenderer* r = terrain.get())
    r->setMesh([self = platform::Ref<TrackGround>(this), r]() -> std::shared_ptr<const platform::MeshData> {
      const TrackGround* ground = self.get();
      return ground ? ground->landMesh(r->node()) : nullptr;
    });
}

namespace {

// The land of the last few tracks built, by a hash of everything it is made from: a level
// played again (after a loss, most often) finds its land ready.
constexpr std::size_t kLandsKept = 2;
struct LandCache {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const platform::MeshData>>> lands;
};
LandCache& landCache() {
  static LandCache cache;
  return cache;
}

struct Hasher {
  std::uint64_t h = 1469598103934665603ull;  // kept as the keys were made  // FNV-1a, 64 bits
  void bytes(const void* data, std::size_t n) {
    h = platform::fnv1aBytes(data, n, h);
  }
};

}  // namespace

std::shared_ptr<const platform::MeshData> TrackGround::landMesh(const platform::SceneNode& under) const {
  const std::vector<platform::Vec3> path = Path(1.0f);
  Hasher h;
  h.bytes(path.data(), path.size() * sizeof(platform::Vec3));
  h.bytes(&terrainShape, sizeof terrainShape);
  h.bytes(&extendEnds, sizeof extendEnds);
  const platform::Mat4& frame = under.localToWorld();
  h.bytes(&frame, sizeof frame);
  auto& lands = landCache().lands;
  for (auto it = lands.begin(); it != lands.end(); ++it)
    if (it->first == h.h) {
      auto found = *it;
      lands.erase(it);
      lands.push_back(found);  // the most recent last
      return found.second;
    }
  platform::MeshData land = Terrain().mesh();
  for (platform::Vec3& p : land.positions) p = under.inverseTransformPoint(p);
  for (platform::Vec3& n : land.normals) n = platform::normalizeSafe(under.inverseTransformDirection(n));
  finishGrid(land);
  auto mesh = std::make_shared<const platform::MeshData>(std::move(land));
  lands.emplace_back(h.h, mesh);
  if (lands.size() > kLandsKept) lands.erase(lands.begin());
  return mesh;
}

}  // namespace runner
