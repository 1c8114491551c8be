// Slip Away. Meshes on the CPU side: the procedural primitives (box, sphere, capsule, cylinder,
// cone, plane, quad, the face patch that sits on a head sphere) and ribbons extruded along a
// path for tracks and kerbs. Renderers share one mesh per primitive; the renderer uploads them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/registry.h"

namespace platform {

// Sizes follow the common engine conventions: Box 1 x 1 x 1; Sphere diameter 1; Capsule and
// Cylinder 2 high, diameter 1; Cone 1 high, base diameter 1, base at y = 0; Plane 10 x 10 on
// xz facing up; Quad 1 x 1 on xy facing -z (towards a camera that looks along +z at it); Face
// a patch of a sphere of diameter 1.02 facing +z, the node's forward, to wear on a head sphere
// of diameter 1 (uv (0, 0) bottom-left to (1, 1) top-right as seen from the front). All centred
// on the origin unless said otherwise.
enum class MeshShape { Box, Sphere, Capsule, Cylinder, Cone, Plane, Quad, Face };
}  // namespace platform
PLATFORM_ENUM_NAMES(platform::MeshShape, {platform::MeshShape::Box, "Box"},
                    {platform::MeshShape::Sphere, "Sphere"},
                    {platform::MeshShape::Capsule, "Capsule"},
                    {platform::MeshShape::Cylinder, "Cylinder"},
                    {platform::MeshShape::Cone, "Cone"}, {platform::MeshShape::Plane, "Plane"},
                    {platform::MeshShape::Quad, "Quad"}, {platform::MeshShape::Face, "Face"});
namespace platform {

struct MeshData {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec3> outlineNormals;  // smoothed over shared positions, for the outline hull
  std::vector<Vec2> uvs;
  std::vector<std::uint32_t> indices;  // triangles, clockwise seen from the front (left-handed)
  Bounds bounds;

  std::size_t vertexCount() const { return positions.size(); }
  std::size_t triangleCount() const { return indices.size() / 3; }
  // Fills outlineNormals and bounds from positions and normals.
  void finish();
};

// The shared mesh of a primitive (made once per process). Round shapes have coarser levels of
// detail, 1 and 2 (kCoarsestDetail), that the renderer draws where they are small on screen;
// the flat shapes have only 0, which any detail asked of them gives.
constexpr int kCoarsestDetail = 2;
std::shared_ptr<const MeshData> primitiveMesh(MeshShape shape, int detail = 0);
bool hasCoarseDetail(MeshShape shape);

// A ribbon along `path` (at least two points): `width` across, its centre line `offset` to the
// right of the path, lifted by `lift`; with `thickness` > 0 it gets side walls that deep. The
// path is smoothed (Catmull-Rom) and resampled every `step` units; uv.x runs 0..1 across,
// uv.y is the distance along the ribbon in units.
struct RibbonDesc {
  float width = 6;        // [Units: wu] [Limit: > 0]
  float offset = 0;       // [Units: wu] to the right of the path
  float lift = 0;         // [Units: wu] above the path
  float thickness = 0.3f; // [Units: wu] [Limit: >= 0] side walls, 0 for none
  float step = 0.5f;      // [Units: wu] [Limit: > 0] resampling distance
  bool closed = false;    // joins the end to the start
  bool smooth = true;     // false: straight segments between the points
};
MeshData buildRibbon(const std::vector<Vec3>& path, const RibbonDesc& desc);

}  // namespace platform
