// Slip Away. The UI pass as data: every visible graphic of every canvas, in drawing order, as
// screen-space quads with their shading parameters. Built by buildUiDrawList() (CPU only, so
// tests can read it); the renderer uploads and draws it in a few calls.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/math.h"

namespace platform {

class Engine;
class Font;
struct Image;

// Hole: clear inside a circle of radius shape.y around the rect's centre, the colour outside
// (the screen fade).
enum class UiShade : int { Solid = 0, Rounded = 1, Picture = 2, Glyph = 3, Hole = 4 };

struct UiVertex {
  Vec2 position{0};  // [Units: px] screen, from the bottom-left corner
  Vec2 uv{0};        // picture or atlas coordinates, v = 0 at the picture's bottom
  Vec4 color{1};     // straight alpha
  Vec2 local{0};     // [Units: px] from the rect's centre, in the rect's own axes
  Vec2 halfSize{0};  // [Units: px] of the rect
  // x: UiShade; y: corner radius [px]; z: radial fill amount (2 = no radial fill);
  // w: radial origin (1 bottom, 2 right, 3 top, 4 left), negative for counter-clockwise.
  Vec4 shape{0, 0, 2, 1};
};

struct UiDrawCommand {
  const Image* picture = nullptr;  // bound texture: a picture...
  const Font* font = nullptr;      // ...or a font atlas; neither: untextured
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
};

// What a graphic inherits while the list is built.
struct UiDrawState {
  float alpha = 1;        // product of the canvas groups above
  float scale = 1;        // screen pixels per canvas unit of the graphic's node
};

class UiDrawList {
 public:
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<UiDrawCommand> commands;

  void clear();
  // Four vertices, bottom-left, top-left, top-right, bottom-right; joins the last command when
  // the texture agrees (untextured quads join anything).
  void quad(const UiVertex v[4], const Image* picture, const Font* font);
  std::size_t quadCount() const { return indices.size() / 6; }
};

// Lays the canvases out and adds every active graphic to `out`: canvases by sort order, then
// scene order; within a canvas in hierarchy order (later draws on top). Particle systems on UI
// nodes draw there too, their positions in screen pixels and their sizes in canvas units.
// Returns the number of graphics and particle systems added.
int buildUiDrawList(Engine& engine, UiDrawList& out);

// The picture a particle look is drawn with: SoftCircle, Confetti, Spark, or for emojis by
// sprite index 0 EmojiSpy, 1 EmojiCool, 2 EmojiAngry, 3 EmojiHappy, 4 EmojiSurprised,
// 5 EmojiLove, 6 Coin, 7 Star, 8 Heart (others wrap around).
const char* particlePicture(int look, int spriteIndex);

}  // namespace platform
