// Slip Away. The ground of a track: a ribbon of a given width laid along the level's spline,
// given as triangles to a mesh collider (what the runner stands on) and as a path to the track
// ribbons that draw it. Built once, before the first frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/render/components.h"
#include "platform/scene/engine.h"
#include "platform/spline/spline.h"

namespace runner {

class TrackGround : public platform::Component {
 public:
  platform::Ref<platform::SplineComponent> spline;
  float width = 9;        // [Units: wu] [Limit: > 0] across the track
  float offset = 0;       // [Units: wu] of the ribbon's centre to the right of the spline
  float extendEnds = 0;   // [Units: wu] [Limit: >= 0] straight run-off before and after the ends
  float step = 1;         // [Units: wu] [Limit: > 0] spacing of the collider's cross sections
  float cell = 2;         // [Units: wu] [Limit: > 0] the collider's triangles across the width:
                          // small ones keep their bounds tight on bends, so contacts stay cheap
  platform::Ref<platform::MeshCollider> collider;           // may be empty
  std::vector<platform::Ref<platform::TrackRibbon>> ribbons;  // each gets the path

  // The centre line of the ground in world space, run-offs included.
  std::vector<platform::Vec3> Path() const;
  // A strip of triangles in world space along the path, cut into cells across its width.
  void Strip(std::vector<platform::Vec3>& vertices, std::vector<std::uint32_t>& indices) const;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("spline", &T::spline)
        .add("width", &T::width)
        .add("offset", &T::offset)
        .add("extendEnds", &T::extendEnds)
        .add("step", &T::step)
        .add("cell", &T::cell)
        .add("collider", &T::collider)
        .add("ribbons", &T::ribbons);
  }

 protected:
  // After every creation step, so that the collider and ribbons have made their own meshes.
  void onStart() override;
};

}  // namespace runner
