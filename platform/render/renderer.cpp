// Slip Away. The GL side of the renderer: programs, mesh and texture caches, batching, passes.
#include "platform/render/renderer.h"

#include <GLES3/gl3.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/fx/feedback.h"
#include "platform/fx/particles.h"
#include "platform/physics/physics_world.h"
#include "platform/render/components.h"
#include "platform/render/program_cache.h"
#include "platform/render/shaders.h"
#include "platform/scene/scene_node.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/font.h"
#include "platform/ui/images.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace platform {

Rgba FrameCapture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Rgba::clear();
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

namespace {

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> uniforms;
  GLint at(const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    const GLint loc = glGetUniformLocation(id, name);
    uniforms.emplace(name, loc);
    return loc;
  }
};

// Links `p` from its sources (after the version line and `defines`), or loads it from `cache`
// when the cache holds a binary of exactly these sources (and then keeps the new binary there
// when it had to be built).
std::optional<std::string> compile(Program& p, const char* name, const char* vs, const char* fs,
                                   ProgramCache* cache, ProgramCacheStats& stats, const char* defines = "") {
  const std::string vertex = std::string("#version 300 es\n") + defines + vs;
  const std::string fragment = std::string("#version 300 es\n") + defines + fs;
  const std::uint64_t hash = programSourceHash(name, vertex, fragment);
  if (const ProgramBinary* b = cache ? cache->find(name, hash) : nullptr) {
    p.id = glCreateProgram();
    glProgramBinary(p.id, b->format, b->bytes.data(), static_cast<GLsizei>(b->bytes.size()));
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (ok) {
      ++stats.loaded;
      return std::nullopt;
    }
    // The driver refused it (an update that kept its version strings): built afresh below.
    while (glGetError() != GL_NO_ERROR) {}
    glDeleteProgram(p.id);
    p.id = 0;
    cache->forget(name);
  }
  auto stage = [&](GLenum type, const std::string& source, std::string& error) -> GLuint {
    const char* text = source.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetShaderInfoLog(s, sizeof log, nullptr, log);
      error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log;
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  std::string error;
  GLuint v = stage(GL_VERTEX_SHADER, vertex, error);
  if (!v) return error;
  GLuint f = stage(GL_FRAGMENT_SHADER, fragment, error);
  if (!f) {
    glDeleteShader(v);
    return error;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  if (cache) glProgramParameteri(p.id, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p.id);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    return std::string(name) + " program: " + log;
  }
  ++stats.built;
  GLint length = 0;
  if (cache) glGetProgramiv(p.id, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length > 0) {
    ProgramBinary b{name, hash, 0, std::vector<std::uint8_t>(static_cast<std::size_t>(length))};
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(p.id, length, &written, &format, b.bytes.data());
    b.bytes.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
    b.format = format;
    if (!b.bytes.empty()) cache->store(std::move(b));
  }
  return std::nullopt;
}

// What says which driver made a program binary: the context's vendor, renderer and versions.
// Empty when the context cannot hand binaries out at all.
std::string programDevice() {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats <= 0) return {};
  std::string device;
  for (GLenum e : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
    const auto* text = reinterpret_cast<const char*>(glGetString(e));
    device += text ? text : "?";
    device += '\n';
  }
  return device;
}

// Uploads a picture with its whole mip chain into the bound texture: `pixels` is `w` x `h`,
// `channels` bytes a pixel, rows in GL's order. Each smaller level is a 2 x 2 box filter of the
// one above, made here rather than by glGenerateMipmap, which costs a shader compile on software
// drivers (about 60 ms for each of the first textures under llvmpipe) for the same result.
void uploadMipmapped(GLint internal, GLenum format, int channels, int w, int h,
                     std::vector<std::uint8_t> pixels) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto n = static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> half;
  for (GLint level = 0;; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    if (w == 1 && h == 1) return;
    const int hw = std::max(w / 2, 1), hh = std::max(h / 2, 1);
    half.resize(static_cast<std::size_t>(hw) * static_cast<std::size_t>(hh) * n);
    auto texel = [&](int x, int y) {
      return &pixels[static_cast<std::size_t>(std::min(y, h - 1) * w + std::min(x, w - 1)) * n];
    };
    for (int y = 0; y < hh; ++y)
      for (int x = 0; x < hw; ++x) {
        const std::uint8_t *a = texel(2 * x, 2 * y), *b = texel(2 * x + 1, 2 * y);
        const std::uint8_t *c = texel(2 * x, 2 * y + 1), *d = texel(2 * x + 1, 2 * y + 1);
        std::uint8_t* out = &half[static_cast<std::size_t>(y * hw + x) * n];
        for (std::size_t i = 0; i < n; ++i)
          out[i] = static_cast<std::uint8_t>((a[i] + b[i] + c[i] + d[i] + 2) / 4);
      }
    pixels.swap(half);
    w = hw;
    h = hh;
  }
}

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  std::weak_ptr<const MeshData> source;
};

// One drawn copy of a mesh: 41 floats, read by the lit program's instance attributes.
struct Instance {
  float model[16];
  Vec4 color;
  Vec4 outline;
  Vec4 color2;
  Vec4 params;       // x: outline width [px], y: opacity, z: stripe length
  float normal[9];   // inverse transpose of the model's 3 x 3 part, column by column
};
static_assert(sizeof(Instance) == 41 * sizeof(float));

struct BatchKey {
  const MeshData* mesh;
  int kind;
  GLuint tex0, tex1;
  bool outline;
  bool operator==(const BatchKey&) const = default;
};
struct BatchKeyHash {
  std::size_t operator()(const BatchKey& k) const {
    std::size_t h = std::hash<const void*>()(k.mesh);
    h = h * 31 + static_cast<std::size_t>(k.kind);
    h = h * 31 + k.tex0;
    h = h * 31 + k.tex1;
    return h * 2 + (k.outline ? 1 : 0);
  }
};

struct Batch {
  BatchKey key{};
  GpuMesh* mesh = nullptr;
  std::vector<Instance> instances;
  std::size_t first = 0;  // offset in the frame's instance buffer, in instances
  // The triangles drawn, as a range of the mesh's indices (a static group's visible slabs).
  GLsizei firstIndex = 0;
  GLsizei indexCount = -1;  // -1: the whole mesh
};

// Level geometry of meshes of its own (the ground, the road, the kerbs), merged per material
// and cut into slabs across z, stored level after level and within a level slab after slab: the
// slabs in view are drawn, runs of neighbours at one level as one range. A group whose surface
// is a height field (every triangle faces up: the land, a road without walls) has coarser levels
// for far slabs, where its rows along z, a fraction of a pixel apart there, are merged: each
// column's vertices within a few units of z are drawn as the first of them. Walls (the kerbs')
// keep every row.
constexpr int kSlabLevels = 4;
constexpr float kSlabDepth = 16;                                // [Units: wu] along z
constexpr float kSlabMergeDepth[kSlabLevels] = {0, 2, 4, 8};    // [Units: wu] rows merged
constexpr float kSlabLevelFrom[kSlabLevels] = {0, 40, 80, 160}; // [Units: wu] nearest point away
constexpr float kSlabLevelMargin = 1.1f;                        // against flicker at a border

struct StaticGroup {
  MaterialPtr material;
  bool outline = false;
  std::shared_ptr<MeshData> merged;
  GpuMesh gpu;
  struct Slab {
    Bounds bounds;
    GLsizei firstIndex[kSlabLevels] = {}, indexCount[kSlabLevels] = {};
    int level = -1;  // drawn at last frame; -1: not drawn
    // Of an outlined group: the box of each merged mesh's triangles in the slab (where the screen
    // outline can draw; the slab's own box spans every mesh across the level).
    std::vector<Bounds> parts;
  };
  std::vector<Slab> slabs;
  int levels = 1;  // kSlabLevels for a height field
  std::vector<std::uint32_t> partStarts;  // the first vertex of each merged mesh
};

bool isHeightField(const MeshData& m) {
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
    const Vec3 n = glm::cross(b - a, c - a);  // clockwise from the front: the front's normal
    if (n.y <= 0.05f * glm::length(n)) return false;
  }
  return true;
}

// The slab's triangles with each column's rows merged on a grid of `depth` along z; triangles
// that fold over or close up are left out.
std::vector<std::uint32_t> mergeRows(const MeshData& m, const std::vector<std::uint32_t>& indices, float depth) {
  // Positions snapped to 1/256 unit first, so that a row whose z came out of the transforms a
  // hair either side of a cell's border falls in one cell in every column (else: cracks).
  const long long cell = std::llround(depth * 256);
  std::vector<std::uint64_t> keys(indices.size());
  for (std::size_t k = 0; k < indices.size(); ++k) {
    const Vec3& p = m.positions[indices[k]];
    const long long z = std::llround(p.z * 256), row = z >= 0 ? z / cell : (z - cell + 1) / cell;
    keys[k] = static_cast<std::uint64_t>(std::llround(p.x * 256)) << 32 ^ static_cast<std::uint32_t>(row);
  }
  std::unordered_map<std::uint64_t, std::uint32_t> first;  // (column, cell) -> vertex
  first.reserve(indices.size() / 2);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    auto [it, fresh] = first.emplace(keys[k], indices[k]);
    if (!fresh && m.positions[indices[k]].z < m.positions[it->second].z) it->second = indices[k];
  }
  auto moved = [&](std::size_t k) { return first.find(keys[k])->second; };
  std::vector<std::uint32_t> out;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t a = moved(t), b = moved(t + 1), c = moved(t + 2);
    if (a == b || b == c || a == c) continue;
    const Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (n.y <= 0.05f * glm::length(n)) continue;
    out.insert(out.end(), {a, b, c});
  }
  return out;
}

// Sorts a merged mesh's triangles into slabs by z, makes the far levels of
// a height field, and records each slab's ranges.
void cutIntoSlabs(StaticGroup& g) {
  MeshData& m = *g.merged;
  g.levels = isHeightField(m) ? kSlabLevels : 1;
  std::map<long long, std::vector<std::uint32_t>> bySlab;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    // By the nearest corner's z, not the centre's: both triangles of a grid's quad then fall in
    // one slab, and a slab's far level keeps its last row whole (by the centre, a quad across a
    // border is split between two slabs that merge their rows apart, and a crack opens).
    const float z = std::min({m.positions[m.indices[t]].z, m.positions[m.indices[t + 1]].z, m.positions[m.indices[t + 2]].z});
    auto& list = bySlab[static_cast<long long>(std::floor(z / kSlabDepth))];
    list.insert(list.end(), {m.indices[t], m.indices[t + 1], m.indices[t + 2]});
  }
  m.indices.clear();
  g.slabs.clear();
  for (auto& [slab, indices] : bySlab) {
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (std::uint32_t i : indices) {
      lo = glm::min(lo, m.positions[i]);
      hi = glm::max(hi, m.positions[i]);
    }
    // The outline hull reaches a little past the triangles.
    g.slabs.emplace_back().bounds = Bounds::fromMinMax(lo - Vec3(0.5f), hi + Vec3(0.5f));
    if (!g.outline) continue;
    // A mesh's triangles are one run in the list (in the order they were merged).
    std::size_t part = std::numeric_limits<std::size_t>::max();
    for (std::size_t t = 0; t < indices.size(); ++t) {
      const std::uint32_t i = indices[t];
      const auto p = static_cast<std::size_t>(std::upper_bound(g.partStarts.begin(), g.partStarts.end(), i) - g.partStarts.begin()) - 1;
      const Vec3& v = m.positions[i];
      if (p != part) {
        part = p;
        g.slabs.back().parts.push_back(Bounds::fromMinMax(v, v));
      }
      g.slabs.back().parts.back().encapsulate(v);
    }
  }
  // The ground a slab's triangles cover, seen from above: a far level that covers less (rows
  // that are not a grid's, merged into a gap) is not used; the level before it stands instead.
  auto plan = [&](const std::vector<std::uint32_t>& t) {
    double area = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
      area += glm::cross(m.positions[t[i + 1]] - m.positions[t[i]], m.positions[t[i + 2]] - m.positions[t[i]]).y;
    return area;
  };
  std::vector<std::vector<std::uint32_t>> previous(bySlab.size());
  std::vector<double> whole(bySlab.size());
  for (int level = 0; level < g.levels; ++level) {
    std::size_t k = 0;
    for (auto& [slab, indices] : bySlab) {
      std::vector<std::uint32_t> drawn = level == 0 ? indices : mergeRows(m, previous[k], kSlabMergeDepth[level]);
      if (level == 0 && g.levels > 1) whole[k] = plan(indices);
      if (level > 0 && std::abs(plan(drawn) - whole[k]) > 1e-3 * std::abs(whole[k]) + 1e-3) drawn = previous[k];
      if (level + 1 < g.levels) previous[k] = drawn;
      g.slabs[k].firstIndex[level] = static_cast<GLsizei>(m.indices.size());
      g.slabs[k].indexCount[level] = static_cast<GLsizei>(drawn.size());
      m.indices.insert(m.indices.end(), drawn.begin(), drawn.end());
      ++k;
    }
  }
}

// The level a slab `distance` away takes, having been drawn at `previous` (-1: not drawn).
int slabLevel(float distance, int previous, int levels) {
  auto plain = [&](float d) {
    int level = 0;
    while (level + 1 < levels && d >= kSlabLevelFrom[level + 1]) ++level;
    return level;
  };
  if (previous < 0) return plain(distance);
  return std::clamp(previous, plain(distance / kSlabLevelMargin), plain(distance * kSlabLevelMargin));
}

struct Blended {
  float distance;
  Batch batch;
};

int kindOf(ShaderKind k) {
  switch (k) {
    case ShaderKind::Toon: return 0;
    case ShaderKind::Unlit: case ShaderKind::Sky: return 1;
    case ShaderKind::Face: return 2;
    case ShaderKind::Sprite: return 3;
    case ShaderKind::Flag: return 4;
  }
  return 0;
}

// The colour a material shows: "_Color" times "_BaseColor" (each white when absent).
Vec4 mainColorOf(const Material& m) {
  Vec4 c(1);
  if (m.hasColor("_Color")) c *= m.vector("_Color");
  if (m.hasColor("_BaseColor")) c *= m.vector("_BaseColor");
  return c;
}

// The six planes of the view volume (Gribb and Hartmann), each (normal, distance).
std::array<Vec4, 6> frustumPlanes(const Mat4& vp) {
  const glm::mat4 t = glm::transpose(vp);
  std::array<Vec4, 6> p = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (auto& q : p) q /= glm::length(Vec3(q));
  return p;
}

bool sphereVisible(const std::array<Vec4, 6>& planes, const Vec3& c, float r) {
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  return true;
}

bool boxVisible(const std::array<Vec4, 6>& planes, const Bounds& b) {
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), b.center) + p.w < -glm::dot(glm::abs(Vec3(p)), b.extents)) return false;
  return true;
}

// Levels of detail by size on screen: the radius of the mesh's bounding sphere in pixels.
// Below 20 px a round primitive takes detail 1, below 10 px detail 2; a level is left only once
// the size is 15% past its threshold, so a mesh at the border does not flicker between two.
// Below half a pixel a mesh is not drawn at all.
constexpr float kDetailBelowPx[kCoarsestDetail] = {20, 10};
constexpr float kDetailHysteresis = 1.15f;
constexpr float kCullBelowPx = 0.5f;

int detailForSize(float px) {
  int level = 0;
  while (level < kCoarsestDetail && px < kDetailBelowPx[level]) ++level;
  return level;
}

}  // namespace

int detailFor(float radiusPx, int previous) {
  const int finest = detailForSize(radiusPx * kDetailHysteresis);
  const int coarsest = detailForSize(radiusPx / kDetailHysteresis);
  if (previous < 0) return detailForSize(radiusPx);
  return std::clamp(previous, finest, coarsest);
}

namespace {

}  // namespace

// The screen outline's depth steps and gaps (see kEdgeFragment).
constexpr float kInfoDepthSteps = 65534;  // over the camera's far clip distance
constexpr float kEdgeGap = 0.02f;         // [Units: wu]
constexpr float kEdgeGapPx = 4;           // [Units: the width of a pixel at the pixel's distance]
constexpr int kLastId = 255;              // ids of the frame's copies: 1 .. kLastId (0: nothing),
                                          // over again after the last (two copies that take one
                                          // id and overlap on screen get no line between them)
constexpr int kStaticIds = 32;            // of them, the last ones are the static groups
constexpr int kEdgeTile = 16;             // [px] the squares the edge pass is drawn over, or not
constexpr int kOpaqueParts = 4;           // the screen outline's opaque pass is flushed in parts
constexpr int kInkColors = 64;            // outline colours a frame tells apart (kEdgeFragment)

namespace {

// The two distances the edge pass looks out to [px] for the frame's widest outline.
struct EdgeTaps {
  int nearPx, farPx;
};
EdgeTaps edgeTapsFor(float widestPx) {
  return {std::max(1, static_cast<int>(std::lround(widestPx / 2))), std::max(2, static_cast<int>(widestPx))};
}

// What an outlined copy writes as its pixels' ink (see kLitFragment): how far its outline
// reaches (0: to neither tap, 1: to the near one, 2: to both; its width in 1/16 px) and its
// colour's place in the frame's `palette`. A colour the full palette lacks takes the nearest.
float inkOf(const Instance& inst, const EdgeTaps& taps, std::vector<Vec3>& palette) {
  const float width = std::clamp(std::floor(inst.params.x * 16 + 0.5f), 1.0f, 255.0f) / 16;
  const float reach = (width >= static_cast<float>(taps.nearPx) ? 1.0f : 0.0f) + (width >= static_cast<float>(taps.farPx) ? 1.0f : 0.0f);
  const Vec3 color(inst.outline);
  std::size_t index = palette.size();
  float nearest = std::numeric_limits<float>::max();
  for (std::size_t i = palette.size(); i-- > 0;) {  // the last added first: the same copy's again
    const float d = glm::dot(palette[i] - color, palette[i] - color);
    if (d < nearest) nearest = d, index = i;
    if (d == 0) break;
  }
  if (nearest > 0 && palette.size() < static_cast<std::size_t>(kInkColors)) {
    index = palette.size();
    palette.push_back(color);
  }
  return reach * kInkColors + static_cast<float>(index);
}

// A rectangle of the frame [px, from its bottom left corner, as glScissor takes it].
struct PixelRect {
  float x0, y0, x1, y1;
};

// The rectangle on a w x h frame that holds box `b` seen through `viewProj`: the bounds of its
// corners in front of the plane `nearW` along the view, and of the points where its edges cross
// that plane (a box beside the camera reaches behind it). False when none of it is in front.
bool screenRectOf(const Mat4& viewProj, const Bounds& b, float nearW, int w, int h, PixelRect& out) {
  Vec4 corners[8];
  for (int i = 0; i < 8; ++i) {
    const Vec3 s((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    corners[i] = viewProj * Vec4(b.center + b.extents * s, 1);
  }
  float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  float hi[2] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  bool any = false;
  auto add = [&](const Vec4& c) {
    any = true;
    for (int k = 0; k < 2; ++k) {
      const float ndc = c[k] / c.w;
      lo[k] = std::min(lo[k], ndc);
      hi[k] = std::max(hi[k], ndc);
    }
  };
  for (int i = 0; i < 8; ++i) {
    if (corners[i].w >= nearW) add(corners[i]);
    for (int bit : {1, 2, 4}) {
      const int j = i | bit;
      if (j == i) continue;
      const Vec4& a = corners[i];
      const Vec4& c = corners[j];
      if ((a.w >= nearW) != (c.w >= nearW)) add(a + (c - a) * ((nearW - a.w) / (c.w - a.w)));
    }
  }
  if (!any) return false;
  out = {(lo[0] * 0.5f + 0.5f) * static_cast<float>(w), (lo[1] * 0.5f + 0.5f) * static_cast<float>(h),
         (hi[0] * 0.5f + 0.5f) * static_cast<float>(w), (hi[1] * 0.5f + 0.5f) * static_cast<float>(h)};
  return out.x1 >= 0 && out.y1 >= 0 && out.x0 <= static_cast<float>(w) && out.y0 <= static_cast<float>(h);
}

// The squares of a w x h frame within `marginPx` of any of `rects`, as few rectangles [px]:
// runs of squares along a row, each grown down over the rows below that have the same run.
void coverWithTiles(const std::vector<PixelRect>& rects, int w, int h, float marginPx, std::vector<std::uint8_t>& tiles,
                    std::vector<std::array<int, 4>>& out) {
  const int tw = (w + kEdgeTile - 1) / kEdgeTile, th = (h + kEdgeTile - 1) / kEdgeTile;
  tiles.assign(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th), 0);
  auto tileOf = [](float px, int count) {
    return std::clamp(static_cast<int>(std::floor(px / kEdgeTile)), 0, count - 1);
  };
  for (const PixelRect& r : rects) {
    const int x0 = tileOf(r.x0 - marginPx, tw), x1 = tileOf(r.x1 + marginPx, tw);
    const int y0 = tileOf(r.y0 - marginPx, th), y1 = tileOf(r.y1 + marginPx, th);
    for (int y = y0; y <= y1; ++y)
      std::fill_n(tiles.begin() + y * tw + x0, x1 - x0 + 1, std::uint8_t{1});
  }
  out.clear();
  std::vector<std::size_t> open, next;  // the rectangles that reach the row before, this row
  for (int y = 0; y < th; ++y) {
    next.clear();
    const int top = std::min((y + 1) * kEdgeTile, h);
    for (int x = 0; x < tw;) {
      if (!tiles[static_cast<std::size_t>(y * tw + x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < tw && tiles[static_cast<std::size_t>(y * tw + end)]) ++end;
      const int left = x * kEdgeTile, width = std::min(end * kEdgeTile, w) - left;
      auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) { return out[i][0] == left && out[i][2] == width; });
      if (above != open.end()) {
        out[*above][3] = top - out[*above][1];
        next.push_back(*above);
      } else {
        next.push_back(out.size());
        out.push_back({left, y * kEdgeTile, width, top - y * kEdgeTile});
      }
      x = end;
    }
    std::swap(open, next);
  }
}

}  // namespace

struct Renderer::Gl {
  // The lit program in the screen outline's variant (which also writes the pixel's outline
  // information) and the hull's (which does not), each built when its path is first used.
  Program litScreen, litHull, outline, edges, sky, shadow, particle, ui, copy;
  GLuint instanceVbo = 0;
  GLuint quadVbo = 0, shadowVao = 0, shadowVbo = 0, particleVao = 0, particleVbo = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint fbo = 0, colorTex = 0, depthRb = 0;
  // The screen outline's: what each pixel shows, how far, and its ink (attachment 1).
  GLuint infoTex = 0;
  GLuint edgeFbo = 0;  // the colour alone, drawn into by the edge pass while it reads those
  int fboW = 0, fboH = 0, infoW = 0, infoH = 0;
  bool drawn = false;
  std::unordered_map<const MeshData*, GpuMesh> meshes;
  std::unordered_map<std::string, GLuint> textures;  // picture name -> texture (0: none)
  std::unordered_map<const Font*, GLuint> fontTextures;
  std::vector<StaticGroup> statics;
  unsigned staticVersion = 0;
  std::vector<std::pair<const MeshRenderer*, unsigned>> staticPoses;
  std::unordered_map<BatchKey, std::size_t, BatchKeyHash> batchIndex;
  std::vector<Batch> batches;
  std::vector<Blended> blended;
  std::vector<Instance> frameInstances;
  // The screen outline's: the boxes on screen of the frame's opaque outlined meshes, and the
  // squares near them that the edge pass is drawn over.
  std::vector<PixelRect> outlinedRects;
  std::vector<std::uint8_t> edgeTiles;
  std::vector<std::array<int, 4>> edgeRects;
  std::vector<Vec3> palette;  // the frame's outline colours, by the index in their pixels' ink
  UiDrawList uiList;
  std::vector<float> particleData;
  int frameCounter = 0;
  bool contextGone = false;  // the objects died with their context: nothing to free

  ~Gl() {
    if (!contextGone) release();
  }

  void release() {
    for (auto& [k, m] : meshes) freeMesh(m);
    meshes.clear();
    for (auto& g : statics) freeMesh(g.gpu);
    statics.clear();
    staticVersion = 0;
    for (auto& [k, t] : textures)
      if (t) glDeleteTextures(1, &t);
    textures.clear();
    for (auto& [k, t] : fontTextures) glDeleteTextures(1, &t);
    fontTextures.clear();
    for (Program* p : {&litScreen, &litHull, &outline, &edges, &sky, &shadow, &particle, &ui, &copy})
      if (p->id) glDeleteProgram(p->id), p->id = 0, p->uniforms.clear();
    for (GLuint* b : {&instanceVbo, &quadVbo, &shadowVbo, &particleVbo, &uiVbo, &uiIbo})
      if (*b) glDeleteBuffers(1, b), *b = 0;
    for (GLuint* a : {&shadowVao, &particleVao, &uiVao})
      if (*a) glDeleteVertexArrays(1, a), *a = 0;
    if (fbo) glDeleteFramebuffers(1, &fbo), fbo = 0;
    if (edgeFbo) glDeleteFramebuffers(1, &edgeFbo), edgeFbo = 0;
    if (colorTex) glDeleteTextures(1, &colorTex), colorTex = 0;
    if (infoTex) glDeleteTextures(1, &infoTex), infoTex = 0;
    if (depthRb) glDeleteRenderbuffers(1, &depthRb), depthRb = 0;
    fboW = fboH = infoW = infoH = 0;
    drawn = false;
  }

  static void freeMesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    m = {};
  }

  std::optional<std::string> init(const std::filesystem::path& cacheFile, ProgramCacheStats& stats, OutlineMode mode) {
    std::optional<ProgramCache> cache;
    if (!cacheFile.empty()) {
      if (std::string device = programDevice(); !device.empty()) {
        cache.emplace(std::move(device));
        cache->load(cacheFile);
        stats.ignored = cache->ignored();
      }
    }
    ProgramCache* c = cache && !cache->off() ? &*cache : nullptr;
    // Marked while the driver takes the binaries: a start that crashes or hangs in there leaves
    // the mark, and the next one builds from the sources instead (see ProgramCache).
    if (c) c->beginHandover();
    auto e = compileAll(c, stats, mode);
    if (c) c->endHandover();
    if (e) return e;
    if (c && (c->changed() || !c->ignored().empty())) {
      if (auto error = c->save(cacheFile)) Log::warning("shader program cache not kept: " + *error);
    }
    return makeBuffers();
  }

  std::optional<std::string> compileAll(ProgramCache* c, ProgramCacheStats& stats, OutlineMode mode) {
    if (auto e = compileOutlinePath(c, stats, mode)) return e;
    if (auto e = compile(sky, "sky", shaders::kSkyVertex, shaders::kSkyFragment, c, stats)) return e;
    if (auto e = compile(shadow, "shadow", shaders::kShadowVertex, shaders::kShadowFragment, c, stats)) return e;
    if (auto e = compile(particle, "particle", shaders::kParticleVertex, shaders::kParticleFragment, c, stats)) return e;
    if (auto e = compile(ui, "ui", shaders::kUiVertex, shaders::kUiFragment, c, stats)) return e;
    if (auto e = compile(copy, "copy", shaders::kSkyVertex, shaders::kCopyFragment, c, stats)) return e;
    return std::nullopt;
  }

  // The lit program and the outline program of one path, unless built already.
  std::optional<std::string> compileOutlinePath(ProgramCache* c, ProgramCacheStats& stats, OutlineMode mode) {
    if (mode == OutlineMode::Screen) {
      if (!litScreen.id)
        if (auto e = compile(litScreen, "lit", shaders::kLitVertex, shaders::kLitFragment, c, stats, "#define SCREEN_OUTLINE\n"))
          return e;
      if (!edges.id)
        if (auto e = compile(edges, "edges", shaders::kSkyVertex, shaders::kEdgeFragment, c, stats)) return e;
    } else {
      if (!litHull.id)
        if (auto e = compile(litHull, "lit_hull", shaders::kLitVertex, shaders::kLitFragment, c, stats)) return e;
      if (!outline.id)
        if (auto e = compile(outline, "outline", shaders::kOutlineVertex, shaders::kOutlineFragment, c, stats)) return e;
    }
    return std::nullopt;
  }

  std::optional<std::string> makeBuffers() {
    glGenBuffers(1, &instanceVbo);
    const float corners[] = {-1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1};
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);

    // Blob shadows: corner, then (centre, radius) and alpha per instance.
    glGenVertexArrays(1, &shadowVao);
    glGenBuffers(1, &shadowVbo);
    glBindVertexArray(shadowVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);

    // Particles: corner, then position and size, colour, (rotation, aspect) per instance.
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    for (GLuint a = 1; a <= 3; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 12 * sizeof(float), reinterpret_cast<void*>((a - 1) * 4 * sizeof(float)));
      glVertexAttribDivisor(a, 1);
    }

    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glGenBuffers(1, &uiIbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    const GLsizei stride = sizeof(UiVertex);
    const std::pair<GLint, std::size_t> uiAttribs[] = {
        {2, offsetof(UiVertex, position)}, {2, offsetof(UiVertex, uv)},      {4, offsetof(UiVertex, color)},
        {2, offsetof(UiVertex, local)},    {2, offsetof(UiVertex, halfSize)}, {4, offsetof(UiVertex, shape)}};
    for (GLuint a = 0; a < 6; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, uiAttribs[a].first, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(uiAttribs[a].second));
    }
    glBindVertexArray(0);
    return std::nullopt;
  }

  // An 8-bit RGBA target of w x h, read pixel for pixel.
  static void sizeTarget(GLuint tex, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }

  // The screen outline's information target beside the colour (made on the path's first frame).
  void ensureInfoTarget() {
    if (infoTex && infoW == fboW && infoH == fboH) return;
    if (!infoTex) {
      glGenTextures(1, &infoTex);
      glGenFramebuffers(1, &edgeFbo);
    }
    sizeTarget(infoTex, fboW, fboH);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, infoTex, 0);
    // The edge pass draws into the colour while it reads the information: another framebuffer,
    // so that no texture it reads is attached to the one it draws into.
    glBindFramebuffer(GL_FRAMEBUFFER, edgeFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
    infoW = fboW;
    infoH = fboH;
  }

  void ensureTarget(int w, int h) {
    if (fbo && w == fboW && h == fboH) return;
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenTextures(1, &colorTex);
      glGenRenderbuffers(1, &depthRb);
    }
    // The colour is a texture so that showing the frame is one draw of it (see showFrame).
    sizeTarget(colorTex, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    fboW = w;
    fboH = h;
    drawn = false;
  }

  GpuMesh upload(const MeshData& m) {
    GpuMesh g;
    std::vector<float> data;
    data.reserve(m.vertexCount() * 11);
    for (std::size_t i = 0; i < m.vertexCount(); ++i) {
      const Vec3 &p = m.positions[i], &n = m.normals[i];
      const Vec3 o = i < m.outlineNormals.size() ? m.outlineNormals[i] : n;
      const Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
      data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, o.x, o.y, o.z, uv.x, uv.y});
    }
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)), m.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 11 * sizeof(float);
    const int sizes[] = {3, 3, 3, 2};
    std::size_t offset = 0;
    for (GLuint a = 0; a < 4; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
      offset += static_cast<std::size_t>(sizes[a]);
    }
    for (GLuint a = 4; a < 15; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(m.indices.size());
    return g;
  }

  GpuMesh* meshFor(const std::shared_ptr<const MeshData>& m) {
    if (!m || m->indices.empty()) return nullptr;
    auto it = meshes.find(m.get());
    if (it != meshes.end()) {
      if (it->second.source.lock() == m) return &it->second;
      freeMesh(it->second);  // the address was reused by another mesh
      meshes.erase(it);
    }
    GpuMesh g = upload(*m);
    g.source = m;
    return &meshes.emplace(m.get(), g).first->second;
  }

  void dropDeadMeshes() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (it->second.source.expired()) {
        freeMesh(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
  }

  GLuint uploadPicture(const Image& img) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Bottom row first, so that v = 0 is the bottom of the picture.
    std::vector<std::uint8_t> flipped(img.rgba.size());
    const std::size_t row = static_cast<std::size_t>(img.width) * 4;
    for (int y = 0; y < img.height; ++y)
      std::memcpy(&flipped[static_cast<std::size_t>(y) * row], &img.rgba[static_cast<std::size_t>(img.height - 1 - y) * row], row);
    uploadMipmapped(GL_RGBA8, GL_RGBA, 4, img.width, img.height, std::move(flipped));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
  }

  GLuint textureFor(const std::string& name) {
    if (name.empty()) return 0;
    auto it = textures.find(name);
    if (it != textures.end()) return it->second;
    const Image* img = Images::find(name);
    const GLuint t = img ? uploadPicture(*img) : 0;
    textures.emplace(name, t);
    return t;
  }

  GLuint fontTexture(const Font* f) {
    auto it = fontTextures.find(f);
    if (it != fontTextures.end()) return it->second;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    uploadMipmapped(GL_R8, GL_RED, 1, Font::kAtlasSize, Font::kAtlasSize, f->atlas());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    fontTextures.emplace(f, t);
    return t;
  }
};

Renderer::Renderer(Engine& engine) : engine_(engine) {
  const Json& settings = engine.projectSettings();
  if (!settings.contains("render")) return;
  const Json& s = settings["render"];
  auto warn = [](const std::string& what) { Log::warning("project.json: render: " + what); };
  if (!s.is_object()) {
    warn("expected an object");
    return;
  }
  if (!s.contains("outline")) return;
  const Json& outline = s["outline"];
  if (outline == "screen") outlineMode_ = OutlineMode::Screen;
  else if (outline == "hull") outlineMode_ = OutlineMode::Hull;
  else warn("\"outline\" must be \"screen\" or \"hull\", got " + outline.dump());
}

Renderer::~Renderer() { attach(nullptr); }

bool Renderer::ready() {
  if (!gl_) return false;
  if (!window_ || windowLife_.expired()) {
    gl_->contextGone = true;
    gl_.reset();
    window_ = nullptr;
    return false;
  }
  window_->makeCurrent();
  return true;
}

std::optional<std::string> Renderer::attach(Window* window) {
  if (ready()) gl_.reset();  // frees the GL objects while their context is current
  gl_.reset();
  window_ = nullptr;
  windowLife_.reset();
  if (!window) return std::nullopt;
  if (!window->isOpen()) return std::string("the window is not open");
  window->makeCurrent();
  auto gl = std::make_unique<Gl>();
  programs_ = {};
  if (auto error = gl->init(programCacheFile_, programs_, outlineMode_)) return error;
  if (!programs_.ignored.empty())
    Log::info("shader program cache " + programCacheFile_.string() + " not used (" + programs_.ignored + "); rebuilt");
  gl_ = std::move(gl);
  window_ = window;
  windowLife_ = window->contextToken();
  return std::nullopt;
}

namespace {

void fillInstance(Instance& out, const Mat4& model, const Material& m, float outlinePx) {
  std::memcpy(out.model, glm::value_ptr(model), sizeof out.model);
  const glm::mat3 linear(model);
  const float det = glm::determinant(linear);
  const glm::mat3 normal = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(linear)) : linear;
  std::memcpy(out.normal, glm::value_ptr(normal), sizeof out.normal);
  out.color = mainColorOf(m);
  out.outline = m.vector("_OutlineColor");
  out.color2 = m.hasColor("_StripeColor") ? m.vector("_StripeColor") : Vec4(1);
  out.params = Vec4(outlinePx * m.getFloat("_OutlineWidth", 1), m.getFloat("_SwipeOpacity", 1),
                    m.getFloat("_StripeLength", 0), 0);
}

}  // namespace

void Renderer::beginFrame(int w, int h, const Rgba& clear) {
  Gl& g = *gl_;
  g.ensureTarget(w, h);
  const bool screenOutline = outlineMode_ == OutlineMode::Screen;
  if (screenOutline) g.ensureInfoTarget();
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  setDrawBuffers(1);
  glViewport(0, 0, w, h);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);  // left-handed world: front faces wind clockwise on screen
  glCullFace(GL_BACK);
  glClearColor(clear.r, clear.g, clear.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (screenOutline) {
    // Nothing, as far away as can be. (The ink is read only where an outlined mesh wrote it.)
    setDrawBuffers(2);
    const GLfloat nothing[4] = {1, 1, 0, 0};
    glClearBufferfv(GL_COLOR, 1, nothing);
    setDrawBuffers(1);
  }
}

// What the frame's draws write: 1 the colour alone (the sky, shadows, blended meshes, particles),
// 2 also the screen outline's information (opaque meshes).
void Renderer::setDrawBuffers(int targets) {
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, targets >= 2 ? GLenum(GL_COLOR_ATTACHMENT1) : GLenum(GL_NONE)};
  glDrawBuffers(gl_->infoTex ? 2 : 1, buffers);
}

void Renderer::drawSky(const Material& m) {
  Gl& g = *gl_;
  glUseProgram(g.sky.id);
  glUniform4fv(g.sky.at("u_top"), 1, glm::value_ptr(m.vector("_Color1")));
  glUniform4fv(g.sky.at("u_bottom"), 1, glm::value_ptr(m.vector("_Color3")));
  glUniform4fv(g.sky.at("u_middle"), 1, glm::value_ptr(m.vector("_Color2")));
  glUniform1i(g.sky.at("u_hasMiddle"), m.hasColor("_Color2") ? 1 : 0);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(g.shadowVao);  // any VAO: the sky reads no attributes
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  ++stats_.instances;
  ++stats_.triangles;
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
}

void Renderer::drawUi(int w, int h) {
  Gl& g = *gl_;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  if (g.uiList.indices.empty()) return;
  glUseProgram(g.ui.id);
  glUniform2f(g.ui.at("u_screen"), static_cast<float>(w), static_cast<float>(h));
  glUniform1i(g.ui.at("u_tex"), 0);
  glBindVertexArray(g.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
  glBufferData(GL_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(g.uiList.vertices.size() * sizeof(UiVertex)),
               g.uiList.vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.uiIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(g.uiList.indices.size() * sizeof(std::uint32_t)),
               g.uiList.indices.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  for (const UiDrawCommand& c : g.uiList.commands) {
    GLuint tex = 0;
    if (c.font)
      tex = g.fontTexture(c.font);
    else if (c.picture)
      tex = g.textureFor(c.picture->name);
    glBindTexture(GL_TEXTURE_2D, tex);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(c.firstIndex * sizeof(std::uint32_t)));
    ++stats_.drawCalls;
    ++stats_.instances;
    stats_.triangles += static_cast<int>(c.indexCount / 3);
  }
  stats_.uiQuads = static_cast<int>(g.uiList.quadCount());
  glDisable(GL_BLEND);
}

// One draw of the frame's texture over the window rather than glBlitFramebuffer: the same copy,
// but a blit's first use costs software drivers a compile of their own (50 ms or more under
// llvmpipe, paid by the first frame the player sees).
void Renderer::showFrame(int w, int h) {
  Gl& g = *gl_;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(g.copy.id);
  glUniform1i(g.copy.at("u_frame"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.colorTex);
  glBindVertexArray(g.shadowVao);  // any VAO: the copy reads no attributes
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D, 0);  // the next frame draws into it
  glBindVertexArray(0);
  g.drawn = true;
}

bool Renderer::drawSplash(std::string_view title) {
  stats_ = {};
  if (!ready()) return false;
  Gl& g = *gl_;
  const int w = window_->width(), h = window_->height();
  const MaterialPtr sky = engine_.system<Materials>().find("Sky");
  // Never black, even without a sky: its default top colour under everything.
  beginFrame(w, h, sky ? sky->color("_Color1") : Rgba(0.38f, 0.70f, 1.0f));
  if (sky) drawSky(*sky);

  // The title as a UI text draws it: white glyphs over eight offset copies in the outline colour.
  g.uiList.clear();
  const Font* font = title.empty() ? nullptr : Font::get();
  if (font) {
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    TextStyle style;
    style.size = std::min(H * 0.085f, W * 0.16f);
    style.align = TextAlign::MiddleCenter;
    style.wrap = false;
    style.shrinkToFit = true;
    const Vec2 box(W * 0.9f, style.size * 1.6f);
    const Vec2 origin(W * 0.05f, H * 0.62f - box.y * 0.5f);  // the box's bottom-left corner
    const TextLayout layout = font->layout(title, box, style);
    auto pass = [&](Vec2 offset, const Vec4& colour) {
      for (const GlyphQuad& q : layout.glyphs) {
        const Vec2 lo = origin + q.min + offset, hi = origin + q.max + offset;
        const Vec2 corners[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
        const Vec2 uvs[4] = {q.uvMin, {q.uvMin.x, q.uvMax.y}, q.uvMax, {q.uvMax.x, q.uvMin.y}};
        UiVertex v[4];
        for (int i = 0; i < 4; ++i) {
          v[i].position = corners[i];
          v[i].uv = uvs[i];
          v[i].color = colour;
          v[i].local = corners[i] - (lo + hi) * 0.5f;
          v[i].halfSize = (hi - lo) * 0.5f;
          v[i].shape = Vec4(static_cast<float>(UiShade::Glyph), 0, 2, 1);
        }
        g.uiList.quad(v, nullptr, font);
      }
    };
    const float outline = std::max(2.0f, layout.fontSize * 0.05f);
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i) * kPi / 4;
      pass(Vec2(std::cos(a), std::sin(a)) * outline, Vec4(0.10f, 0.16f, 0.36f, 1));
    }
    pass(Vec2(0), Vec4(1));
  }
  drawUi(w, h);
  showFrame(w, h);
  return true;
}

void Renderer::render() {
  stats_ = {};
  if (!ready()) return;
  Gl& g = *gl_;
  const int w = window_->width(), h = window_->height();
  RenderScene* scene = engine_.findSystem<RenderScene>();
  Camera* camera = scene ? Camera::main() : nullptr;
  Sky* sky = scene ? Sky::main() : nullptr;
  const bool screenOutline = outlineMode_ == OutlineMode::Screen;
  ProgramCacheStats later;  // a path the attach did not build for: built here, without the cache
  if (auto error = g.compileOutlinePath(nullptr, later, outlineMode_)) {
    Log::error("renderer: " + *error);
    return;
  }
  beginFrame(w, h, camera ? camera->background : Rgba(0.08f, 0.08f, 0.1f));
  auto draw = [&](int triangles, int instances) {
    ++stats_.drawCalls;
    stats_.instances += instances;
    stats_.triangles += triangles * instances;
  };

  Vec3 skyTop(0.6f, 0.75f, 1.0f), skyBottom(0.9f, 0.85f, 0.8f);
  if (sky && sky->material) {
    skyTop = Vec3(sky->material->vector("_Color1"));
    skyBottom = Vec3(sky->material->vector("_Color3"));
    drawSky(*sky->material);
  }

  if (camera) {
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 viewProj = camera->projection(aspect) * camera->view();
    const auto planes = frustumPlanes(viewProj);
    const Vec3 camPos = camera->node().position();
    const float outlinePx = static_cast<float>(h) * 0.0022f;

    // Static groups (level geometry of meshes of its own): rebuilt when the set of static
    // renderers or one of their poses changed. Static primitives (props) are drawn as copies
    // with the moving meshes below, each culled and given its level of detail by itself.
    {
      auto merged = [](const MeshRenderer* r) { return r->isStatic && !r->hasPrimitiveMesh(); };
      bool dirty = g.staticVersion != scene->staticVersion();
      std::size_t count = 0;
      for (MeshRenderer* r : scene->renderers()) {
        if (!merged(r)) continue;
        const unsigned pose = r->node().poseVersion();
        if (count >= g.staticPoses.size() || g.staticPoses[count].first != r || g.staticPoses[count].second != pose)
          dirty = true;
        ++count;
      }
      dirty = dirty || count != g.staticPoses.size();
      if (dirty) {
        for (auto& s : g.statics) Gl::freeMesh(s.gpu);
        g.statics.clear();
        g.staticPoses.clear();
        for (MeshRenderer* r : scene->renderers()) {
          if (!merged(r)) continue;
          g.staticPoses.emplace_back(r, r->node().poseVersion());
          const auto& mesh = r->mesh();
          if (!mesh || mesh->indices.empty()) continue;
          const MaterialPtr& mat = r->sharedMaterial();
          const bool outline = r->outline && mat->hasColor("_OutlineColor");
          auto it = std::find_if(g.statics.begin(), g.statics.end(), [&](const StaticGroup& s) { return s.material == mat && s.outline == outline; });
          if (it == g.statics.end()) {
            g.statics.push_back({mat, outline, std::make_shared<MeshData>(), {}, {}, 1, {}});
            it = std::prev(g.statics.end());
          }
          MeshData& out = *it->merged;
          const Mat4& m = r->node().localToWorld();
          const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
          const auto base = static_cast<std::uint32_t>(out.positions.size());
          it->partStarts.push_back(base);
          for (std::size_t i = 0; i < mesh->vertexCount(); ++i) {
            out.positions.push_back(Vec3(m * Vec4(mesh->positions[i], 1)));
            out.normals.push_back(normalizeSafe(nm * mesh->normals[i]));
            out.outlineNormals.push_back(normalizeSafe(nm * mesh->outlineNormals[i]));
            out.uvs.push_back(mesh->uvs[i]);
          }
          for (std::uint32_t idx : mesh->indices) out.indices.push_back(base + idx);
        }
        for (auto& s : g.statics) {
          cutIntoSlabs(s);
          s.gpu = g.upload(*s.merged);
        }
        g.staticVersion = scene->staticVersion();
      }
    }

    // Moving renderers and static props, grouped into instanced batches; blended ones sorted
    // far to near.
    g.batchIndex.clear();
    g.batches.clear();
    g.blended.clear();
    g.outlinedRects.clear();
    auto addOutlined = [&](const Bounds& box) {
      PixelRect rect;
      if (screenRectOf(viewProj, box, camera->nearClip * 0.5f, w, h, rect)) g.outlinedRects.push_back(rect);
    };
    const float pxPerUnitAtOne = static_cast<float>(h) / (2 * std::tan(camera->liveFieldOfView() * kDegToRad * 0.5f));
    const Vec3 camFwd = camera->node().forward();
    for (MeshRenderer* r : scene->renderers()) {
      if (r->isStatic && !r->hasPrimitiveMesh()) continue;
      const std::shared_ptr<const MeshData>* meshRef = &r->mesh();
      if (!*meshRef || (*meshRef)->indices.empty()) continue;
      const Bounds b = r->worldBounds();
      const float radius = glm::length(b.extents);
      const float depth = std::max(glm::dot(b.center - camPos, camFwd), camera->nearClip);
      const float radiusPx = radius / depth * pxPerUnitAtOne;
      if (!sphereVisible(planes, b.center, radius) || radiusPx < kCullBelowPx) {
        ++stats_.culled;
        r->drawnDetail_ = -1;
        continue;
      }
      std::shared_ptr<const MeshData> coarse;
      if (r->hasPrimitiveMesh() && hasCoarseDetail(r->shape())) {
        r->drawnDetail_ = static_cast<std::int8_t>(detailFor(radiusPx, r->drawnDetail_));
        if (r->drawnDetail_ > 0) {
          coarse = primitiveMesh(r->shape(), r->drawnDetail_);
          meshRef = &coarse;
        }
      }
      const auto& mesh = *meshRef;
      const Material& mat = *r->sharedMaterial();
      const int kind = kindOf(mat.shader());
      GLuint tex0 = 0, tex1 = 0;
      if (kind == 2) {
        tex0 = g.textureFor(mat.texture("_EyeTexture"));
        tex1 = g.textureFor(mat.texture("_MouthTexture"));
      } else {
        tex0 = g.textureFor(mat.texture("_MainTex"));
      }
      const bool outline = r->outline && kind != 2 && kind != 3 && mat.hasColor("_OutlineColor");
      Instance inst;
      fillInstance(inst, r->node().localToWorld(), mat, outlinePx);
      BatchKey key{mesh.get(), kind, tex0, tex1, outline};
      if (screenOutline && outline && !mat.transparent()) addOutlined(b);
      if (mat.transparent()) {
        Blended bl{glm::length(b.center - camPos), {key, g.meshFor(mesh), {inst}, 0}};
        g.blended.push_back(std::move(bl));
        continue;
      }
      auto [it, fresh] = g.batchIndex.emplace(key, g.batches.size());
      if (fresh) g.batches.push_back({key, g.meshFor(mesh), {}, 0});
      g.batches[it->second].instances.push_back(inst);
    }
    for (auto& s : g.statics) {
      Instance inst;
      fillInstance(inst, Mat4(1), *s.material, outlinePx);
      inst.params.w = static_cast<float>(kLastId - (&s - g.statics.data()) % kStaticIds);  // one for all its slabs
      const int kind = kindOf(s.material->shader());
      const GLuint tex0 = kind == 2 ? g.textureFor(s.material->texture("_EyeTexture")) : g.textureFor(s.material->texture("_MainTex"));
      const GLuint tex1 = kind == 2 ? g.textureFor(s.material->texture("_MouthTexture")) : 0;
      BatchKey key{s.merged.get(), kind, tex0, tex1, s.outline};
      // One range for each run of neighbouring slabs in view at one level.
      for (auto& slab : s.slabs) {
        if (!boxVisible(planes, slab.bounds)) {
          ++stats_.culled;
          slab.level = -1;
          continue;
        }
        const Vec3 nearest = glm::clamp(camPos, slab.bounds.center - slab.bounds.extents, slab.bounds.center + slab.bounds.extents);
        slab.level = slabLevel(glm::length(nearest - camPos), slab.level, s.levels);
        if (screenOutline && s.outline && !s.material->transparent())
          for (const Bounds& part : slab.parts) addOutlined(part);
      }
      for (int level = 0; level < s.levels; ++level) {
        for (std::size_t i = 0; i < s.slabs.size();) {
          if (s.slabs[i].level != level) {
            ++i;
            continue;
          }
          Batch range{key, &s.gpu, {inst}, 0, s.slabs[i].firstIndex[level], 0};
          for (; i < s.slabs.size() && s.slabs[i].level == level; ++i) range.indexCount += s.slabs[i].indexCount[level];
          if (range.indexCount == 0) continue;
          if (s.material->transparent()) {
            g.blended.push_back({0, std::move(range)});
          } else {
            g.batches.push_back(std::move(range));
            ++stats_.staticBatches;
          }
        }
      }
    }
    std::sort(g.blended.begin(), g.blended.end(), [](const Blended& a, const Blended& b) { return a.distance > b.distance; });

    // One upload for every instance of the frame, each copy given its id for the screen outline
    // (the static groups have theirs, the last ones).
    g.frameInstances.clear();
    if (screenOutline) std::stable_partition(g.batches.begin(), g.batches.end(), [](const Batch& b) { return b.key.outline; });
    constexpr int copyIds = kLastId - kStaticIds;
    int copies = 0;
    float widestOutline = 0;
    for (const auto& b : g.batches)
      if (b.key.outline)
        for (const Instance& inst : b.instances) widestOutline = std::max(widestOutline, inst.params.x);
    const EdgeTaps taps = edgeTapsFor(widestOutline);
    g.palette.clear();
    for (auto& b : g.batches) {
      if (b.indexCount < 0)
        for (Instance& inst : b.instances) inst.params.w = static_cast<float>(copies++ % copyIds + 1);
      if (screenOutline && b.key.outline)
        for (Instance& inst : b.instances) inst.outline.a = inkOf(inst, taps, g.palette);
      b.first = g.frameInstances.size();
      g.frameInstances.insert(g.frameInstances.end(), b.instances.begin(), b.instances.end());
    }
    for (auto& bl : g.blended) {
      bl.batch.first = g.frameInstances.size();
      g.frameInstances.push_back(bl.batch.instances.front());
    }
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.frameInstances.size() * sizeof(Instance)), g.frameInstances.data(), GL_STREAM_DRAW);

    Sun* sun = Sun::main();
    const Vec3 sunDir = sun ? sun->direction() : normalizeSafe(Vec3(0.3f, -1, 0.5f));
    const Rgba sc = sun ? sun->color : Rgba(1, 1, 1);
    const float intensity = sun ? sun->intensity : 1.0f;
    const float shadowStrength = sun ? sun->shadowStrength : 0.6f;
    if (!screenOutline) {
      glUseProgram(g.outline.id);
      glUniformMatrix4fv(g.outline.at("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform2f(g.outline.at("u_viewport"), static_cast<float>(w), static_cast<float>(h));
    }
    Program& lit = screenOutline ? g.litScreen : g.litHull;
    glUseProgram(lit.id);
    glUniformMatrix4fv(lit.at("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(lit.at("u_sunDir"), 1, glm::value_ptr(sunDir));
    glUniform3f(lit.at("u_sunColor"), sc.r * intensity, sc.g * intensity, sc.b * intensity);
    glUniform1f(lit.at("u_shadowStrength"), shadowStrength);
    glUniform3fv(lit.at("u_skyTop"), 1, glm::value_ptr(skyTop));
    glUniform3fv(lit.at("u_skyBottom"), 1, glm::value_ptr(skyBottom));
    glUniform3fv(lit.at("u_cameraPos"), 1, glm::value_ptr(camPos));
    glUniform1i(lit.at("u_tex0"), 0);
    glUniform1i(lit.at("u_tex1"), 1);
    if (screenOutline) glUniform1f(lit.at("u_depthScale"), kInfoDepthSteps / camera->farClip);

    auto drawBatch = [&](const Batch& b, bool outlinePass) {
      if (!b.mesh) return;
      glBindVertexArray(b.mesh->vao);
      glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
      const std::size_t base = b.first * sizeof(Instance);
      for (GLuint a = 0; a < 8; ++a)
        glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + a * 4 * sizeof(float)));
      for (GLuint a = 0; a < 3; ++a)
        glVertexAttribPointer(12 + a, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, normal) + a * 3 * sizeof(float)));
      if (!outlinePass) {
        glUniform1i(lit.at("u_kind"), b.key.kind);
        glUniform1i(lit.at("u_hasTex0"), b.key.tex0 ? 1 : 0);
        if (screenOutline) glUniform1i(lit.at("u_outlined"), b.key.outline ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, b.key.tex0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, b.key.tex1);
      }
      const auto n = static_cast<GLsizei>(b.instances.size());
      const GLsizei count = b.indexCount < 0 ? b.mesh->indexCount : b.indexCount;
      glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                              reinterpret_cast<void*>(static_cast<std::size_t>(b.firstIndex) * sizeof(std::uint32_t)), n);
      draw(count / 3, n);
    };

    if (screenOutline) {
      setDrawBuffers(2);
      // The edge pass reads what these draws write, so the GL must have filled them all first.
      // Flushed in parts, a software driver's threads fill the first parts while the later ones
      // are still being shaded and binned here, and less is left to wait for at the edge pass.
      auto trianglesOf = [](const Batch& b) {
        if (!b.mesh) return std::size_t{0};
        return static_cast<std::size_t>(b.indexCount < 0 ? b.mesh->indexCount : b.indexCount) / 3 * b.instances.size();
      };
      std::size_t opaque = 0, sent = 0;
      for (const Batch& b : g.batches) opaque += trianglesOf(b);
      int part = 1;
      // The level geometry first: the ground and the road cover most of the frame, and filled
      // while the copies are shaded here they are not what is left for the edge pass to wait for.
      // (Drawn last, the wait there was about 0.8 ms longer. Where a copy and the ground meet at
      // exactly one depth the copy now shows: a pixel or so at the foot of a grass tuft.)
      std::stable_partition(g.batches.begin(), g.batches.end(), [](const Batch& b) { return b.indexCount >= 0; });
      for (const Batch& b : g.batches) {
        drawBatch(b, false);
        sent += trianglesOf(b);
        if (part < kOpaqueParts && sent * kOpaqueParts >= opaque * static_cast<std::size_t>(part)) {
          glFlush();
          while (part < kOpaqueParts && sent * kOpaqueParts >= opaque * static_cast<std::size_t>(part)) ++part;
        }
      }
      setDrawBuffers(1);
      if (widestOutline > 0) {
        const int beforeOutlines = stats_.triangles;
        drawEdges(widestOutline, pxPerUnitAtOne, camera->farClip);
        stats_.outlineTriangles = stats_.triangles - beforeOutlines;
      }
    } else {
      for (const Batch& b : g.batches) drawBatch(b, false);
      glUseProgram(g.outline.id);
      glCullFace(GL_FRONT);
      const int beforeOutlines = stats_.triangles;
      for (const Batch& b : g.batches)
        if (b.key.outline) drawBatch(b, true);
      stats_.outlineTriangles = stats_.triangles - beforeOutlines;
      glCullFace(GL_BACK);
    }

    // Blob shadows on the ground, softly blended, never writing depth.
    std::vector<float> shadowData;
    const float strength = std::clamp(shadowStrength / 0.6f, 0.0f, 1.5f);
    PhysicsWorld* physics = engine_.findSystem<PhysicsWorld>();
    for (BlobShadow* s : scene->shadows()) {
      Vec3 p = s->node().position();
      float radius = s->radius, alpha = s->opacity * strength;
      if (physics && s->groundMask.bits) {
        RayHit hit;
        const float lift = 0.25f;  // from just above the node, so feet on the ground still hit it
        if (!physics->raycast(p + Vec3(0, lift, 0), Vec3(0, -1, 0), s->maxHeight + lift, hit, s->groundMask, RayTriggers::Ignore))
          continue;
        const float rise = clamp01((p.y - hit.point.y) / std::max(s->maxHeight, 1e-3f));
        p = hit.point;
        radius *= 1 - 0.5f * rise;
        alpha *= 1 - rise;
      }
      p += s->offset;
      if (alpha <= 0 || !sphereVisible(planes, p, radius)) continue;
      shadowData.insert(shadowData.end(), {p.x, p.y, p.z, radius, clamp01(alpha)});
    }
    if (!shadowData.empty()) {
      glUseProgram(g.shadow.id);
      glUniformMatrix4fv(g.shadow.at("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform3f(g.shadow.at("u_shadowColor"), 0.05f, 0.04f, 0.12f);
      glBindBuffer(GL_ARRAY_BUFFER, g.shadowVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadowData.size() * sizeof(float)), shadowData.data(), GL_STREAM_DRAW);
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1, -4);
      glDisable(GL_CULL_FACE);
      glBindVertexArray(g.shadowVao);
      const auto n = static_cast<GLsizei>(shadowData.size() / 5);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, n);
      draw(2, n);
      glDisable(GL_POLYGON_OFFSET_FILL);
      glEnable(GL_CULL_FACE);
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
    }

    // Blended meshes, far to near.
    if (!g.blended.empty()) {
      glUseProgram(lit.id);
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      for (const Blended& bl : g.blended) drawBatch(bl.batch, false);
      glDepthMask(GL_TRUE);
      glDisable(GL_BLEND);
    }
    drawParticles(*camera, viewProj);
  }

  // The UI pass, over everything.
  buildUiDrawList(engine_, g.uiList);
  addScreenFade(camera, w, h);
  drawUi(w, h);
  showFrame(w, h);  // shown on the window at its next present
  if (++g.frameCounter % 600 == 0) g.dropDeadMeshes();
}

void Renderer::drawEdges(float widestPx, float pxPerUnitAtOne, float farClip) {
  Gl& g = *gl_;
  glBindFramebuffer(GL_FRAMEBUFFER, g.edgeFbo);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glUseProgram(g.edges.id);
  const float steps = kInfoDepthSteps / farClip;  // depth steps a unit
  const EdgeTaps taps = edgeTapsFor(widestPx);
  glUniform1i(g.edges.at("u_info"), 0);
  glUniform1i(g.edges.at("u_near"), taps.nearPx);
  glUniform1i(g.edges.at("u_far"), taps.farPx);
  if (!g.palette.empty())
    glUniform3fv(g.edges.at("u_palette"), static_cast<GLsizei>(g.palette.size()), glm::value_ptr(g.palette[0]));
  glUniform1f(g.edges.at("u_gap"), kEdgeGap * steps);
  glUniform1f(g.edges.at("u_gapPerStep"), kEdgeGapPx / pxPerUnitAtOne);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.infoTex);
  glBindVertexArray(g.shadowVao);  // any VAO: the pass reads no attributes
  // Only near the outlined meshes: a pixel farther than the widest outline from all of them
  // takes no ink. Software drivers shade every pixel a triangle covers whether it keeps it or
  // not, so the pass is cut to those squares with the scissor (a whole-frame triangle each).
  coverWithTiles(g.outlinedRects, g.fboW, g.fboH, std::ceil(widestPx) + 1, g.edgeTiles, g.edgeRects);
  const bool whole = g.edgeRects.size() == 1 && g.edgeRects[0] == std::array<int, 4>{0, 0, g.fboW, g.fboH};
  if (!whole) glEnable(GL_SCISSOR_TEST);
  for (const auto& r : g.edgeRects) {
    if (!whole) glScissor(r[0], r[1], r[2], r[3]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    ++stats_.instances;
    ++stats_.triangles;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);  // the next frame draws into it
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

void Renderer::drawParticles(const Camera& camera, const Mat4& viewProj) {
  ParticleWorld* world = engine_.findSystem<ParticleWorld>();
  if (!world) return;
  Gl& g = *gl_;
  struct Draw {
    float depth;
    std::size_t first, count;
    GLuint texture;
    bool additive;
  };
  std::vector<Draw> draws;
  std::vector<float>& data = g.particleData;
  data.clear();
  const Vec3 camPos = camera.node().position(), fwd = camera.node().forward();
  for (ParticleSystem* ps : world->systems()) {
    if (!ps->isActiveAndEnabled() || ps->particles().empty() || Canvas::of(ps->node())) continue;
    const GLuint tex = g.textureFor(particlePicture(static_cast<int>(ps->desc.look), ps->desc.spriteIndex));
    if (!tex) continue;
    // Far to near within a system, so the blended quads overlap properly.
    std::vector<std::pair<float, std::size_t>> depthOf;
    const auto& live = ps->particles();
    for (std::size_t i = 0; i < live.size(); ++i) {
      const float d = glm::dot(ps->worldPosition(live[i]) - camPos, fwd);
      if (d > camera.nearClip) depthOf.emplace_back(d, i);
    }
    if (depthOf.empty()) continue;
    std::sort(depthOf.begin(), depthOf.end(), [](auto& a, auto& b) { return a.first > b.first; });
    const float aspect = ps->desc.look == ParticleLook::Confetti ? 0.55f : 1.0f;
    const std::size_t first = data.size() / 12;
    float sum = 0;
    for (auto [d, i] : depthOf) {
      const Particle& p = live[i];
      const Vec3 wp = ps->worldPosition(p);
      data.insert(data.end(), {wp.x, wp.y, wp.z, p.size, p.color.r, p.color.g, p.color.b, p.color.a,
                               p.rotation * kDegToRad, aspect, 0, 0});
      sum += d;
    }
    draws.push_back({sum / static_cast<float>(depthOf.size()), first, depthOf.size(), tex, ps->desc.look == ParticleLook::Spark});
  }
  if (draws.empty()) return;
  std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.depth > b.depth; });
  glUseProgram(g.particle.id);
  glUniformMatrix4fv(g.particle.at("u_viewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(g.particle.at("u_camRight"), 1, glm::value_ptr(camera.node().right()));
  glUniform3fv(g.particle.at("u_camUp"), 1, glm::value_ptr(camera.node().up()));
  glUniform1i(g.particle.at("u_tex"), 0);
  glBindVertexArray(g.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.particleVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
  for (const Draw& d : draws) {
    for (GLuint a = 1; a <= 3; ++a)
      glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 12 * sizeof(float),
                            reinterpret_cast<void*>((d.first * 12 + (a - 1) * 4) * sizeof(float)));
    if (d.additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, d.texture);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(d.count));
    ++stats_.drawCalls;
    stats_.particles += static_cast<int>(d.count);
  }
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void Renderer::addScreenFade(const Camera* camera, int w, int h) {
  const FeedbackSystem* fx = engine_.findSystem<FeedbackSystem>();
  if (!fx || fx->fade().coverage <= 0) return;
  const ScreenFade& fade = fx->fade();
  const Vec2 screen(static_cast<float>(w), static_cast<float>(h));
  Vec2 centre = screen * 0.5f;
  if (camera) {
    const Vec3 p = camera->worldToScreenPoint(fade.center);
    if (p.z > 0) centre = Vec2(p);
  }
  // Coverage 0: the circle holds the whole screen; 1: it has closed.
  float far = 0;
  for (Vec2 corner : {Vec2(0), Vec2(screen.x, 0), screen, Vec2(0, screen.y)}) far = std::max(far, glm::length(corner - centre));
  const float radius = (1 - clamp01(fade.coverage)) * (far + 1);
  UiVertex v[4];
  const Vec2 corners[4] = {{0, 0}, {0, screen.y}, screen, {screen.x, 0}};
  for (int i = 0; i < 4; ++i) {
    v[i].position = corners[i];
    v[i].color = Vec4(0, 0, 0, 1);
    v[i].local = corners[i] - centre;
    v[i].halfSize = screen * 0.5f;
    v[i].shape = Vec4(static_cast<float>(UiShade::Hole), radius, 2, 1);
  }
  gl_->uiList.quad(v, nullptr, nullptr);
}

void Renderer::finish() {
  if (ready()) glFinish();
}

FrameCapture Renderer::capture() const {
  FrameCapture out;
  if (!gl_ || !window_ || windowLife_.expired() || !gl_->drawn) return out;
  window_->makeCurrent();
  out.width = gl_->fboW;
  out.height = gl_->fboH;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_->fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL reads bottom row first; captures are top row first.
  out.rgba.resize(raw.size());
  const std::size_t row = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.rgba[static_cast<std::size_t>(y) * row], &raw[static_cast<std::size_t>(out.height - 1 - y) * row], row);
  return out;
}

bool Renderer::screenshot(const std::filesystem::path& file) const {
  const FrameCapture c = capture();
  if (c.rgba.empty()) {
    Log::warning("screenshot " + file.string() + ": nothing has been drawn yet");
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.string().c_str(), c.width, c.height, 4, c.rgba.data(), c.width * 4)) {
    Log::warning("screenshot " + file.string() + ": cannot write the file");
    return false;
  }
  return true;
}

}  // namespace platform
