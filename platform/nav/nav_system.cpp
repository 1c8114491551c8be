// Slip Away. Navigation on Recast, Detour and DetourCrowd: every library call of the module
// lives in this file. The bake, the process-wide cache of baked meshes (and the meshes kept on
// disk, kept_bakes.h), queries, and the crowd.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <unordered_map>

#include "platform/core/hash.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/nav/kept_bakes.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_node.h"

// The libraries' assertion hooks. Their headers declare them only in builds without NDEBUG,
// but the installed libraries always have them.
using NavAssertHandler = void(const char* expression, const char* file, int line);
void rcAssertFailSetCustom(NavAssertHandler* handler);
void dtAssertFailSetCustom(NavAssertHandler* handler);

namespace platform {
namespace {

// Size of the query's node pool, and also the length of the polygon buffer in findPath().
constexpr int kMaxQueryNodes = 4096;
constexpr int kInitialCrowd = 64;
constexpr int kMaxCachedMeshes = 16;
// Ties the bake to the searches: bakeTile() sets this bit on walkable polygons and the query
// filter asks for it, so a polygon with flags 0 is passed over by searches with that filter.
constexpr unsigned short kWalkFlag = 1;
// Limit for one straightened path. The stack arrays that receive the corners hold three floats
// each, 768 in all.
constexpr int kMaxCorners = 256;

// Logs and returns, so a failed check in the libraries does not end the program; the library code
// goes on after it.
void assertFailed(const char* expression, const char* file, int line) {
  Log::error(std::string("navigation library check failed: ") + expression + " at " + file + ":" +
             std::to_string(line));
}

// Recast's messages go to our log; its timers are off.
class BuildContext : public rcContext {
 public:
  BuildContext() : rcContext(false) {}

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int) override {
    if (category == RC_LOG_ERROR) Log::warning(std::string("navigation bake: ") + msg);
  }
};

// FNV-1a, 64 bits.
struct Hasher {
  std::uint64_t h = 1469598103934665603ull;  // kept as the keys were made
  void bytes(const void* data, std::size_t n) {
    h = fnv1aBytes(data, n, h);
  }
  template <class T>
  void value(const T& v) { bytes(&v, sizeof v); }
};

using MeshData = std::vector<unsigned char>;

// Baked meshes by input hash, for the life of the process.
struct BakeCache {
  std::unordered_map<std::uint64_t, std::shared_ptr<const MeshData>> meshes;
  std::deque<std::uint64_t> order;
  int bakes = 0;
  // A key already present keeps its old mesh and its place in the queue. The mesh put in first
  // leaves first, whether or not it was used since: the 17th key drops the 1st. Dropping it here
  // does not free a mesh that a system still holds through its shared pointer.
  void put(std::uint64_t key, std::shared_ptr<const MeshData> data) {
    if (meshes.emplace(key, std::move(data)).second) order.push_back(key);
    while (static_cast<int>(order.size()) > kMaxCachedMeshes) {
      meshes.erase(order.front());
      order.pop_front();
    }
  }
};
BakeCache& cache() {
  static BakeCache c;
  return c;
}
// Where bakes are kept between runs (empty: nowhere), and the stamp of the program keeping them.
std::filesystem::path& keptFolder() {
  static std::filesystem::path folder;
  return folder;
}
std::uint64_t& keptProgram() {
  static std::uint64_t stamp = 0;
  return stamp;
}
// Raise it when the bake's settings in bakeTiles or the blob's layout change.
constexpr std::uint32_t kBakeRecipe = 1;

std::uint64_t hashData(const MeshData& d) {
  Hasher h;
  h.bytes(d.data(), d.size());
  return h.h;
}

bool succeeded(dtStatus s) { return dtStatusSucceed(s); }

// ---- The tiled bake -------------------------------------------------------------------------

// A baked mesh as this module stores it (in the cache, and for meshData()): the tiled mesh's
// parameters, then each tile's Detour data with its size. Tiles are baked one at a time, so the
// bake's working memory (voxels, regions, contours) is that of one tile, however large the level.
struct BlobHeader {
  std::uint32_t magic = 0x4d4e4153;  // "SANM"
  std::uint32_t version = 1;
  dtNavMeshParams params{};
  std::int32_t tiles = 0;
};

// The cells of one tile and its border (of voxels that the tile reads but does not keep), the
// triangles that touch it, and what Recast builds from them; everything goes as the tile is done.
MeshData bakeTile(const NavSettings& settings, const rcConfig& base, int tx, int tz,
                  const std::vector<float>& verts, const std::vector<int>& tris,
                  const std::vector<unsigned char>& marked, const std::vector<float>& triBounds,
                  std::vector<int>& tileTris, std::vector<unsigned char>& tileAreas) {
  BuildContext ctx;
  rcConfig cfg = base;
  // Places the tile on the grid, then widens it by the border on all four sides; height keeps the
  // range of the whole input. With 64 cells of 0.25, a border of 6 cells and a grid starting at x
  // = 0, tile 2 covers 32..48, reads 30.5..49.5 and is 76 cells wide.
  const float tileSize = static_cast<float>(cfg.tileSize) * cfg.cs;
  cfg.bmin[0] = base.bmin[0] + static_cast<float>(tx) * tileSize;
  cfg.bmin[2] = base.bmin[2] + static_cast<float>(tz) * tileSize;
  cfg.bmax[0] = cfg.bmin[0] + tileSize;
  cfg.bmax[2] = cfg.bmin[2] + tileSize;
  const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
  cfg.bmin[0] -= border;
  cfg.bmin[2] -= border;
  cfg.bmax[0] += border;
  cfg.bmax[2] += border;
  cfg.width = cfg.height = cfg.tileSize + 2 * cfg.borderSize;

  // The two lists belong to the caller and are only emptied here, so their memory is used again
  // for the next tile.
  tileTris.clear();
  tileAreas.clear();
  const std::size_t nt = marked.size();
  for (std::size_t t = 0; t < nt; ++t) {
    const float* b = &triBounds[t * 4];  // min x, min z, max x, max z
    // The test uses the widened box, so a triangle that lies only in the border still counts.
    // Neighbouring tiles then see the same surroundings, and their edges can meet.
    if (b[0] > cfg.bmax[0] || b[2] < cfg.bmin[0] || b[1] > cfg.bmax[2] || b[3] < cfg.bmin[2]) continue;
    tileTris.insert(tileTris.end(), &tris[t * 3], &tris[t * 3] + 3);
    tileAreas.push_back(marked[t]);
  }
  // An empty result means no tile at this place, and bakeTiles() leaves it out of the blob.
  if (tileAreas.empty()) return {};

  MeshData out;
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* contours = rcAllocContourSet();
  rcPolyMesh* pmesh = rcAllocPolyMesh();
  rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
  // Each stage runs only if those before it succeeded, by way of ok, while the frees between them
  // run in either case. That keeps a failed tile from leaking its Recast objects.
  bool ok = rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs,
                                cfg.ch) &&
            rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3),
                                 tileTris.data(), tileAreas.data(),
                                 static_cast<int>(tileAreas.size()), *solid, cfg.walkableClimb);
  if (ok) {
    // The filters work on the marks left by the rasteriser, in this order: low obstacles within
    // the climb height first become walkable, then spans at a drop and spans without enough
    // headroom lose their mark.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
  }
  // The voxels are done with once compacted: the largest part of a tile's memory goes before
  // the later stages take theirs.
  rcFreeHeightField(solid);
  // Erosion takes the agent's radius off the edges, so the finished mesh says where an agent's
  // centre may be. It comes before the distance field, which the region step needs, and the
  // contours follow the regions.
  ok = ok && rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) &&
       rcBuildDistanceField(&ctx, *chf) &&
       rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea) &&
       rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours);
  ok = ok && rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *pmesh);
  rcFreeContourSet(contours);
  // The detail mesh samples heights from the compact field, which is why that field is freed only
  // after this step.
  ok = ok && rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                   cfg.detailSampleMaxError, *dmesh);
  rcFreeCompactHeightfield(chf);
  if (ok && pmesh->npolys > 0) {
    // Polygons leave Recast without usable flags. Those of any other area get 0, which the query
    // filter does not accept.
    for (int i = 0; i < pmesh->npolys; ++i)
      pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the fields of the same name in cfg, which count
    // cells.
    params.walkableHeight = settings.agentHeight;
    params.walkableRadius = settings.agentRadius;
    params.walkableClimb = settings.stepHeight;
    // The tile's place in Detour's grid, whose second axis is our z. Together with the origin and
    // tile size in the blob header it must describe the same grid as the box computed above, or
    // lookups by position would go to the wrong tile.
    params.tileX = tx;
    params.tileY = tz;
    params.tileLayer = 0;
    // The tile's own box (its border left out), no wider than the input.
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    // The last tile of a row usually reaches past the input, since the tile count is rounded up.
    params.bmax[0] = std::min(params.bmax[0], base.bmax[0]);
    params.bmax[2] = std::min(params.bmax[2], base.bmax[2]);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (dtCreateNavMeshData(&params, &data, &size)) {
      // The bytes move into our own vector, so Detour's buffer can go back to its allocator
      // straight away.
      out.assign(data, data + size);
      dtFree(data);
    } else {
      Log::warning("navigation bake: tile " + std::to_string(tx) + ", " + std::to_string(tz) +
                   " could not be made (" + std::to_string(pmesh->nverts) + " vertices)");
    }
  }
  rcFreePolyMesh(pmesh);
  rcFreePolyMeshDetail(dmesh);
  return out;
}

// The smallest power of two not below v: 5 gives 8, 8 stays 8, and 0 gives 1.
unsigned nextPow2(unsigned v) {
  unsigned p = 1;
  while (p < v) p <<= 1;
  return p;
}
// The number of bits needed to count v values: 8 gives 3, 1 gives 0. For a power of two this is
// its exact logarithm.
int log2Of(unsigned v) {
  int r = 0;
  while ((1u << r) < v) ++r;
  return r;
}

// The triangles (areas: RC_WALKABLE_AREA or RC_NULL_AREA as their colliders ask) baked tile by
// tile into one blob; null when nothing walkable came of them.
std::shared_ptr<const MeshData> bakeTiles(const NavSettings& settings,
                                          const std::vector<Vec3>& vertices,
                                          const std::vector<std::uint32_t>& indices,
                                          const std::vector<unsigned char>& areas) {
  BuildContext ctx;
  const int nv = static_cast<int>(vertices.size());
  const int nt = static_cast<int>(indices.size() / 3);
  std::vector<float> verts(static_cast<std::size_t>(nv) * 3);
  for (int i = 0; i < nv; ++i) {
    verts[i * 3] = vertices[i].x;
    verts[i * 3 + 1] = vertices[i].y;
    verts[i * 3 + 2] = vertices[i].z;
  }
  std::vector<int> tris(indices.begin(), indices.end());
  // Walkable areas are those facing up gently enough; the rest stay as they were set.
  std::vector<unsigned char> marked(areas.size(), RC_NULL_AREA);
  rcMarkWalkableTriangles(&ctx, settings.maxSlope, verts.data(), nv, tris.data(), nt,
                          marked.data());
  // Blocking triangles lose a mark they may have gained from their slope. They still go to the
  // rasteriser, so they stand in the way as obstacles and are not simply left out.
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (areas[i] == RC_NULL_AREA) marked[i] = RC_NULL_AREA;
  // Each triangle's extent in plan, to hand each tile only the triangles that reach it.
  std::vector<float> triBounds(static_cast<std::size_t>(nt) * 4);
  for (int t = 0; t < nt; ++t) {
    float* b = &triBounds[static_cast<std::size_t>(t) * 4];
    // Starts inside out, so the first corner sets all four sides.
    b[0] = b[1] = std::numeric_limits<float>::max();
    b[2] = b[3] = std::numeric_limits<float>::lowest();
    for (int k = 0; k < 3; ++k) {
      const float* v = &verts[static_cast<std::size_t>(tris[t * 3 + k]) * 3];
      b[0] = std::min(b[0], v[0]);
      b[1] = std::min(b[1], v[2]);
      b[2] = std::max(b[2], v[0]);
      b[3] = std::max(b[3], v[2]);
    }
  }

  rcConfig cfg{};
  cfg.cs = settings.cellSize;
  cfg.ch = settings.cellHeight;
  cfg.walkableSlopeAngle = settings.maxSlope;
  // Lengths become whole cells, rounded to the cautious side: headroom and radius up, climb down.
  // With cellHeight 0.5, a height of 1.8 is 3.6 cells and becomes 4, and a step of 0.8 is 1.6
  // cells and becomes 1. With cellSize 0.25, a radius of 0.6 is 2.4 cells and becomes 3.
  cfg.walkableHeight = static_cast<int>(std::ceil(settings.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(settings.stepHeight / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(settings.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  // Never fewer than 16 cells, however small the setting: tileSize 2 with cellSize 0.25 would be 8
  // cells and becomes 16.
  cfg.tileSize = std::max(16, static_cast<int>(std::ceil(settings.tileSize / cfg.cs)));
  cfg.borderSize = cfg.walkableRadius + 3;  // what the erosion and the regions look past the edge
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  int gridWidth = 0, gridHeight = 0;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &gridWidth, &gridHeight);
  // Rounds up, so a partly filled last tile is baked too: 130 cells in tiles of 64 give (130 + 63)
  // / 64 = 3.
  const int tilesX = (gridWidth + cfg.tileSize - 1) / cfg.tileSize;
  const int tilesZ = (gridHeight + cfg.tileSize - 1) / cfg.tileSize;

  std::vector<MeshData> tiles;
  std::vector<int> tileTris;
  std::vector<unsigned char> tileAreas;
  int maxPolys = 1;
  for (int tz = 0; tz < tilesZ; ++tz)
    for (int tx = 0; tx < tilesX; ++tx) {
      MeshData tile = bakeTile(settings, cfg, tx, tz, verts, tris, marked, triBounds, tileTris,
                               tileAreas);
      if (tile.empty()) continue;
      // A tile's data begins with its Detour header. The largest polygon count decides how many
      // bits a polygon index needs.
      maxPolys = std::max(maxPolys, reinterpret_cast<const dtMeshHeader*>(tile.data())->polyCount);
      tiles.push_back(std::move(tile));
    }
  if (tiles.empty()) return nullptr;
  // A polygon reference packs the tile index, the polygon index and a salt into 32 bits. With 200
  // tiles and at most 300 polygons each, the counts round up to 256 and 512, which takes 8 + 9 =
  // 17 bits and fits.
  const int tileBits = log2Of(nextPow2(static_cast<unsigned>(tiles.size())));
  const int polyBits = log2Of(nextPow2(static_cast<unsigned>(maxPolys)));
  if (tileBits + polyBits > 22) {  // Detour keeps at least ten bits of its 32 for the salt
    Log::warning("navigation bake: " + std::to_string(tiles.size()) + " tiles of up to " +
                 std::to_string(maxPolys) + " polygons do not fit a polygon reference");
    return nullptr;
  }
  BlobHeader header;
  // The grid starts at the corner of the whole input, the same corner from which bakeTile() counts
  // its tiles.
  rcVcopy(header.params.orig, cfg.bmin);
  header.params.tileWidth = header.params.tileHeight = static_cast<float>(cfg.tileSize) * cfg.cs;
  header.params.maxTiles = 1 << tileBits;
  header.params.maxPolys = 1 << polyBits;
  header.tiles = static_cast<std::int32_t>(tiles.size());
  auto blob = std::make_shared<MeshData>();
  auto put = [&](const void* p, std::size_t n) {
    blob->insert(blob->end(), static_cast<const unsigned char*>(p),
                 static_cast<const unsigned char*>(p) + n);
  };
  put(&header, sizeof header);
  // A size before each tile lets load() step through the blob, which has no table of offsets.
  for (const MeshData& tile : tiles) {
    const auto size = static_cast<std::int32_t>(tile.size());
    put(&size, sizeof size);
    put(tile.data(), tile.size());
  }
  return blob;
}

}  // namespace

namespace nav_blob {

// Whether one tile's Detour data holds together: the sizes its header names fill the data
// exactly, and every index in it stays inside what it indexes. Detour trusts tile data; a mesh
// read back from disk is looked over with this before Detour sees it.
bool tileIsSound(const unsigned char* data, std::size_t size) {
  if (size < sizeof(dtMeshHeader)) return false;
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
  constexpr int kMaxCount = 1 << 20;
  for (int n : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                h.detailTriCount, h.bvNodeCount, h.offMeshConCount})
    if (n < 0 || n > kMaxCount) return false;
  if (h.offMeshConCount != 0 || h.detailMeshCount != h.polyCount || h.layer != 0) return false;
  for (float f : {h.bmin[0], h.bmin[1], h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2],
                  h.bvQuantFactor, h.walkableHeight, h.walkableRadius, h.walkableClimb})
    if (!std::isfinite(f)) return false;
  auto align = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
  const std::size_t offVerts = align(sizeof(dtMeshHeader));
  const std::size_t offPolys = offVerts + align(sizeof(float) * 3 * static_cast<std::size_t>(h.vertCount));
  const std::size_t offLinks = offPolys + align(sizeof(dtPoly) * static_cast<std::size_t>(h.polyCount));
  const std::size_t offDetail = offLinks + align(sizeof(dtLink) * static_cast<std::size_t>(h.maxLinkCount));
  const std::size_t offDetailVerts =
      offDetail + align(sizeof(dtPolyDetail) * static_cast<std::size_t>(h.detailMeshCount));
  const std::size_t offDetailTris =
      offDetailVerts + align(sizeof(float) * 3 * static_cast<std::size_t>(h.detailVertCount));
  const std::size_t offBv = offDetailTris + align(4 * static_cast<std::size_t>(h.detailTriCount));
  const std::size_t end = offBv + align(sizeof(dtBVNode) * static_cast<std::size_t>(h.bvNodeCount));
  if (end != size) return false;

  for (int i = 0; i < h.vertCount * 3; ++i) {
    float v;
    std::memcpy(&v, data + offVerts + static_cast<std::size_t>(i) * sizeof v, sizeof v);
    if (!std::isfinite(v)) return false;
  }
  for (int i = 0; i < h.polyCount; ++i) {
    dtPoly p;
    std::memcpy(&p, data + offPolys + static_cast<std::size_t>(i) * sizeof p, sizeof p);
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON) return false;
    if (p.getType() != DT_POLYTYPE_GROUND) return false;
    for (int k = 0; k < p.vertCount; ++k) {
      if (p.verts[k] >= h.vertCount) return false;
      const unsigned short nei = p.neis[k];
      if (!(nei & DT_EXT_LINK) && nei > h.polyCount) return false;
    }
    dtPolyDetail d;
    std::memcpy(&d, data + offDetail + static_cast<std::size_t>(i) * sizeof d, sizeof d);
    if (static_cast<std::size_t>(d.vertBase) + d.vertCount > static_cast<std::size_t>(h.detailVertCount) ||
        static_cast<std::size_t>(d.triBase) + d.triCount > static_cast<std::size_t>(h.detailTriCount))
      return false;
    for (int t = 0; t < d.triCount; ++t) {
      const unsigned char* tri = data + offDetailTris + (static_cast<std::size_t>(d.triBase) + t) * 4;
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= p.vertCount + d.vertCount) return false;
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode n;
    std::memcpy(&n, data + offBv + static_cast<std::size_t>(i) * sizeof n, sizeof n);
    // A leaf names its polygon; an inner node how far its subtree reaches.
    if (n.i >= 0 ? n.i >= h.polyCount : -n.i > h.bvNodeCount - i) return false;
  }
  return true;
}

// Whether a whole blob of bakeTiles() holds together (see tileIsSound).
bool isSound(const std::vector<unsigned char>& blob) {
  BlobHeader header;
  if (blob.size() < sizeof header) return false;
  std::memcpy(&header, blob.data(), sizeof header);
  if (header.magic != BlobHeader{}.magic || header.version != BlobHeader{}.version) return false;
  const dtNavMeshParams& p = header.params;
  if (header.tiles <= 0 || p.maxTiles <= 0 || p.maxTiles > (1 << 22) || header.tiles > p.maxTiles ||
      p.maxPolys <= 0 || p.maxPolys > (1 << 22) || !(p.tileWidth > 0) || !(p.tileHeight > 0) ||
      !std::isfinite(p.orig[0]) || !std::isfinite(p.orig[1]) || !std::isfinite(p.orig[2]))
    return false;
  std::size_t at = sizeof header;
  for (std::int32_t i = 0; i < header.tiles; ++i) {
    std::int32_t size = 0;
    if (blob.size() - at < sizeof size) return false;
    std::memcpy(&size, blob.data() + at, sizeof size);
    at += sizeof size;
    if (size <= 0 || blob.size() - at < static_cast<std::size_t>(size)) return false;
    if (!tileIsSound(blob.data() + at, static_cast<std::size_t>(size))) return false;
    if (reinterpret_cast<const dtMeshHeader*>(blob.data() + at)->polyCount > p.maxPolys) return false;
    at += static_cast<std::size_t>(size);
  }
  return at == blob.size();
}

// A mesh from a blob of bakeTiles(); null when the blob is damaged.
dtNavMesh* load(const std::vector<unsigned char>& blob) {
  // Read by memcpy rather than through a cast pointer, as bytes inside the blob need not be
  // aligned for the type.
  BlobHeader header;
  if (blob.size() < sizeof header) return nullptr;
  std::memcpy(&header, blob.data(), sizeof header);
  if (header.magic != BlobHeader{}.magic || header.version != BlobHeader{}.version) return nullptr;
  dtNavMesh* mesh = dtAllocNavMesh();
  // From here on ok carries the outcome, and the single exit below frees the mesh along with the
  // tiles it has already taken.
  bool ok = mesh && succeeded(mesh->init(&header.params));
  std::size_t at = sizeof header;
  for (std::int32_t i = 0; ok && i < header.tiles; ++i) {
    std::int32_t size = 0;
    // at never passes the end of the blob, so this unsigned subtraction cannot wrap. The same
    // holds for the check of the tile size below.
    if (blob.size() - at < sizeof size) {
      ok = false;
      break;
    }
    std::memcpy(&size, blob.data() + at, sizeof size);
    at += sizeof size;
    if (size <= 0 || blob.size() - at < static_cast<std::size_t>(size)) {
      ok = false;
      break;
    }
    // Each tile gets its own copy from Detour's allocator, because the mesh writes links into its
    // tiles and frees them itself. The blob stays unchanged and can serve another load.
    auto* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    std::memcpy(copy, blob.data() + at, static_cast<std::size_t>(size));
    at += static_cast<std::size_t>(size);
    // With DT_TILE_FREE_DATA the mesh owns the copy once it has accepted it. When it refuses,
    // ownership stays here and the copy is freed by hand.
    if (!succeeded(mesh->addTile(copy, size, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(copy);
      ok = false;
    }
  }
  if (!ok) {
    dtFreeNavMesh(mesh);
    return nullptr;
  }
  return mesh;
}

}  // namespace nav_blob

struct NavigationSystem::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  int crowdCapacity = 0;
  dtQueryFilter filter;
  std::uint64_t inputHash = 0;
  std::uint64_t dataHash = 0;
  std::shared_ptr<const MeshData> data;  // the mesh as baked (bakeTiles)
  bool baked = false;  // a bake was attempted for the current input
  // Half the size of the search box around the ends of a path and around destinations. The
  // constructor widens it to suit the agents.
  float extents[3] = {2, 4, 2};

  ~Impl() { release(); }
  // The crowd and the query point into the mesh, so the mesh goes last. The pointers are cleared
  // because bake() calls this on a living object, and placeAgent() takes a null crowd as the sign
  // to make a new one.
  void release() {
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    crowd = nullptr;
    query = nullptr;
    mesh = nullptr;
    crowdCapacity = 0;
  }

  bool slideTarget(int agent, dtPolyRef ref, const float* target, float within);

  // The polygon nearest to `p` within `half` extents; 0 with success means none.
  dtPolyRef nearest(const float* p, const float* half, float* out) const {
    // Without a mesh there is no query, and the answer is the same as for a miss. Callers test
    // only the reference, and use out only when it is not 0.
    if (!query) return 0;
    dtPolyRef ref = 0;
    if (!succeeded(query->findNearestPoly(p, half, &filter, &ref, out))) return 0;
    return ref;
  }
};

// ---- Settings -------------------------------------------------------------------------------

NavigationSystem::NavigationSystem(Engine& engine)
    : engine_(engine), impl_(std::make_unique<Impl>()) {
  // The handlers are set for the whole process, not for this system alone.
  rcAssertFailSetCustom(assertFailed);
  dtAssertFailSetCustom(assertFailed);
  impl_->filter.setIncludeFlags(kWalkFlag);
  impl_->filter.setExcludeFlags(0);
  const Json& s = engine.projectSettings();
  // A project without the section gets an empty object, so the defaults stay and nothing is
  // logged.
  readSettings(s.contains("navigation") ? s["navigation"] : Json::object());
  // Comes after readSettings(), as the box depends on the agent: radius 0.6 gives 2.4 to each
  // side, while 0.5 or less gives 2.
  impl_->extents[0] = impl_->extents[2] = std::max(2.0f, settings_.agentRadius * 4);
  impl_->extents[1] = std::max(4.0f, settings_.agentHeight * 2);
}

NavigationSystem::~NavigationSystem() {
  // The agents may outlive the system, and their slots lie in the crowd that is about to be freed.
  for (NavAgent* a : agents_) a->crowdIndex_ = -1;
}

void NavigationSystem::readSettings(const Json& s) {
  auto warn = [](const std::string& what) { Log::warning("project.json: navigation: " + what); };
  if (!s.is_object()) return warn("expected an object");
  auto number = [&](const char* key, float& target, float lo, float hi) {
    if (!s.contains(key)) return;
    const Json& v = s[key];
    if (v.is_number() && v.get<float>() >= lo && v.get<float>() <= hi) target = v.get<float>();
    else warn(std::string("\"") + key + "\" must be a number in " + std::to_string(lo) + ".." +
              std::to_string(hi) + ", got " + v.dump());
  };
  constexpr float kBig = 1000.0f;
  number("agentRadius", settings_.agentRadius, 0.01f, kBig);
  number("agentHeight", settings_.agentHeight, 0.01f, kBig);
  number("stepHeight", settings_.stepHeight, 0.0f, kBig);
  number("maxSlope", settings_.maxSlope, 0.0f, 90.0f);
  number("cellSize", settings_.cellSize, 0.01f, 10.0f);
  number("cellHeight", settings_.cellHeight, 0.01f, 10.0f);
  number("maxAgentRadius", settings_.maxAgentRadius, 0.01f, kBig);
  number("tileSize", settings_.tileSize, 0.1f, kBig);
  number("replanDistance", settings_.replanDistance, 0.0f, kBig);
  if (s.contains("layers")) {
    const Json& l = s["layers"];
    LayerSet set;
    bool ok = l.is_array();
    for (const Json& e : ok ? l : Json::array()) {
      int layer = -1;
      if (e.is_number_integer()) layer = e.get<int>();
      else if (e.is_string()) layer = engine_.layerIndex(e.get<std::string>());
      if (layer < 0 || layer > 31) ok = false;
      else set = set | LayerSet::of(layer);
    }
    if (ok) settings_.layers = set;
    else warn("\"layers\" must be a list of layer names or numbers, got " + l.dump());
  }
}

// ---- The bake -------------------------------------------------------------------------------

void NavigationSystem::sceneLoaded(Scene&) { dirty_ = true; }
void NavigationSystem::sceneUnloading(Scene&) { dirty_ = true; }
void NavigationSystem::rebake() {
  dirty_ = true;
  impl_->inputHash = 0;
}
void NavigationSystem::keepBakesIn(std::filesystem::path folder, std::uint64_t program) {
  keptFolder() = std::move(folder);
  keptProgram() = program;
}
int NavigationSystem::bakeCount() { return cache().bakes; }
void NavigationSystem::clearCache() {
  cache().meshes.clear();
  cache().order.clear();
}
bool NavigationSystem::hasMesh() const { return impl_->mesh != nullptr; }

// Called first by everything that needs an up-to-date mesh. A bake that yields nothing is not
// tried again on each call, only after the next scene change or rebake().
void NavigationSystem::ensureBaked() {
  if (!dirty_) return;
  dirty_ = false;
  bake();
}

void NavigationSystem::bake() {
  Impl& w = *impl_;
  // The input: triangles of the walkable and blocking static colliders.
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<unsigned char> areas;
  if (PhysicsWorld* physics = engine_.findSystem<PhysicsWorld>()) {
    for (Collider* c : physics->colliders()) {
      if (!c->isActiveAndEnabled() || c->isTrigger() || c->navArea() == NavArea::Ignore) continue;
      if (c->attachedBody() || !settings_.layers.contains(c->node().layer())) continue;
      const std::size_t before = indices.size();
      c->appendTriangles(vertices, indices);
      const unsigned char area = c->navArea() == NavArea::Walkable ? RC_WALKABLE_AREA : RC_NULL_AREA;
      areas.insert(areas.end(), (indices.size() - before) / 3, area);
    }
  }
  Hasher h;
  h.bytes(vertices.data(), vertices.size() * sizeof(Vec3));
  h.bytes(indices.data(), indices.size() * sizeof(std::uint32_t));
  h.bytes(areas.data(), areas.size());
  h.value(settings_.agentRadius);
  h.value(settings_.agentHeight);
  h.value(settings_.stepHeight);
  h.value(settings_.maxSlope);
  h.value(settings_.cellSize);
  h.value(settings_.cellHeight);
  h.value(settings_.tileSize);
  if (w.baked && h.h == w.inputHash) return;  // the same scenes as before
  w.baked = true;
  w.inputHash = h.h;

  std::shared_ptr<const MeshData> data;
  if (auto it = cache().meshes.find(h.h); it != cache().meshes.end()) {
    data = it->second;
  } else if (!indices.empty()) {
    const kept_bakes::Key key{h.h, kBakeRecipe, keptProgram()};
    if (!keptFolder().empty()) {
      if (auto kept = kept_bakes::read(keptFolder(), key)) {
        if (nav_blob::isSound(*kept)) data = std::make_shared<const MeshData>(std::move(*kept));
        else Log::warning("navigation: the kept mesh for this level does not hold together; it is baked again");
      }
    }
    if (!data) {
      ++cache().bakes;
      data = bakeTiles(settings_, vertices, indices, areas);
      if (data && !keptFolder().empty()) kept_bakes::write(keptFolder(), key, *data);
    }
    if (data) cache().put(h.h, data);
  }

  // Swap the mesh in. Agents are placed again on the new one.
  for (NavAgent* a : agents_) a->crowdIndex_ = -1;
  w.release();
  w.dataHash = 0;
  w.data.reset();
  if (!data) return;
  w.mesh = nav_blob::load(*data);
  if (!w.mesh) {
    Log::error("navigation: the baked mesh could not be loaded");
    w.release();
    return;
  }
  w.query = dtAllocNavMeshQuery();
  w.query->init(w.mesh, kMaxQueryNodes);
  w.data = data;
  w.dataHash = hashData(*data);
}

std::vector<unsigned char> NavigationSystem::meshData() const {
  if (!impl_->mesh || !impl_->data) return {};
  return *impl_->data;
}

NavMeshInfo NavigationSystem::info() const {
  NavMeshInfo out;
  out.inputHash = impl_->inputHash;
  out.dataHash = impl_->dataHash;
  if (!impl_->mesh) return out;
  const dtNavMesh& m = *impl_->mesh;
  bool first = true;
  for (int i = 0; i < m.getMaxTiles(); ++i) {
    const dtMeshTile* t = m.getTile(i);
    // Detour has a slot for each possible tile, and the count is a power of two, so some slots may
    // be empty: 5 tiles have 8 slots.
    if (!t || !t->header) continue;
    out.polygons += t->header->polyCount;
    out.vertices += t->header->vertCount;
    const Bounds b =
        Bounds::fromMinMax(Vec3(t->header->bmin[0], t->header->bmin[1], t->header->bmin[2]),
                           Vec3(t->header->bmax[0], t->header->bmax[1], t->header->bmax[2]));
    // The first tile replaces the default box. Otherwise the origin would be taken into the bounds
    // even when the level lies far from it.
    if (first) out.bounds = b;
    out.bounds.encapsulate(b.min());
    out.bounds.encapsulate(b.max());
    first = false;
  }
  return out;
}

// ---- Queries --------------------------------------------------------------------------------

bool NavigationSystem::samplePosition(const Vec3& point, float maxDistance, Vec3& onMesh) {
  ensureBaked();
  const float half[3] = {maxDistance, maxDistance, maxDistance};
  float out[3];
  if (!impl_->nearest(&point.x, half, out)) return false;
  const Vec3 p(out[0], out[1], out[2]);
  // The search works with a box, whose corners lie farther away than maxDistance. With a limit of
  // 2, a point 1.5 off in x and 1.5 in z is inside the box but about 2.12 away, and is refused.
  // onMesh is written only on success.
  if (glm::length(p - point) > maxDistance) return false;
  onMesh = p;
  return true;
}

// Works in two stages: first a chain of neighbouring polygons from start to end, then the corners
// of the shortest line through that chain. Both ends are moved onto the mesh first, so the path
// may begin and end a little away from the given points.
NavPath NavigationSystem::findPath(const Vec3& from, const Vec3& to) {
  ensureBaked();
  NavPath path;
  Impl& w = *impl_;
  float start[3], end[3];
  const dtPolyRef a = w.nearest(&from.x, w.extents, start);
  const dtPolyRef b = w.nearest(&to.x, w.extents, end);
  if (!a || !b) return path;  // "success, but nothing here" is a miss
  // Kept for each thread, so a call does not have to allocate a buffer of 4096 references.
  static thread_local std::vector<dtPolyRef> polys(kMaxQueryNodes);
  int count = 0;
  const dtStatus s = w.query->findPath(a, b, start, end, &w.filter, polys.data(), &count,
                                       static_cast<int>(polys.size()));
  if (!succeeded(s) || count == 0) return path;
  float endOnPath[3];
  dtVcopy(endOnPath, end);
  // When the goal cannot be reached, Detour still succeeds and returns the chain that comes
  // nearest to it. The last polygon then is not the goal's own.
  const bool partial = dtStatusDetail(s, DT_PARTIAL_RESULT) || polys[count - 1] != b;
  // The goal lies outside the last polygon here, so the line ends at that polygon's closest point
  // to it.
  if (partial) w.query->closestPointOnPoly(polys[count - 1], end, endOnPath, nullptr);
  float corners[kMaxCorners * 3];
  int n = 0;
  w.query->findStraightPath(start, endOnPath, polys.data(), count, corners, nullptr, nullptr, &n,
                            kMaxCorners);
  for (int i = 0; i < n; ++i) {
    path.corners.emplace_back(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
    // The first corner is the start, so n corners give n - 1 stretches.
    if (i > 0) path.length += glm::length(path.corners[i] - path.corners[i - 1]);
  }
  path.status = partial ? PathStatus::Partial : PathStatus::Complete;
  return path;
}

// ---- The crowd ------------------------------------------------------------------------------

namespace {

dtCrowdAgentParams paramsOf(NavAgent& a, const NavAgentDesc& d) {
  dtCrowdAgentParams p{};
  p.radius = d.radius;
  p.height = d.height;
  p.maxAcceleration = d.acceleration;
  p.maxSpeed = d.speed;
  // The ranges grow with the agent: radius 0.5 looks for neighbours within 6 units and shortens
  // its path over 15.
  p.collisionQueryRange = d.radius * 12;
  p.pathOptimizationRange = d.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (d.avoidance != AvoidanceQuality::None) {
    p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // Without avoidance the flag stays off. Otherwise the levels from Low to High are 1 to 4 and
    // pick the slots 0 to 3 that setAvoidanceLevels() fills.
    p.obstacleAvoidanceType = static_cast<unsigned char>(static_cast<int>(d.avoidance) - 1);
  }
  p.userData = &a;
  return p;
}

void setAvoidanceLevels(dtCrowd& crowd) {
  // Low, Medium, Good, High: more velocity samples each.
  const struct {
    unsigned char divs, rings, depth;
  } levels[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    // Each level starts from a copy of slot 0, so the fields not set here keep the library's
    // values. Slot 0 itself is rewritten in the first round, which does no harm because the same
    // four fields are set each time.
    dtObstacleAvoidanceParams p = *crowd.getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = levels[i].divs;
    p.adaptiveRings = levels[i].rings;
    p.adaptiveDepth = levels[i].depth;
    crowd.setObstacleAvoidanceParams(i, &p);
  }
}

}  // namespace

// Moves the end of a walking agent's path to `target` (on polygon `ref`) along the mesh, when
// the path is whole and valid, its end within `within` of the target, and the slid end reaches
// the target on its polygon; false otherwise, and the caller plans the path again.
bool NavigationSystem::Impl::slideTarget(int agent, dtPolyRef ref, const float* target,
                                         float within) {
  constexpr int kLookAhead = 10;     // polygons of the path checked ahead, as the crowd does
  constexpr float kReached = 0.05f;  // [Units: wu] the slid end this near the target reached it
  dtCrowdAgent* ag = crowd->getEditableAgent(agent);
  if (within <= 0 || !ag || ag->state != DT_CROWDAGENT_STATE_WALKING) return false;
  if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->targetReplan || ag->partial) return false;
  dtPathCorridor& path = ag->corridor;
  if (path.getPathCount() == 0 || path.getLastPoly() != ag->targetRef) return false;
  if (dtVdistSqr(ag->targetPos, target) > within * within) return false;
  if (!query->isValidPolyRef(ag->targetRef, &filter) || !path.isValid(kLookAhead, query, &filter))
    return false;
  if (!path.moveTargetPosition(target, query, &filter)) return false;
  // A wall between the old end and the new target stops the slide short of it.
  if (path.getLastPoly() != ref || dtVdist2DSqr(path.getTarget(), target) > kReached * kReached)
    return false;
  ag->targetRef = ref;
  dtVcopy(ag->targetPos, target);
  return true;
}

void NavigationSystem::addAgent(NavAgent& agent) {
  // Adding an agent twice has no effect. A second entry would have update() handle it twice in a
  // frame.
  if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end()) agents_.push_back(&agent);
}

void NavigationSystem::removeAgent(NavAgent& agent) {
  // The slot is given back before the index is forgotten. An agent that was never placed is just
  // taken off the list.
  if (agent.crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->removeAgent(agent.crowdIndex_);
  agent.crowdIndex_ = -1;
  std::erase(agents_, &agent);
}

// Puts the agent into the crowd at its node, growing the crowd when it is full.
bool NavigationSystem::placeAgent(NavAgent& a) {
  ensureBaked();
  Impl& w = *impl_;
  if (!w.mesh) return false;
  if (a.crowdIndex_ >= 0) return true;
  int placed = 0;
  for (NavAgent* other : agents_) placed += other->crowdIndex_ >= 0 ? 1 : 0;
  if (!w.crowd || placed >= w.crowdCapacity) {
    // A new, larger crowd; everyone is placed again where they stand.
    const int capacity = std::max(kInitialCrowd, w.crowdCapacity * 2);
    dtFreeCrowd(w.crowd);
    w.crowd = dtAllocCrowd();
    w.crowd->init(capacity, settings_.maxAgentRadius, w.mesh);
    setAvoidanceLevels(*w.crowd);
    w.crowdCapacity = capacity;
    for (NavAgent* other : agents_) other->crowdIndex_ = -1;
    for (NavAgent* other : agents_)
      if (other != &a) placeAgent(*other);
  }
  const Vec3 at = a.node().position() - axis::up * a.desc_.baseOffset;
  const dtCrowdAgentParams params = paramsOf(a, a.desc_);
  a.crowdIndex_ = w.crowd->addAgent(&at.x, &params);
  a.node().localToWorld();
  a.poseVersion_ = a.node().poseVersion();
  a.placedAt_ = Vec3(std::numeric_limits<float>::quiet_NaN());  // its node is set on the next update
  if (a.crowdIndex_ < 0) return false;
  if (a.hasDestination_ && !a.arrived_ && !a.stopped_) requestDestination(a, a.destination_);
  return true;
}

bool NavigationSystem::requestDestination(NavAgent& a, const Vec3& destination) {
  if (!placeAgent(a)) return false;
  Impl& w = *impl_;
  float target[3];
  const dtPolyRef ref = w.nearest(&destination.x, w.extents, target);
  if (!ref) {
    a.pathStatus_ = PathStatus::NotFound;
    return false;
  }
  a.destination_ = Vec3(target[0], target[1], target[2]);
  a.hasDestination_ = true;
  a.arrived_ = false;
  if (a.stopped_) return true;  // kept for resume()
  if (w.slideTarget(a.crowdIndex_, ref, target, settings_.replanDistance)) {
    a.pending_ = false;
    return true;
  }
  ++replans_;
  a.pending_ = w.crowd->requestMoveTarget(a.crowdIndex_, ref, target);
  return a.pending_;
}

void NavigationSystem::requestStop(NavAgent& a, bool stopped) {
  // Set even without a slot: placeAgent() looks at it later and then requests no motion.
  a.stopped_ = stopped;
  if (a.crowdIndex_ < 0 || !impl_->crowd) return;
  if (stopped) {
    const float zero[3] = {0, 0, 0};
    // Asking for a velocity of zero lets the crowd brake within the agent's acceleration. It also
    // replaces the crowd's target, so resuming has to request the stored destination anew.
    impl_->crowd->requestMoveVelocity(a.crowdIndex_, zero);
    a.pending_ = false;
  } else if (a.hasDestination_ && !a.arrived_) {
    requestDestination(a, a.destination_);
  }
}

void NavigationSystem::agentParamsChanged(NavAgent& a) {
  // Nothing is lost for an agent without a slot, as placeAgent() reads desc_ when it gets one.
  if (a.crowdIndex_ < 0 || !impl_->crowd) return;
  const dtCrowdAgentParams params = paramsOf(a, a.desc_);
  impl_->crowd->updateAgentParameters(a.crowdIndex_, &params);
}

// The crowd keeps a corridor of polygons from where the agent stood, which a jump makes useless.
// Leaving and joining again starts a new one at the node's present position.
void NavigationSystem::agentTeleported(NavAgent& a) {
  if (a.crowdIndex_ >= 0 && impl_->crowd) impl_->crowd->removeAgent(a.crowdIndex_);
  a.crowdIndex_ = -1;
  placeAgent(a);
}

bool NavigationSystem::agentOnMesh(const NavAgent& a) const {
  if (a.crowdIndex_ < 0 || !impl_->crowd) return false;
  // Having a slot is not enough: the crowd also accepts an agent that has no mesh near it, but in
  // another state.
  return impl_->crowd->getAgent(a.crowdIndex_)->state == DT_CROWDAGENT_STATE_WALKING;
}

float NavigationSystem::agentRemainingDistance(const NavAgent& a) const {
  if (!a.hasDestination_ || a.crowdIndex_ < 0 || !impl_->crowd) return 0;
  const dtCrowdAgent* ag = impl_->crowd->getAgent(a.crowdIndex_);
  const Vec3 here(ag->npos[0], ag->npos[1], ag->npos[2]);
  // No usable corridor in these cases, so the straight distance has to do. It can be shorter than
  // the way there.
  if (a.arrived_ || a.stopped_ || ag->targetState != DT_CROWDAGENT_TARGET_VALID)
    return glm::length(a.destination_ - here);
  float corners[kMaxCorners * 3];
  int n = 0;
  impl_->query->findStraightPath(ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(),
                                 ag->corridor.getPathCount(), corners, nullptr, nullptr, &n,
                                 kMaxCorners);
  float length = 0;
  Vec3 previous = here;
  for (int i = 0; i < n; ++i) {
    const Vec3 c(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]);
    // The first corner is the agent's own place and adds nothing. Corners (0,0,0), (3,0,0) and
    // (3,0,4) add up to 0 + 3 + 4 = 7, where the straight line would be 5.
    length += glm::length(c - previous);
    previous = c;
  }
  return length;
}

void NavigationSystem::afterFrameSteps() { update(Time::deltaTime()); }

void NavigationSystem::update(float dt) {
  ensureBaked();
  Impl& w = *impl_;
  if (!w.mesh || agents_.empty() || dt <= 0) return;
  // Each agent and its node are a trip to memory of their own: asked for a few agents ahead,
  // they arrive while the agents before them are seen to.
  constexpr std::size_t kAhead = 8;
  auto ahead = [&](std::size_t i) {
    if (i + kAhead < agents_.size()) __builtin_prefetch(agents_[i + kAhead]);
    if (i + kAhead / 2 < agents_.size()) {
      const SceneNode& node = agents_[i + kAhead / 2]->node();
      __builtin_prefetch(SceneNode::transformAddress(&node), 1);
      __builtin_prefetch(SceneNode::scaleAddress(&node), 1);
    }
  };
  for (std::size_t i = 0; i < agents_.size(); ++i) {
    ahead(i);
    NavAgent& a = *agents_[i];
    if (a.crowdIndex_ < 0) placeAgent(a);
    else if (a.node().poseVersion() != a.poseVersion_) agentTeleported(a);  // moved by the game
  }
  if (!w.crowd) return;
  w.crowd->update(dt, nullptr);

  std::vector<Ref<NavAgent>> arrived;
  // What is read back of each crowd agent lies on lines of its own, far apart: asked for a few
  // agents ahead too.
  auto crowdAhead = [&](std::size_t i) {
    if (i + kAhead / 2 >= agents_.size()) return;
    const int index = agents_[i + kAhead / 2]->crowdIndex_;
    if (index < 0) return;
    const dtCrowdAgent* ag = w.crowd->getAgent(index);
    __builtin_prefetch(&ag->state);
    __builtin_prefetch(&ag->corridor);
    __builtin_prefetch(&ag->npos);
    __builtin_prefetch(&ag->vel);
    __builtin_prefetch(&ag->targetState);
  };
  for (std::size_t i = 0; i < agents_.size(); ++i) {
    ahead(i);
    crowdAhead(i);
    NavAgent& a = *agents_[i];
    if (a.crowdIndex_ < 0) continue;
    const dtCrowdAgent* ag = w.crowd->getAgent(a.crowdIndex_);
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
    const Vec3 position(ag->npos[0], ag->npos[1], ag->npos[2]);
    a.velocity_ = Vec3(ag->vel[0], ag->vel[1], ag->vel[2]);
    const Vec3 flat(a.velocity_.x, 0, a.velocity_.z);
    const bool turns = a.desc_.updateRotation && glm::length(flat) > 1e-3f;
    // An agent standing where it was put (an officer on watch, a person at its path's end)
    // leaves its node as it is: setting it would make its whole rig work out its pose again.
    if (turns || position != a.placedAt_) {
      SceneNode& node = a.node();
      node.setPosition(position + axis::up * a.desc_.baseOffset);
      if (turns)
        node.setRotation(rotateTowards(node.rotation(), lookRotation(flat), a.desc_.angularSpeed * dt));
      // Its world pose is worked out when something asks for it (most frames, nothing does).
      a.poseVersion_ = node.poseVersion();
      a.placedAt_ = position;
    }

    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
      a.pending_ = false;
      const float* end = ag->corridor.getTarget();
      a.pathStatus_ = ag->corridor.getLastPoly() == ag->targetRef ? PathStatus::Complete
                                                                  : PathStatus::Partial;
      const float dx = end[0] - position.x, dz = end[2] - position.z;
      const float tolerance = std::max(a.desc_.stoppingDistance, 0.1f);
      if (!a.arrived_ && dx * dx + dz * dz <= tolerance * tolerance) {
        a.arrived_ = true;
        w.crowd->resetMoveTarget(a.crowdIndex_);
        arrived.emplace_back(&a);
      }
    } else if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
      a.pending_ = false;
      a.pathStatus_ = PathStatus::NotFound;
    }
  }
  // Listeners may stop, send or switch off agents; the pass above is done by then.
  for (auto& ref : arrived)
    if (NavAgent* a = ref.get()) a->onArrived.raise(*a);
}

}  // namespace platform
