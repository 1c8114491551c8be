// Slip Away. Scenery scattered along the track.
#include "decor/spline_scatter.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/random.h"

namespace decor {

void SplineScatter::onStart() {
  const platform::SplineComponent* s = spline.get();
  if (!s || s->spline().empty() || prefabs.empty()) {
    platform::Log::error("SplineScatter on '" + node().path() + "' needs a spline and prefabs");
    return;
  }
  const platform::Spline& curve = s->spline();
  platform::RandomGenerator random(seed);
  const float from = std::clamp(fromPercent, 0.0f, 1.0f), to = std::clamp(toPercent, from, 1.0f);
  const float stretch = (to - from) * curve.length();
  const int places = std::max(0, static_cast<int>(stretch / std::max(spacing, 0.1f)));
  platform::Engine& engine = platform::Engine::current();
  std::vector<platform::Vec3> placed;
  auto crowded = [&](const platform::Vec3& p) {
    for (const platform::Vec3& q : placed)
      if (glm::distance(platform::Vec2(p.x, p.z), platform::Vec2(q.x, q.z)) < clearance) return true;
    return false;
  };
  // Inside a tight bend, or where the track passes by again, a place can lie nearer to some
  // other stretch of track than to its own: there it would stand on or beside that stretch's
  // road, where the land is not at its own stretch's height.
  auto nearerToAnotherStretch = [&](const platform::Vec3& p, float lateral) {
    const platform::SplineProjection nearest = curve.project(p);
    return glm::distance(platform::Vec2(p.x, p.z),
                         platform::Vec2(nearest.position.x, nearest.position.z)) < lateral - 0.5f;
  };
  // Inside a bend the track's cross sections draw together, and the land beside it stops
  // keeping their height well before the bend's centre: leave places out there.
  const float length = std::max(curve.length(), 1e-3f);
  auto heading = [&](double p) {
    const platform::Vec3 f = curve.evaluate(std::clamp(p, 0.0, 1.0)).forward;
    return std::atan2(f.x, f.z);
  };
  auto tooFarInsideABend = [&](double percent, float lateral) {
    if (bendShare >= 1) return false;
    float sharpest = 0;  // radians a unit, to the right positive
    for (float along = -4; along <= 4; along += 2) {
      const double p = percent + along / length;
      const float turn = std::remainder(heading(p + 3 / length) - heading(p - 3 / length), 2 * platform::kPi) / 6;
      if (std::fabs(turn) > std::fabs(sharpest) && (turn > 0) == (lateral > 0)) sharpest = turn;
    }
    return std::fabs(lateral * sharpest) > bendShare;
  };
  for (int i = 0; i < places; ++i) {
    const double percent = from + (to - from) * (i + random.value()) / std::max(places, 1);
    const platform::SplineSample at = curve.evaluate(percent);
    const platform::Vec3 flat = platform::normalizeSafe({at.forward.x, 0, at.forward.z});
    const platform::Vec3 right = glm::cross(platform::axis::up, flat);
    for (int side : {1, -1}) {
      if (side < 0 && !bothSides) break;
      const float lateral = random.range(minOffset, maxOffset) * static_cast<float>(side);
      const platform::Vec3 place = at.position + right * lateral - platform::axis::up * sink;
      const platform::Quat turn =
          faceTrack ? platform::lookRotation(-right * static_cast<float>(side))
                    : platform::angleAxis(random.range(0.0f, 360.0f), platform::axis::up);
      const auto& prefab = prefabs[static_cast<std::size_t>(
          random.range(0, static_cast<int>(prefabs.size())))];
      const float size = random.range(minScale, maxScale);
      // The draws above keep the layout stable whatever is skipped here.
      if (clearance > 0 && crowded(place)) continue;
      if (nearerToAnotherStretch(place, std::fabs(lateral))) continue;
      if (tooFarInsideABend(percent, lateral)) continue;
      placed.push_back(place);
      platform::SceneNode* n = engine.instantiate(prefab.path, place, turn, &node());
      if (n) n->setLocalScale(n->localScale() * size);
    }
  }
}

void registerDecorComponents(platform::ComponentRegistry& registry) {
  registry.add<SplineScatter>("SplineScatter");
}

}  // namespace decor
