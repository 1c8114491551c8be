// Slip Away. Scenery along a track: instances of decoration prefabs scattered beside the level's
// spline on both sides, at a chosen distance band from the centre line, at the height of the
// track's cross section there, standing upright (turned about the vertical only, at random or to
// face the track) and sized a little at random. A place nearer to another stretch of the track
// than to its own, or too far inside a bend, is left empty. Its own seeded generator keeps the layout the same on every load
// and leaves the game's shared random draws alone.
#pragma once

#include <vector>

#include "platform/scene/engine.h"
#include "platform/spline/spline.h"

namespace decor {

class SplineScatter : public platform::Component {
 public:
  platform::Ref<platform::SplineComponent> spline;
  std::vector<platform::PrefabRef> prefabs;  // chosen at random for each place
  float spacing = 6;          // [Units: wu] [Limit: > 0] along the track between places
  float minOffset = 8;        // [Units: wu] [Limit: >= 0] from the centre line
  float maxOffset = 18;       // [Units: wu] [Limit: >= minOffset]
  float minScale = 0.8f;      // [Limit: > 0]
  float maxScale = 1.25f;     // [Limit: >= minScale]
  float sink = 0.15f;         // [Units: wu] under the cross section's height, so that slopes show
                              // no gap (the land round a road lies up to 0.08 under it)
  float fromPercent = 0;      // [Limit: 0..1] the stretch of track to decorate
  float toPercent = 1;        // [Limit: 0..1]
  bool bothSides = true;
  bool faceTrack = false;     // turned to face the track instead of at random
  float clearance = 0;        // [Units: wu] [Limit: >= 0] no two places of this scatter closer
  float bendShare = 1;        // [Limit: > 0] inside a bend, no place farther out than this share
                              // of its radius (1: none left out)
  int seed = 1;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("spline", &T::spline)
        .add("prefabs", &T::prefabs)
        .add("spacing", &T::spacing)
        .add("minOffset", &T::minOffset)
        .add("maxOffset", &T::maxOffset)
        .add("minScale", &T::minScale)
        .add("maxScale", &T::maxScale)
        .add("sink", &T::sink)
        .add("fromPercent", &T::fromPercent)
        .add("toPercent", &T::toPercent)
        .add("bothSides", &T::bothSides)
        .add("faceTrack", &T::faceTrack)
        .add("clearance", &T::clearance)
        .add("bendShare", &T::bendShare)
        .add("seed", &T::seed);
  }

 protected:
  void onStart() override;
};

void registerDecorComponents(platform::ComponentRegistry& registry);

}  // namespace decor
