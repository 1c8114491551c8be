// Slip Away. Track ground from the level's spline.
#include "runner/track_ground.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace runner {

std::vector<platform::Vec3> TrackGround::Path() const {
  std::vector<platform::Vec3> path;
  const platform::SplineComponent* s = spline.get();
  if (!s || s->spline().empty()) return path;
  const platform::Spline& curve = s->spline();
  const float spacing = std::max(step, 0.05f);
  const int sections = std::max(1, static_cast<int>(std::ceil(curve.length() / spacing)));
  const platform::SplineSample first = curve.evaluate(0), last = curve.evaluate(1);
  auto flat = [](platform::Vec3 v) { return platform::normalizeSafe({v.x, 0, v.z}); };
  auto shifted = [&](const platform::SplineSample& sample) {
    const platform::Vec3 right = glm::cross(platform::axis::up, flat(sample.forward));
    return sample.position + right * offset;
  };
  if (extendEnds > 0) path.push_back(shifted(first) - flat(first.forward) * extendEnds);
  for (int i = 0; i <= sections; ++i)
    path.push_back(shifted(curve.evaluate(static_cast<double>(i) / sections)));
  if (extendEnds > 0) path.push_back(shifted(last) + flat(last.forward) * extendEnds);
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
    const platform::Vec3 right =
        platform::normalizeSafe(glm::cross(platform::axis::up, platform::Vec3(along.x, 0, along.z)));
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
}

}  // namespace runner
