// Slip Away. Fonts: a TrueType file baked once into a one-channel atlas (stb_truetype), with
// the metrics to measure and lay out lines of text. UiText lays out with it; the renderer
// uploads its atlas. Files come from assets/fonts/<name>.ttf (or .otf), else the system's fonts
// (DejaVu's folder first); a named face that is nowhere to be found stands in as the default.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace platform {

enum class TextAlign;

// One glyph placed by a layout, in the layout's space (y up, origin at the box's bottom-left).
struct GlyphQuad {
  Vec2 min{0}, max{0};
  Vec2 uvMin{0}, uvMax{0};  // in the atlas, v = 0 at the atlas's first row
};

struct TextLayout {
  std::vector<GlyphQuad> glyphs;
  float fontSize = 0;  // the size used (smaller than asked for when shrunk to fit)
  int lines = 0;       // lines shown
  Vec2 extent{0};      // width of the widest line, height of the lines shown
};

struct TextStyle {
  float size = 48;
  TextAlign align{};
  bool wrap = true;
  bool shrinkToFit = false;
  float minSize = 12;
  float lineSpacing = 1;
};

class Font {
 public:
  // The font of that name (empty: the default bold sans), loaded on first use. A named font that
  // cannot be found or read gives the default one, with one warning; null (with one warning)
  // only when the default cannot be found either.
  static Font* get(std::string_view name = {});
  static constexpr int kAtlasSize = 1024;
  static constexpr float kBakeSize = 64;

  const std::vector<std::uint8_t>& atlas() const { return atlas_; }  // kAtlasSize^2, first row first
  const std::string& name() const { return name_; }

  float lineHeight(float size) const;  // ascent - descent + gap, at that size
  float measure(std::string_view utf8, float size) const;  // width of one line
  TextLayout layout(std::string_view utf8, Vec2 box, const TextStyle& style) const;

  Font(std::string name, std::vector<unsigned char> file);
  ~Font();

 private:
  struct Glyph;
  const Glyph* glyph(std::uint32_t codepoint) const;
  float kern(std::uint32_t a, std::uint32_t b) const;
  TextLayout layoutAt(const std::vector<std::uint32_t>& text, Vec2 box, const TextStyle& style,
                      float size) const;

  std::string name_;
  std::vector<unsigned char> file_;
  std::vector<std::uint8_t> atlas_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// UTF-8 to code points; bad bytes become U+FFFD.
std::vector<std::uint32_t> decodeUtf8(std::string_view text);

}  // namespace platform
