// Slip Away benchmarks. Projection onto a 2,000-sample track: the indexed search against the
// full search it must agree with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "platform/spline/spline.h"

namespace {

using namespace platform;

struct Track {
  Spline spline;
  std::vector<Vec3> points;  // queries near the track, anywhere along it
  Track() {
    std::vector<Vec3> control;
    for (int i = 0; i < 40; ++i)
      control.push_back({std::sin(i * 0.6f) * 35.0f, std::sin(i * 0.25f) * 5.0f, i * 25.0f});
    spline = Spline(control, false, 2000);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(0, 1), off(-4, 4);
    for (int i = 0; i < 1024; ++i)
      points.push_back(spline.evaluate(along(rng)).position + Vec3(off(rng), 1, off(rng)));
  }
};

const Track& track() {
  static const Track t;
  return t;
}

void BM_SplineProject(benchmark::State& state) {
  const Track& t = track();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.spline.project(t.points[i++ & 1023]));
  }
}
BENCHMARK(BM_SplineProject);

void BM_SplineProjectBrute(benchmark::State& state) {
  const Track& t = track();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.spline.projectBrute(t.points[i++ & 1023]));
  }
}
BENCHMARK(BM_SplineProjectBrute);

}  // namespace
