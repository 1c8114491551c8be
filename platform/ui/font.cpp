// Slip Away. Font loading, atlas baking and text layout.
#include "platform/ui/font.h"

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace platform {

// One baked character: packed holds its atlas rectangle, its offsets from the pen and its advance,
// all in pixels at kBakeSize, so users multiply by size / kBakeSize.
struct Font::Glyph {
  std::uint32_t codepoint;
  stbtt_packedchar packed;
};

struct Font::Impl {
  // Points into the font's file_ bytes instead of copying them, so file_ must stay unchanged for
  // as long as kern() may be called.
  stbtt_fontinfo info{};
  float scale = 1;  // font units to pixels at the bake size
  float ascent = 0, descent = 0, gap = 0;  // pixels at the bake size
  std::vector<Glyph> glyphs;  // sorted by code point
};

namespace {

// The code points baked: printable ASCII, Latin-1, and a few symbols the screens use.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kRanges = {
    {32, 126}, {160, 255}, {0x2013, 0x2014}, {0x2018, 0x201D}, {0x2022, 0x2022},
    {0x2026, 0x2026}, {0x20AC, 0x20AC}, {0x2190, 0x2193}, {0x2605, 0x2606}, {0x2665, 0x2665},
    {0x2713, 0x2713}, {0xFFFD, 0xFFFD}};

constexpr const char* kDefaultFont = "DejaVuSans-Bold";

// Where a font file of that name may be: the game's own fonts, then the system's (DejaVu's
// folder first, then every family folder of the TrueType and OpenType trees), .ttf or .otf.
std::vector<std::filesystem::path> candidates(std::string_view name) {
  // These are only possible paths in order of preference, not checked for existence; Font::get()
  // opens them in turn and takes the first that loads.
  const std::string file = name.empty() ? kDefaultFont : std::string(name);
  std::vector<std::filesystem::path> out;
  Engine* e = Engine::currentOrNull();
  const std::filesystem::path assets = e ? e->assetsRoot() : std::filesystem::path(SLIPAWAY_ASSETS_DIR);
  for (const char* ext : {".ttf", ".otf"}) out.push_back(assets / "fonts" / (file + ext));
  out.push_back(std::filesystem::path("/usr/share/fonts/truetype/dejavu") / (file + ".ttf"));
  for (const char* tree : {"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"}) {
    // With the error code a missing tree gives an empty iteration instead of an exception, so
    // machines without these folders just add no candidates.
    std::error_code ec;
    std::vector<std::filesystem::path> families;
    for (const auto& entry : std::filesystem::directory_iterator(tree, ec))
      if (entry.is_directory(ec)) families.push_back(entry.path());
    std::sort(families.begin(), families.end());  // the same choice on every machine
    for (const auto& family : families)
      for (const char* ext : {".ttf", ".otf"}) out.push_back(family / (file + ext));
  }
  return out;
}

}  // namespace

// Turns bytes into code points and never fails: a bad lead byte, a wrong continuation byte or a
// sequence cut off by the end gives 0xFFFD, and decoding resumes one byte later, so the valid text
// after it survives. Example: E2 82 AC has lead E2, so two bytes follow and cp starts at 2; 82
// makes it 0x82 and AC makes it 0x20AC.
std::vector<std::uint32_t> decodeUtf8(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = c;
    if (c >= 0x80) {
      if ((c >> 5) == 6) extra = 1, cp = c & 0x1F;
      else if ((c >> 4) == 14) extra = 2, cp = c & 0x0F;
      else if ((c >> 3) == 30) extra = 3, cp = c & 0x07;
      else extra = 99;
    }
    bool ok = extra != 99 && i + extra < s.size();
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc >> 6) == 2;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Returns a shared font that stays owned by the static map, so callers must not delete it. Both
// outcomes are remembered under the requested name, which means files are searched and warnings
// logged once per name. The result is null when not even the default face loads.
Font* Font::get(std::string_view name) {
  static std::recursive_mutex lock;
  static std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts;
  static std::map<std::string, Font*, std::less<>> fallbacks;  // named faces stood in for
  std::lock_guard guard(lock);
  if (auto it = fonts.find(name); it != fonts.end()) return it->second.get();
  if (auto it = fallbacks.find(name); it != fallbacks.end()) return it->second;
  std::unique_ptr<Font> font;
  for (auto& path : candidates(name)) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    font = std::make_unique<Font>(path.stem().string(), std::move(bytes));
    // A null impl_ is how the constructor reports failure; the search then goes on with the next
    // candidate.
    if (!font->impl_) {
      Log::warning("font file " + path.string() + " cannot be read as TrueType");
      font.reset();
      continue;
    }
    break;
  }
  if (!font && !name.empty()) {
    // A display face that is not installed: the texts keep reading in the default face.
    Font* standIn = get();
    Log::warning("no font '" + std::string(name) + "' in assets/fonts or the system's fonts; using " +
                 (standIn ? standIn->name() : std::string("none")));
    fallbacks.emplace(std::string(name), standIn);
    return standIn;
  }
  if (!font) Log::warning("no font '" + std::string(kDefaultFont) + "' in assets/fonts or the system's fonts; texts stay blank");
  Font* out = font.get();
  // Reached with a null font only for the empty name; storing the null keeps later calls from
  // searching the disk again.
  fonts.emplace(std::string(name), std::move(font));
  return out;
}

// Builds everything in a local Impl and hands it to impl_ at the very end, so an early return
// leaves impl_ null. The public measuring and layout methods test for that and give blank results.
Font::Font(std::string name, std::vector<unsigned char> file) : name_(std::move(name)), file_(std::move(file)) {
  auto impl = std::make_unique<Impl>();
  if (file_.empty() || !stbtt_InitFont(&impl->info, file_.data(), stbtt_GetFontOffsetForIndex(file_.data(), 0)))
    return;
  impl->scale = stbtt_ScaleForPixelHeight(&impl->info, kBakeSize);
  int a = 0, d = 0, g = 0;
  stbtt_GetFontVMetrics(&impl->info, &a, &d, &g);
  impl->ascent = static_cast<float>(a) * impl->scale;
  impl->descent = static_cast<float>(d) * impl->scale;
  impl->gap = static_cast<float>(g) * impl->scale;

  atlas_.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  stbtt_pack_context pack;
  // The 2 is the padding in pixels between glyphs, which keeps neighbours from bleeding into each
  // other when the atlas is sampled with filtering.
  if (!stbtt_PackBegin(&pack, atlas_.data(), kAtlasSize, kAtlasSize, 0, 2, nullptr)) return;
  for (auto [first, last] : kRanges) {
    std::vector<stbtt_packedchar> chars(last - first + 1);
    stbtt_PackFontRange(&pack, file_.data(), 0, kBakeSize, static_cast<int>(first),
                        static_cast<int>(chars.size()), chars.data());
    for (std::uint32_t cp = first; cp <= last; ++cp) {
      const stbtt_packedchar& pc = chars[cp - first];
      // Characters without a bitmap are kept if they move the pen. An entry with neither bitmap
      // nor advance is dropped, and glyph() then answers with the question mark.
      if (pc.x1 > pc.x0 || cp == ' ' || pc.xadvance > 0) impl->glyphs.push_back({cp, pc});
    }
  }
  stbtt_PackEnd(&pack);
  // glyph() finds entries by binary search and relies on this order, however kRanges is arranged.
  std::sort(impl->glyphs.begin(), impl->glyphs.end(), [](auto& l, auto& r) { return l.codepoint < r.codepoint; });
  impl_ = std::move(impl);
}

Font::~Font() = default;

// Needs a non-null impl_. A character that was not baked becomes '?'; the test on cp ends the
// recursion when '?' itself is absent, and callers must then handle null.
const Font::Glyph* Font::glyph(std::uint32_t cp) const {
  auto it = std::lower_bound(impl_->glyphs.begin(), impl_->glyphs.end(), cp,
                             [](const Glyph& g, std::uint32_t c) { return g.codepoint < c; });
  if (it != impl_->glyphs.end() && it->codepoint == cp) return &*it;
  if (cp != 0xFFFD && cp != '?') return glyph('?');
  return nullptr;
}

// The font gives kerning in its own units; the scale brings it to pixels at the bake size, the
// same measure as xadvance, so the two can be added.
float Font::kern(std::uint32_t a, std::uint32_t b) const {
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a), static_cast<int>(b))) * impl_->scale;
}

// The descent is negative below the baseline, so subtracting it adds its depth. A font that did
// not load answers with the size itself, which keeps the result usable as a height.
float Font::lineHeight(float size) const {
  if (!impl_) return size;
  return (impl_->ascent - impl_->descent + impl_->gap) * size / kBakeSize;
}

// Treats the text as a single line, without wrapping, and sums at the bake size before scaling
// once at the end.
float Font::measure(std::string_view utf8, float size) const {
  if (!impl_) return 0;
  const auto cps = decodeUtf8(utf8);
  float w = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (const Glyph* g = glyph(cps[i])) w += g->packed.xadvance;
    if (i + 1 < cps.size()) w += kern(cps[i], cps[i + 1]);
  }
  return w * size / kBakeSize;
}

TextLayout Font::layout(std::string_view utf8, Vec2 box, const TextStyle& style) const {
  TextLayout out;
  if (!impl_) return out;
  const auto cps = decodeUtf8(utf8);
  float size = std::max(style.size, 0.0f);
  out = layoutAt(cps, box, style, size);
  if (style.shrinkToFit) {
    auto fits = [&](const TextLayout& l) {
      // Lines cut off for height do not show in the extent, only as absent quads, so the quads are
      // counted against the characters above the space as well as checking the width.
      const std::size_t visible = static_cast<std::size_t>(std::count_if(cps.begin(), cps.end(), [](auto c) { return c > ' '; }));
      return l.extent.x <= box.x + 0.01f && l.glyphs.size() >= visible;
    };
    // Taking the smaller value keeps a minSize above the requested size from enlarging the text.
    const float floor = std::min(style.minSize, size);
    while (!fits(out) && size > floor) {
      // Each round lays the text out afresh, since a smaller size can move the line breaks. From
      // 40 with a minimum of 20 the sizes run 40, 36.8, 33.9 and so on; the last step is clamped
      // to exactly 20, and that layout is returned whether it fits or not.
      size = std::max(floor, size * 0.92f);
      out = layoutAt(cps, box, style, size);
    }
  }
  return out;
}

// Works in three steps: break the text into lines, find how many fit the box's height, then place
// quads. Coordinates start at the box's bottom-left corner with y upwards.
TextLayout Font::layoutAt(const std::vector<std::uint32_t>& cps, Vec2 box, const TextStyle& style, float size) const {
  TextLayout out;
  out.fontSize = size;
  const float k = size / kBakeSize;
  auto advance = [&](std::size_t i) {
    const Glyph* g = glyph(cps[i]);
    return g ? g->packed.xadvance * k : 0.0f;
  };

  // Break into lines: at newlines, and at spaces when a word would pass the box's width.
  struct Line {
    std::size_t begin, end;
    float width;
  };
  std::vector<Line> lines;
  std::size_t start = 0;
  // The <= lets a text that ends in a newline produce a last empty line, and an empty text one
  // empty line.
  while (start <= cps.size()) {
    std::size_t end = start;
    float width = 0;
    std::size_t lastBreak = std::string::npos;
    float widthAtBreak = 0;
    while (end < cps.size() && cps[end] != '\n') {
      const float w = advance(end) + (end + 1 < cps.size() ? kern(cps[end], cps[end + 1]) * k : 0.0f);
      // Example with advances of 10, no kerning and a box 45 wide: in "ab cde" the space sets the
      // break at width 20, c reaches 40 and d would reach 50, so the line ends at the space and
      // the next starts at c. A word with no space before it on its line is not split and runs
      // past the box.
      if (style.wrap && cps[end] != ' ' && width + w > box.x + 0.01f && lastBreak != std::string::npos) {
        end = lastBreak;
        width = widthAtBreak;
        break;
      }
      if (cps[end] == ' ') {
        lastBreak = end;
        widthAtBreak = width;
      }
      width += w;
      ++end;
    }
    // Trailing spaces do not count for alignment.
    std::size_t shown = end;
    float shownWidth = width;
    while (shown > start && cps[shown - 1] == ' ') {
      --shown;
      shownWidth -= advance(shown);
    }
    lines.push_back({start, shown, std::max(shownWidth, 0.0f)});
    if (end >= cps.size()) break;
    start = end + 1;  // past the newline or the breaking space
  }

  const float lineH = lineHeight(size) * style.lineSpacing;
  const float glyphH = (impl_->ascent - impl_->descent) * k;
  std::size_t fit = lines.size();
  // A height of zero or less means no limit. With glyphH 20, lineH 24 and a box 70 high, 50 / 24 +
  // 1.0001 is about 3.08, so three lines fit; the small excess keeps rounding from losing a line
  // that fits exactly. A box lower than one glyph line can give none.
  if (box.y > 0) fit = std::min(fit, static_cast<std::size_t>(std::max(0.0f, std::floor((box.y - glyphH) / lineH + 1.0001f))));
  out.lines = static_cast<int>(fit);
  const float total = fit ? glyphH + lineH * static_cast<float>(fit - 1) : 0;
  // The alignment value counts row by row: 5 gives column 2 and row 1, the right of the middle
  // row.
  const int a = static_cast<int>(style.align);
  const int column = a % 3, row = a / 3;  // column: left, centre, right; row: upper, middle, lower
  // Top edge of the text block. For a box 100 high and a total of 68 it is 100, 84 or 68; the
  // middle case leaves 16 above and below.
  float top = row == 0 ? box.y : row == 1 ? (box.y + total) * 0.5f : total;
  out.extent = Vec2(0, total);
  const float inv = 1.0f / static_cast<float>(kAtlasSize);
  for (std::size_t li = 0; li < fit; ++li) {
    const Line& line = lines[li];
    out.extent.x = std::max(out.extent.x, line.width);
    // Each line is aligned by its own width: 120 in a box of 200 starts at 0, 40 or 80.
    float pen = column == 0 ? 0 : column == 1 ? (box.x - line.width) * 0.5f : box.x - line.width;
    const float baseline = top - impl_->ascent * k - lineH * static_cast<float>(li);
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const Glyph* g = glyph(cps[i]);
      if (!g) continue;
      const stbtt_packedchar& p = g->packed;
      if (p.x1 > p.x0 && cps[i] != ' ') {
        GlyphQuad q;
        // The packed offsets grow downwards from the baseline while the layout's y grows upwards,
        // so they are subtracted and yoff2, the lower edge, gives the minimum.
        q.min = Vec2(pen + p.xoff * k, baseline - p.yoff2 * k);
        q.max = Vec2(pen + p.xoff2 * k, baseline - p.yoff * k);
        // Atlas rows run from the top down, so the quad's bottom takes y1 and its top y0; swapping
        // them would turn the glyphs upside down.
        q.uvMin = Vec2(p.x0 * inv, p.y1 * inv);
        q.uvMax = Vec2(p.x1 * inv, p.y0 * inv);
        out.glyphs.push_back(q);
      }
      // The pen also moves for spaces and other characters that produce no quad.
      pen += p.xadvance * k;
      if (i + 1 < line.end) pen += kern(cps[i], cps[i + 1]) * k;
    }
  }
  return out;
}

}  // namespace platform
