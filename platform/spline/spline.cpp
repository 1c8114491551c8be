// Slip Away. Spline building, evaluation and the nearest-sample search.
#include "platform/spline/spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/scene/scene_node.h"

namespace platform {
namespace {

// Turns control points into samples evenly spaced by arc length and answers position and
// nearest-point queries from them. The Spline constructor filters the points, traces a dense
// curve, measures it, resamples it and calls buildIndex, which sorts the samples into a grid on x
// and z. Both project and projectBrute get their index spans from ranges; project searches the
// grid in growing rings and falls back to projectBrute when the grid would not help.
// SplineComponent keeps a Spline in world space and rebuilds it when it is next asked for after a
// change.
constexpr int kStepsPerSegment = 32;     // dense points per segment for measuring the length
constexpr std::size_t kBruteBelow = 64;  // ranges this small are searched directly

// Centripetal Catmull-Rom (Barry and Goldman's form) between p1 and p2.
Vec3 catmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float u) {
  auto knot = [](const Vec3& a, const Vec3& b) { return std::sqrt(glm::length(b - a)); };
  // Knots are spaced by the square root of the distance, the centripetal choice. Gaps of 4, 1 and
  // 4 give knots 0, 2, 3 and 5, so u = 0.5 evaluates at t = 2.5.
  const float t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
  // Coinciding neighbours would make a divisor below zero, so the segment becomes a straight line.
  if (t1 - t0 < 1e-6f || t2 - t1 < 1e-6f || t3 - t2 < 1e-6f) return p1 + (p2 - p1) * u;
  const float t = t1 + (t2 - t1) * u;
  // Three rounds of linear blending, from four points to three, two and one. At t = t1 the result
  // is p1 and at t = t2 it is p2, so the curve passes through its control points.
  const Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
  const Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
  const Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
  const Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
  const Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
  return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

// The point at arc length `s` of a polyline with cumulative lengths `cum`.
Vec3 alongPolyline(const std::vector<Vec3>& dense, const std::vector<float>& cum, float s) {
  if (s <= 0) return dense.front();
  if (s >= cum.back()) return dense.back();
  // Finds the first length beyond s. The two returns above keep k between 1 and the last index.
  // With lengths 0, 2, 5 and s = 3, k is 2 and u is 1/3.
  const auto it = std::upper_bound(cum.begin(), cum.end(), s);
  const std::size_t k = static_cast<std::size_t>(it - cum.begin());
  const float span = cum[k] - cum[k - 1];
  const float u = span > 0 ? (s - cum[k - 1]) / span : 0.0f;
  return dense[k - 1] + (dense[k] - dense[k - 1]) * u;
}

int floorToInt(float v) {
  const int i = static_cast<int>(v);
  // The cast truncates toward zero, so -1.5 becomes -1; that is greater than the value, and 1 is
  // taken off to give -2.
  return i - (static_cast<float>(i) > v);
}

float distanceSquared(const Vec3& a, const Vec3& b) {
  const Vec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

Spline::Spline(std::vector<Vec3> controlPoints, bool closed, int sampleCount) : closed_(closed) {
  for (const Vec3& p : controlPoints) {
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    // Drops non-finite points and those within 1e-6 of the last one kept, which would give a
    // segment no length.
    if (finite && (points_.empty() || distanceSquared(points_.back(), p) > 1e-12f))
      points_.push_back(p);
  }
  // A closed curve joins its last point to its first by itself, so a repeated first point at the
  // end is dropped.
  if (closed_ && points_.size() > 1 && distanceSquared(points_.front(), points_.back()) <= 1e-12f)
    points_.pop_back();
  // Leaves no samples; ranges then returns 0, and the queries return default values.
  if (points_.empty()) return;
  if (points_.size() == 1) {
    // A single point has no direction or length, so its samples share one position and the default
    // forward.
    samples_.assign(static_cast<std::size_t>(std::max(sampleCount, 1)),
                    {points_[0], axis::forward, 0});
    for (std::size_t i = 0; i < samples_.size(); ++i)
      samples_[i].percent = samples_.size() > 1 ? double(i) / double(samples_.size() - 1) : 0.0;
    buildIndex();
    return;
  }

  // A dense polyline along the curve, to measure it.
  const std::size_t n = points_.size();
  const std::size_t segments = closed_ ? n : n - 1;
  auto point = [&](long long i) -> Vec3 {
    // The remainder of a negative index is negative, hence the second one: with four points, -1
    // gives (-1 + 4) % 4 = 3.
    if (closed_) return points_[static_cast<std::size_t>((i % long(n) + long(n)) % long(n))];
    if (i < 0) return points_[0] * 2.0f - points_[1];  // mirrored end points
    if (i >= long(n)) return points_[n - 1] * 2.0f - points_[n - 2];
    return points_[static_cast<std::size_t>(i)];
  };
  std::vector<Vec3> dense;
  dense.reserve(segments * kStepsPerSegment + 1);
  for (std::size_t s = 0; s < segments; ++s) {
    const long long i = static_cast<long long>(s);
    for (int k = 0; k < kStepsPerSegment; ++k)
      dense.push_back(catmullRom(point(i - 1), point(i), point(i + 1), point(i + 2),
                                 float(k) / kStepsPerSegment));
  }
  // Each segment adds its start but not its end, so the final end is added once here. Four open
  // points make 3 * 32 + 1 = 97 dense points.
  dense.push_back(closed_ ? points_[0] : points_[n - 1]);
  std::vector<float> cum(dense.size(), 0.0f);
  for (std::size_t k = 1; k < dense.size(); ++k)
    cum[k] = cum[k - 1] + glm::length(dense[k] - dense[k - 1]);
  length_ = cum.back();

  // Automatic count: four samples per unit of length within the limits, so length 100 gives 400
  // and length 10 gives 64.
  if (sampleCount <= 0)
    sampleCount = std::clamp(static_cast<int>(std::ceil(length_ * 4)), 64, 200000);
  sampleCount = std::max(sampleCount, 2);
  const std::size_t count = static_cast<std::size_t>(sampleCount);
  // A closed curve does not repeat its start: four samples lie at 0, 0.25, 0.5 and 0.75. An open
  // one has a sample at both ends, so five samples lie at 0 to 1 in steps of 0.25.
  const double divisions = closed_ ? double(count) : double(count - 1);
  const float spacing = length_ / float(divisions);
  samples_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double percent = double(i) / divisions;
    const float s = float(percent * length_);
    SplineSample& out = samples_[i];
    out.percent = percent;
    out.position = alongPolyline(dense, cum, s);
    // Tangent by a central difference half a spacing either side (one-sided at open ends).
    const float h = spacing * 0.5f;
    auto at = [&](float d) {
      if (closed_) {
        // std::fmod keeps the sign, so a step back over the seam needs the length added: -0.5 on a
        // curve of length 10 becomes 9.5.
        d = std::fmod(d, length_);
        if (d < 0) d += length_;
      }
      return alongPolyline(dense, cum, d);
    };
    const Vec3 tangent = at(s + h) - at(s - h);
    const Vec3 forward = normalizeSafe(tangent);
    // Where the two points coincide there is no direction, so the previous sample's is carried on.
    out.forward = glm::dot(forward, forward) > 0 ? forward
                  : i > 0                        ? samples_[i - 1].forward
                                                 : axis::forward;
  }
  buildIndex();
}

// Fills the grid by a counting sort. It is flat, so the second component of the 2D vectors here
// holds z, and height counts only in the distance tests.
void Spline::buildIndex() {
  Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (const SplineSample& s : samples_) {
    lo = glm::min(lo, Vec2(s.position.x, s.position.z));
    hi = glm::max(hi, Vec2(s.position.x, s.position.z));
  }
  const Vec2 size = hi - lo;
  const std::size_t count = samples_.size();
  // About four sample spacings a cell, and at most 16 cells a sample.
  float cell = std::max(8.0f * length_ / float(count), 1e-3f);
  // Computed in double, so a large extent with small cells cannot overflow an integer.
  auto cellsFor = [&](float c) {
    return (std::floor(size.x / c) + 1.0) * (std::floor(size.y / c) + 1.0);
  };
  // Sizes the cell from the area so that about 16 cells a sample remain. An extent of 1000 by 1000
  // with 100000 samples allows 1.6 million cells, so the cell becomes about 0.8. The added whole
  // cell per axis can still exceed that, which the loop after it corrects.
  if (cellsFor(cell) > 16.0 * double(count))
    cell = std::max(cell, std::sqrt(std::max(size.x, 1e-3f) * std::max(size.y, 1e-3f) /
                                    (16.0f * float(count))) *
                              1.01f);
  while (cellsFor(cell) > 16.0 * double(count) + 64) cell *= 1.5f;
  gridOrigin_ = lo;
  cellSize_ = cell;
  cellsX_ = static_cast<int>(std::floor(size.x / cell)) + 1;
  cellsZ_ = static_cast<int>(std::floor(size.y / cell)) + 1;
  const std::size_t cells = std::size_t(cellsX_) * std::size_t(cellsZ_);
  auto cellOf = [&](const Vec3& p) {
    // Rounding at the far edge could give an index one past the last cell, hence the clamp.
    const int cx = std::clamp(int(std::floor((p.x - lo.x) / cell)), 0, cellsX_ - 1);
    const int cz = std::clamp(int(std::floor((p.z - lo.y) / cell)), 0, cellsZ_ - 1);
    return std::size_t(cz) * std::size_t(cellsX_) + std::size_t(cx);
  };
  cellStart_.assign(cells + 1, 0);
  // Counts go one slot up so that the running sum turns them into start offsets. Cells holding 2,
  // 0 and 3 samples give 0, 2, 2, 5, and cell c owns the entries from cellStart_[c] up to
  // cellStart_[c + 1].
  for (const SplineSample& s : samples_) ++cellStart_[cellOf(s.position) + 1];
  for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  cellSamples_.resize(count);
  // A copy serves as write positions, because cellStart_ must keep the starts.
  std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < count; ++i)
    cellSamples_[fill[cellOf(samples_[i].position)]++] = static_cast<std::uint32_t>(i);
  cellPoints_.resize(count);
  // Positions are copied in cell order, so scanning a cell reads consecutive memory.
  for (std::size_t k = 0; k < count; ++k) cellPoints_[k] = samples_[cellSamples_[k]].position;
  // The number of rings project tries before it gives up on the grid: 400 samples allow 5.
  maxRing_ = std::max(2, int(std::sqrt(double(count) / 16.0)));
}

// Writes one or two inclusive index spans, lower indices first, or none when there are no samples.
// On a closed curve from > to means the stretch across the seam; on an open one the two are
// swapped.
int Spline::ranges(double from, double to, Range out[2]) const {
  if (samples_.empty()) return 0;
  if (from <= 0 && to >= 1) {  // the whole curve
    out[0] = {0, static_cast<std::uint32_t>(samples_.size() - 1)};
    return 1;
  }
  from = std::clamp(from, 0.0, 1.0);
  to = std::clamp(to, 0.0, 1.0);
  const bool wraps = closed_ && from > to;
  if (!closed_ && from > to) std::swap(from, to);
  // Sample i has percent i / divisions; step from the estimate to the exact boundary.
  const long long count = static_cast<long long>(samples_.size());
  const double divisions = closed_ ? double(count) : double(count - 1);
  auto percentOf = [&](long long i) { return samples_[static_cast<std::size_t>(i)].percent; };
  // Rounding can put the estimate beside the boundary, so the loops settle it against the stored
  // percents. Returns the sample count when no sample qualifies.
  auto firstAtOrAbove = [&](double p) {
    long long i = std::clamp<long long>(static_cast<long long>(std::ceil(p * divisions)), 0, count);
    while (i > 0 && percentOf(i - 1) >= p) --i;
    while (i < count && percentOf(i) < p) ++i;
    return static_cast<std::uint32_t>(i);
  };
  // Returns -1 when no sample qualifies, so the result stays signed and `add` tests it before
  // converting.
  auto lastAtOrBelow = [&](double p) {
    long long i =
        std::clamp<long long>(static_cast<long long>(std::floor(p * divisions)), -1, count - 1);
    while (i + 1 < count && percentOf(i + 1) <= p) ++i;
    while (i >= 0 && percentOf(i) > p) --i;
    return i;
  };
  const std::uint32_t last = static_cast<std::uint32_t>(samples_.size() - 1);
  int n = 0;
  auto add = [&](std::uint32_t a, long long b) {
    if (b >= 0 && a <= static_cast<std::uint32_t>(b)) out[n++] = {a, static_cast<std::uint32_t>(b)};
  };
  if (wraps) {
    // With four closed samples, from 0.7 to 0.2 gives the spans 0..0 and 3..3.
    add(0, lastAtOrBelow(to));
    add(firstAtOrAbove(from), last);
  } else {
    add(firstAtOrAbove(from), lastAtOrBelow(to));
  }
  if (n == 0) {
    // No sample inside: the one nearest to the range by percent.
    const std::uint32_t i = std::min(firstAtOrAbove(from), last);
    // Compares the samples on either side of `from`. With five open samples, 0.3 to 0.4 holds
    // none; 0.25 is 0.05 away and 0.5 is 0.2 away, so index 1 is picked.
    const std::uint32_t j = i > 0 ? i - 1 : i;
    const std::uint32_t pick =
        std::abs(samples_[j].percent - from) <= std::abs(samples_[i].percent - from) ? j : i;
    out[n++] = {pick, pick};
  }
  return n;
}

SplineProjection Spline::answer(std::size_t index, float distanceSquared) const {
  const SplineSample& s = samples_[index];
  return {s.position, s.forward, s.percent, index, std::sqrt(distanceSquared)};
}

SplineProjection Spline::projectBrute(const Vec3& point, double from, double to) const {
  Range r[2];
  const int n = ranges(from, to, r);
  if (n == 0) return {};
  float best = std::numeric_limits<float>::infinity();
  std::size_t bestIndex = r[0].first;
  for (int k = 0; k < n; ++k)
    for (std::uint32_t i = r[k].first; i <= r[k].last; ++i) {
      const float d = distanceSquared(samples_[i].position, point);
      // The strict comparison keeps the lowest index on a tie. If no distance is below infinity,
      // the first sample in range is returned.
      if (d < best) {
        best = d;
        bestIndex = i;
      }
    }
  return answer(bestIndex, best);
}

SplineProjection Spline::project(const Vec3& point, double from, double to) const {
  Range r[2];
  const int n = ranges(from, to, r);
  if (n == 0) return {};
  std::size_t inRange = 0;
  for (int k = 0; k < n; ++k) inRange += r[k].last - r[k].first + 1;
  if (inRange <= kBruteBelow || !std::isfinite(point.x) || !std::isfinite(point.z))
    return projectBrute(point, from, to);
  // The spans never overlap, so an equal total means that every sample is wanted.
  const bool whole = inRange == samples_.size();
  auto wanted = [&](std::uint32_t i) {
    return whole || (i >= r[0].first && i <= r[0].last) ||
           (n > 1 && i >= r[1].first && i <= r[1].last);
  };

  // Rings of grid cells around the point's cell, until nothing outside can be nearer.
  const float cell = cellSize_;
  // Clamping before the conversion to int keeps it in range and starts a point outside the grid
  // from the nearest edge cell.
  const float fx = std::clamp((point.x - gridOrigin_.x) / cell, 0.0f, float(cellsX_ - 1));
  const float fz = std::clamp((point.z - gridOrigin_.y) / cell, 0.0f, float(cellsZ_ - 1));
  const int cx = floorToInt(fx), cz = floorToInt(fz);
  const int maxRing = maxRing_;
  float best = std::numeric_limits<float>::infinity();
  std::size_t bestIndex = samples_.size();
  auto visit = [&](int x, int z) {
    if (x < 0 || z < 0 || x >= cellsX_ || z >= cellsZ_) return;
    const std::size_t c = std::size_t(z) * std::size_t(cellsX_) + std::size_t(x);
    for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
      const float d = distanceSquared(cellPoints_[k], point);
      // Equal distances pass, so that the lower index wins whatever order the cells are visited
      // in, as in projectBrute.
      if (d > best) continue;
      const std::uint32_t i = cellSamples_[k];
      if (!wanted(i)) continue;
      if (d < best || i < bestIndex) {
        best = d;
        bestIndex = i;
      }
    }
  };
  for (int ring = 0; ring <= maxRing; ++ring) {
    if (ring == 0) {
      visit(cx, cz);
    } else {
      for (int x = cx - ring; x <= cx + ring; ++x) {
        visit(x, cz - ring);
        visit(x, cz + ring);
      }
      // The rows above already include the corners, so the columns leave them out and no cell is
      // visited twice.
      for (int z = cz - ring + 1; z <= cz + ring - 1; ++z) {
        visit(cx - ring, z);
        visit(cx + ring, z);
      }
    }
    // The nearest a sample outside the searched square can be (on x and z alone, which is no
    // more than its full distance), less a little for rounding.
    float bound = std::numeric_limits<float>::infinity();
    // A side counts only while cells remain beyond it. With origin 0, cell size 2 and x = 7, ring
    // 1 covers 4 to 10, so each side is 3 away.
    if (cx - ring > 0) bound = std::min(bound, point.x - (gridOrigin_.x + float(cx - ring) * cell));
    if (cx + ring < cellsX_ - 1)
      bound = std::min(bound, gridOrigin_.x + float(cx + ring + 1) * cell - point.x);
    if (cz - ring > 0) bound = std::min(bound, point.z - (gridOrigin_.y + float(cz - ring) * cell));
    if (cz + ring < cellsZ_ - 1)
      bound = std::min(bound, gridOrigin_.y + float(cz + ring + 1) * cell - point.z);
    if (bound == std::numeric_limits<float>::infinity()) break;  // every cell searched
    bound -= cell * 1e-3f;
    // The bound must be positive, because squaring would hide a negative sign. `best` includes
    // height while the bound does not, so stopping here cannot miss a nearer sample.
    if (bestIndex < samples_.size() && bound > 0 && best < bound * bound * (1 - 1e-4f)) break;
    if (ring == maxRing) return projectBrute(point, from, to);  // far from the curve
  }
  if (bestIndex >= samples_.size()) return projectBrute(point, from, to);
  return answer(bestIndex, best);
}

SplineSample Spline::evaluate(double percent) const {
  if (samples_.empty()) return {};
  const std::size_t count = samples_.size();
  if (count == 1) return samples_[0];
  const double divisions = closed_ ? double(count) : double(count - 1);
  // A closed curve wraps, so 1.25 becomes 0.25 and -0.25 becomes 0.75.
  double p = closed_ ? percent - std::floor(percent) : std::clamp(percent, 0.0, 1.0);
  const double f = p * divisions;
  // The open limit lets percent 1 end on the last sample with u = 1; the closed one pairs the last
  // sample with the first. Percent 0.6 over five open samples gives f = 2.4, so i = 2 and u = 0.4.
  std::size_t i = std::min(static_cast<std::size_t>(f), closed_ ? count - 1 : count - 2);
  const float u = static_cast<float>(f - double(i));
  const SplineSample& a = samples_[i];
  const SplineSample& b = samples_[(i + 1) % count];
  SplineSample out;
  out.position = a.position + (b.position - a.position) * u;
  const Vec3 forward = normalizeSafe(a.forward + (b.forward - a.forward) * u);
  // Opposite directions can cancel out halfway, in which case the earlier sample's is used.
  out.forward = glm::dot(forward, forward) > 0 ? forward : a.forward;
  out.percent = p;
  return out;
}

// ---- The scene component ----------------------------------------------------------------------

void SplineComponent::describe(Fields<SplineComponent>& f) {
  f.add("controlPoints", &SplineComponent::controlPoints);
  f.add("closed", &SplineComponent::closed);
  f.add("sampleCount", [](SplineComponent& c, const Json& j, LoadContext& ctx) {
    FieldCodec<int>::read(j, c.sampleCount, ctx);
    if (c.sampleCount < 0 || c.sampleCount == 1)
      ctx.fail("sampleCount must be 0 (automatic) or at least 2");
  });
}

void SplineComponent::setControlPoints(std::vector<Vec3> localPoints) {
  controlPoints = std::move(localPoints);
  // Only marks the curve; the next call to spline() does the work, so several changes in a row
  // cost one rebuild.
  dirty_ = true;
}

const Spline& SplineComponent::spline() const {
  const unsigned pose = node().poseVersion();
  if (dirty_ || pose != builtPose_) {
    std::vector<Vec3> world;
    world.reserve(controlPoints.size());
    // Points are transformed before the build, so length and sample spacing are in world units.
    // Reading the transform also refreshes the node, so a later move raises its pose version
    // again.
    for (const Vec3& p : controlPoints) world.push_back(node().transformPoint(p));
    spline_ = Spline(std::move(world), closed, sampleCount);
    builtPose_ = pose;
    dirty_ = false;
  }
  // The same object is overwritten on a rebuild, so references into its samples should not be kept
  // across calls.
  return spline_;
}

}  // namespace platform
