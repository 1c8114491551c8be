// Slip Away. The ground of a track: a strip of a given width laid along the level's spline, given
// as triangles to a mesh collider (what the runner stands on) and as a path to the track ribbons
// that draw the road and kerbs; and the land all round it, drawn as one height grid (drawn only:
// nothing stands on it but scenery). Built once, before the first frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/render/components.h"
#include "platform/render/mesh.h"
#include "platform/scene/engine.h"
#include "platform/spline/spline.h"

namespace runner {

// The shape of the land round a track. Near the centre line it keeps the height of the track's
// cross section (so that scenery placed beside the track at that height stands on it) and lies
// `sinkDepth` under the road and kerbs (which therefore never sink into it nor fight it for
// depth). Where that height is not one height (towards the centre of a bend, where the cross
// sections meet, or between two stretches of track that pass close) and farther out, it eases
// into a smooth average of the track's height; the valley's sides rise, and hills all round, so
// that no camera on the track sees an edge of the world. Just past either end of the road, and
// beside the second half of its run-off, the land rises steeply and closes the valley, so that
// a camera looking down a long straight sees hills at its end within the far clip, not land
// running on flat beyond it. The grid is finer where the track's slope changes quickly (over a
// crest, into a dip), where a plane through a coarse cell's corners would cut into the road or
// sag away from it, and round the ends of the road.
struct TerrainShape {
  float margin = 220;        // [Units: wu] [Limit: > 0] land beyond the track's bounds on every side
  float cell = 2.5f;         // [Units: wu] [Limit: > 0] grid spacing near the track
  float growth = 1.3f;       // [Limit: >= 1] each cell this much larger than the last, away from it
  float exactWidth = 22;     // [Units: wu] from the centre line: the cross section's height
  float bendShare = 0.6f;    // [Limit: 0..1] and inside a bend, out to this share of its radius
  float blendWidth = 10;     // [Units: wu] [Limit: > 0] beyond exactWidth, into the smooth height
  float sinkWidth = 4.75f;   // [Units: wu] from the centre line: the road and kerbs, lowered under
                             // them and a cell beyond
  float sinkDepth = 0.08f;   // [Units: wu] [Limit: >= 0]
  float hillFrom = 40;       // [Units: wu] from the centre line, where the hills start
  float hillTo = 140;        // [Units: wu] [Limit: > hillFrom] where they are at their height
  float hillHeight = 30;     // [Units: wu] above the smooth height, give or take a third
  float valleySlope = 0.1f;  // [Limit: >= 0] rise of the land beyond the blend, as it goes out
  float endRise = 0.7f;      // [Limit: >= 0] slope of the land just past the ends of the track
  float endEase = 3;         // [Units: wu] [Limit: > 0] past the ends, over which it bends up into it
  float sagTolerance = 0.02f;  // [Units: wu] [Limit: > 0] how far the drawn land may stray from the
                               // track's height between grid lines where the track's slope changes
  float minCell = 0.5f;      // [Units: wu] [Limit: > 0] the finest grid spacing that that takes

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("margin", &T::margin)
        .add("cell", &T::cell)
        .add("growth", &T::growth)
        .add("exactWidth", &T::exactWidth)
        .add("bendShare", &T::bendShare)
        .add("blendWidth", &T::blendWidth)
        .add("sinkWidth", &T::sinkWidth)
        .add("sinkDepth", &T::sinkDepth)
        .add("hillFrom", &T::hillFrom)
        .add("hillTo", &T::hillTo)
        .add("hillHeight", &T::hillHeight)
        .add("valleySlope", &T::valleySlope)
        .add("endRise", &T::endRise)
        .add("endEase", &T::endEase)
        .add("sagTolerance", &T::sagTolerance)
        .add("minCell", &T::minCell);
  }
};

// A height grid in world space: heights at every crossing of the lines x = xs[i] and z = zs[j],
// each cell cut into two triangles along its (x0, z0)-(x1, z1) diagonal.
struct TerrainGrid {
  std::vector<float> xs, zs;   // increasing
  std::vector<float> heights;  // xs.size() * zs.size(), x fastest

  bool empty() const { return xs.size() < 2 || zs.size() < 2; }
  float height(std::size_t i, std::size_t j) const { return heights[j * xs.size() + i]; }
  // The height of the drawn surface at (x, z), clamped to the grid.
  float heightAt(float x, float z) const;
  // The drawn mesh: upward faces (clockwise from above), normals from the heights.
  platform::MeshData mesh() const;
};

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
  platform::Ref<platform::MeshRenderer> terrain;  // may be empty; draws the land round the track
  TerrainShape terrainShape;

  // The centre line of the ground in world space, run-offs included, a point every `spacing`
  // units (the run-offs too, so that a ribbon smoothed through the path does not overshoot
  // where they join the curve).
  std::vector<platform::Vec3> Path(float spacing) const;
  std::vector<platform::Vec3> Path() const { return Path(step); }
  // A strip of triangles in world space along the path, cut into cells across its width.
  void Strip(std::vector<platform::Vec3>& vertices, std::vector<std::uint32_t>& indices) const;
  // The land round the path (a point every unit), run-offs included.
  TerrainGrid Terrain() const;
  // Its mesh in the frame of `under` (the node that draws it); the last two built are kept
  // for the process, by a hash of the path, the shape and that frame.
  std::shared_ptr<const platform::MeshData> landMesh(const platform::SceneNode& under) const;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("spline", &T::spline)
        .add("width", &T::width)
        .add("offset", &T::offset)
        .add("extendEnds", &T::extendEnds)
        .add("step", &T::step)
        .add("cell", &T::cell)
        .add("collider", &T::collider)
        .add("ribbons", &T::ribbons)
        .add("terrain", &T::terrain)
        .add("terrainShape", &T::terrainShape);
  }

 protected:
  // After every creation step, so that the collider and ribbons have made their own meshes.
  void onStart() override;
};

}  // namespace runner
