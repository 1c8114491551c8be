// Slip Away. Splines: a smooth curve through control points, sampled evenly by arc length, and
// the nearest-sample query the runner steers by. `Spline` is the curve; `SplineComponent` puts
// one in a scene (the level's track). The spline follower and the track ribbon read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"

namespace platform {

struct SplineSample {
  Vec3 position{0};
  Vec3 forward{0, 0, 1};  // unit tangent, in the direction of increasing percent
  double percent = 0;     // 0..1 along the arc length
};

struct SplineProjection {
  Vec3 position{0};
  Vec3 forward{0, 0, 1};
  double percent = 0;
  std::size_t index = 0;  // of the sample
  float distance = 0;     // [Units: wu] from the projected point
};

// A centripetal Catmull-Rom curve through every control point (no overshoot or loops between
// close points), open or closed. Samples are spaced evenly along the curve: percent is the
// fraction of the length. An open curve's first and last samples sit on its end points; a
// closed curve does not repeat its first sample at percent 1.
class Spline {
 public:
  Spline() = default;
  // Points in world space; consecutive duplicates are dropped. [Limit: sampleCount >= 2]
  Spline(std::vector<Vec3> controlPoints, bool closed, int sampleCount);

  bool empty() const { return samples_.empty(); }
  bool closed() const { return closed_; }
  float length() const { return length_; }  // [Units: wu]
  const std::vector<Vec3>& controlPoints() const { return points_; }
  const std::vector<SplineSample>& samples() const { return samples_; }

  // The curve at a percent, between the two nearest samples (wrapping when closed).
  SplineSample evaluate(double percent) const;

  // The sample nearest to `point` among the samples whose percent lies in [from, to]; on a closed
  // spline a range with from > to wraps through 1 (from 0.9 to 0.1). Ties go to the lower index,
  // so the answer is exactly projectBrute's. An empty spline answers with its defaults.
  SplineProjection project(const Vec3& point, double fromPercent = 0, double toPercent = 1) const;
  // The same by looking at every sample in the range; for tests and benchmarks.
  SplineProjection projectBrute(const Vec3& point, double fromPercent = 0,
                                double toPercent = 1) const;

 private:
  struct Range {
    std::uint32_t first = 0, last = 0;  // inclusive
  };
  int ranges(double from, double to, Range out[2]) const;
  void buildIndex();
  SplineProjection answer(std::size_t index, float distanceSquared) const;

  std::vector<Vec3> points_;
  std::vector<SplineSample> samples_;
  bool closed_ = false;
  float length_ = 0;
  // Grid over x and z: the samples of each cell, by index (cellStart_ has one entry more than
  // there are cells).
  Vec2 gridOrigin_{0};
  float cellSize_ = 1;
  int cellsX_ = 0, cellsZ_ = 0;
  std::vector<std::uint32_t> cellStart_, cellSamples_;
  std::vector<Vec3> cellPoints_;  // the samples' positions in cell order
  int maxRing_ = 2;               // beyond this many rings the full search is cheaper
};

// A spline in a scene: control points in the node's local space; the curve is in world space and
// follows the node when it moves.
class SplineComponent : public Component {
 public:
  std::vector<Vec3> controlPoints;  // [Units: wu] node-local
  bool closed = false;
  int sampleCount = 0;  // 0: four samples per unit of length, at least 64

  static void describe(Fields<SplineComponent>& f);

  // The world-space curve, rebuilt when the node's pose or the points changed.
  const Spline& spline() const;
  void setControlPoints(std::vector<Vec3> localPoints);
  SplineProjection project(const Vec3& point, double fromPercent = 0, double toPercent = 1) const {
    return spline().project(point, fromPercent, toPercent);
  }

 private:
  mutable Spline spline_;
  mutable unsigned builtPose_ = 0;
  mutable bool dirty_ = true;
};

}  // namespace platform
