// Slip Away. The renderer: an engine system that draws the loaded scenes in the frame's render
// phase into a window's OpenGL ES 3.0 context: the sky, opaque meshes (level geometry merged into
// static batches cut into slabs, instancing for everything repeated; what lies outside the view
// or under half a pixel left out, round primitives drawn coarser the smaller they are on screen),
// outlines (see OutlineMode), blob shadows, blended meshes,
// particles (camera-facing quads, far to near; sparks add light), then the UI pass with the
// feedback sets' circular screen fade on top. Without a window attached it is the null renderer and
// draws nothing. The frame is drawn into an offscreen target and copied to the window, so
// screenshot() can read the last frame at any time (also with SDL's offscreen driver, without a
// display). Before the first scene is in place the app draws the splash instead: the sky and the
// game's title.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/engine.h"

namespace platform {

class Window;
class Camera;
class Material;

// How outlined meshes (a renderer with `outline` set whose material has "_OutlineColor") get
// their dark edge. The project picks one in assets/project.json, "render": {"outline": "screen"}
// or "hull"; screen is the default.
enum class OutlineMode {
  // The opaque pass also writes, for each pixel, which mesh it shows, how far away, and that mesh's
  // outline colour and width; then one full-screen pass draws the outline colour wherever an
  // outlined mesh lies nearer within its width. One triangle for every outline of the frame.
  Screen,
  // A second draw of each outlined mesh: its back faces pushed out along the smoothed normals by
  // a constant width on screen, at the detail the mesh is drawn at.
  Hull,
};

// What the last frame cost, filled by every render(): benches report it, tests read it.
struct FrameStats {
  int drawCalls = 0;
  int instances = 0;         // meshes drawn (an instanced call counts each copy)
  int triangles = 0;         // every triangle submitted, outlines included
  int outlineTriangles = 0;  // of them, the outlines' (the hulls, or the edge pass's: one a rectangle)
  int culled = 0;            // meshes (and static chunks) left out: outside the view or too small
  int staticBatches = 0;
  int particles = 0;
  int uiQuads = 0;
};

// How the last attach came by its shader programs.
struct ProgramCacheStats {
  int loaded = 0;       // from the program cache file
  int built = 0;        // compiled and linked from their sources
  std::string ignored;  // why the cache file was not used (damaged, another driver's); empty if it was
};

// The level of detail (0 full .. kCoarsestDetail) a round primitive is drawn at when the radius
// of its bounding sphere is `radiusPx` pixels on screen, having been drawn at `previous` in the
// frame before (-1: it was not drawn). It keeps `previous` while the size stays within 15% of
// the threshold between them, so a mesh at the border does not flicker between two levels.
int detailFor(float radiusPx, int previous);

// A frame read back: RGBA, 8 bits a channel, the top row first.
struct FrameCapture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  Rgba pixel(int x, int y) const;  // (0, 0) is the top-left corner
};

class Renderer : public EngineSystem {
 public:
  explicit Renderer(Engine& engine);
  ~Renderer() override;
  int order() const override { return 1000; }  // after every other system's render work

  // Draws into `window`'s context from now on; null detaches and frees the GL objects. When the
  // window closes first, the renderer lets go of it by itself (and draws nothing until attached
  // again). Returns the reason when the context cannot serve (shaders).
  std::optional<std::string> attach(Window* window);
  // Keeps the linked shader programs in `file` between runs: read at attach, written back when
  // a program had to be built (a damaged, foreign or stale entry is rebuilt, never trusted).
  // Empty (the default): every attach builds them all.
  void setProgramCache(std::filesystem::path file) { programCacheFile_ = std::move(file); }
  const ProgramCacheStats& programs() const { return programs_; }
  bool attached() const { return window_ && !windowLife_.expired(); }

  // The outline path, read from the project's "render" settings when the renderer is made; it
  // can be changed at any time (benchmarks compare both), and the programs a path needs are built
  // on its first frame when the attach did not build them.
  OutlineMode outlineMode() const { return outlineMode_; }
  void setOutlineMode(OutlineMode mode) { outlineMode_ = mode; }

  void render() override;
  const FrameStats& lastFrame() const { return stats_; }
  // Waits until the GL has drawn everything asked of it so far (benchmarks time whole frames).
  void finish();

  // Draws the splash as the frame, for the window's next present: the gradient of the library's
  // "Sky" material (the one a level's sky uses unless it names another) with `title` in the
  // UI's default font across the upper middle. Needs no scene and no camera. False when not
  // attached.
  bool drawSplash(std::string_view title);

  // The last frame drawn; empty when nothing was drawn yet.
  FrameCapture capture() const;
  // Writes the last frame as a PNG (folders are created); false with a warning on failure.
  bool screenshot(const std::filesystem::path& file) const;

 private:
  void beginFrame(int w, int h, const Rgba& clear);  // binds the frame's target, clears it
  void drawSky(const Material& sky);
  void drawUi(int w, int h);     // the UI list as built into the frame
  void showFrame(int w, int h);  // copies the frame to the window for its next present
  void drawParticles(const Camera& camera, const Mat4& viewProj);
  // The screen outline pass over the opaque meshes' colour; `widestPx` is the widest outline in
  // the frame, `pxPerUnitAtOne` the pixels a unit spans one unit away.
  void drawEdges(float widestPx, float pxPerUnitAtOne, float farClip);
  void setDrawBuffers(int targets);
  bool ready();  // attached to a live window, its context current
  void addScreenFade(const Camera* camera, int w, int h);

  Engine& engine_;
  Window* window_ = nullptr;
  std::weak_ptr<const bool> windowLife_;
  struct Gl;
  std::unique_ptr<Gl> gl_;
  FrameStats stats_;
  std::filesystem::path programCacheFile_;
  ProgramCacheStats programs_;
  OutlineMode outlineMode_ = OutlineMode::Screen;
};

}  // namespace platform
