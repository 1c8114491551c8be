// Slip Away. Built-in pictures drawn with distance functions, and PNG files from the assets.
#include "platform/ui/images.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/log.h"
#include "platform/io/files.h"
#include "platform/scene/engine.h"

namespace platform {
namespace {

using Sdf = std::function<float(Vec2)>;

// A small painter: shapes given by signed distance (negative inside) in a square from -1 to 1
// with y up, filled with anti-aliased edges, composited front over back.
class Painter {
 public:
  // The canvas starts as transparent black, so whatever no shape covers stays clear in the
  // finished picture.
  explicit Painter(int size) : size_(size), px_(static_cast<std::size_t>(size * size), Vec4(0)) {}

  // Each call paints over what is already there, so a picture is built from back to front and the
  // order of the fills matters.
  void fill(const Sdf& sdf, Rgba c) {
    // The width of one pixel in shape units: for a size of 128 it is 2 / 128 = 0.015625.
    const float pixel = 2.0f / static_cast<float>(size_);
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        // Samples at pixel centres and flips y, so that row 0 is the top of the picture. With a
        // size of 8 the first row lies at y = 1 - 0.125 = 0.875.
        const Vec2 p((static_cast<float>(x) + 0.5f) * pixel - 1, 1 - (static_cast<float>(y) + 0.5f) * pixel);
        // The edge is a ramp one pixel wide: a distance of 0 gives half cover, half a pixel inside
        // gives full cover and half a pixel outside gives none. This relies on `sdf` growing about
        // as fast as real distance; a steeper function gives a harder edge, a flatter one a
        // blurred edge.
        const float cover = std::clamp(0.5f - sdf(p) / pixel, 0.0f, 1.0f) * c.a;
        // Besides saving work, this keeps the division by `a` below away from 0 / 0 on pixels that
        // are still clear.
        if (cover <= 0) continue;
        Vec4& d = px_[static_cast<std::size_t>(y * size_ + x)];
        // "Over" blending for colours that are not premultiplied: the weighted colours are divided
        // by the new alpha again. Half cover over an alpha of 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
        const float a = cover + d.w * (1 - cover);
        const Vec3 rgb = (Vec3(c.r, c.g, c.b) * cover + Vec3(d) * d.w * (1 - cover)) / a;
        d = Vec4(rgb, a);
      }
  }
  // A fill with a border of `width` (in the same -1..1 units) around it.
  void outlined(const Sdf& sdf, Rgba fillColor, Rgba border, float width) {
    // Lowering the distance by `width` grows the shape outward, and the plain shape then covers
    // the middle. The border therefore needs room inside the square: a circle of 0.86 with a
    // border of 0.07 reaches 0.93.
    fill([&](Vec2 p) { return sdf(p) - width; }, border);
    fill(sdf, fillColor);
  }
  // Alpha times a function of the position (soft shapes).
  void soft(const std::function<float(Vec2)>& alpha, Rgba c) {
    const float pixel = 2.0f / static_cast<float>(size_);
    for (int y = 0; y < size_; ++y)
      for (int x = 0; x < size_; ++x) {
        const Vec2 p((static_cast<float>(x) + 0.5f) * pixel - 1, 1 - (static_cast<float>(y) + 0.5f) * pixel);
        // The function's value is the alpha itself, with no edge ramp, so it has to fade out
        // smoothly on its own. Values above 1 are allowed and are cut here.
        const float a = std::clamp(alpha(p), 0.0f, 1.0f) * c.a;
        Vec4& d = px_[static_cast<std::size_t>(y * size_ + x)];
        const float out = a + d.w * (1 - a);
        // Where both the new and the old alpha are 0 there is nothing to blend, and the division
        // below would be 0 / 0.
        if (out <= 0) continue;
        d = Vec4((Vec3(c.r, c.g, c.b) * a + Vec3(d) * d.w * (1 - a)) / out, out);
      }
  }
  // Turns the float canvas into bytes in the same row order, top row first. The painter itself is
  // left unchanged.
  Image image(std::string name) const {
    Image img{std::move(name), size_, size_, {}};
    img.rgba.reserve(px_.size() * 4);
    for (const Vec4& p : px_)
      for (int i = 0; i < 4; ++i)
        img.rgba.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(p[i], 0.0f, 1.0f) * 255)));
    return img;
  }

 private:
  int size_;
  std::vector<Vec4> px_;
};

float circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }
float ellipse(Vec2 p, Vec2 c, Vec2 r) {
  // Good enough near the edge for shapes this small.
  const Vec2 q = (p - c) / r;
  // Distance to the unit circle, scaled back by the smaller radius. It is exact along the short
  // axis and too small along the long one: with radii 0.13 and 0.19, a point 0.02 above the top
  // gives about 0.014.
  return (glm::length(q) - 1) * std::min(r.x, r.y);
}
float box(Vec2 p, Vec2 c, Vec2 half, float round = 0) {
  const Vec2 q = glm::abs(p - c) - half + Vec2(round);
  // The length term measures points outside the inner box, the `min` term gives the negative depth
  // inside it; at least one of the two is 0 at each point.
  return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - round;
}
// A stroke with round ends, `r` being half its thickness. The nearest point on the line is found
// by projection and clamped to the ends; the tiny minimum lets `a` equal `b`, which gives a plain
// circle.
float segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}
// A stroke along a circular arc from angle a0 to a1 (radians, 0 = +x, counter-clockwise).
float arc(Vec2 p, Vec2 c, float radius, float a0, float a1, float w) {
  float d = 1e9f;
  // The curve is approximated by this many straight strokes whose round ends overlap at the
  // joints. For a half circle of radius 0.36 the chords stray less than 0.001 from the true arc,
  // well under a pixel at a size of 256.
  const int n = 24;
  Vec2 prev = c + radius * Vec2(std::cos(a0), std::sin(a0));
  for (int i = 1; i <= n; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / n;
    const Vec2 next = c + radius * Vec2(std::cos(a), std::sin(a));
    d = std::min(d, segment(p, prev, next, w));
    prev = next;
  }
  return d;
}
// Keeps the smallest squared distance to an edge and takes one root at the end. The sign flips for
// each edge crossed by a ray going right from `p`, so an odd number means inside, whichever way
// round the points run. The list must not be empty.
float polygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i], w = p - v[i];
    // The nearest point on the edge, clamped to its ends. It divides by the edge's squared length,
    // so neighbouring points must differ.
    const Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
    // One end of the height range is included and the other is not, so a ray through a shared
    // corner counts once and a horizontal edge never counts.
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}
// Outer and inner corners take turns counter-clockwise, the first one pointing straight up. Five
// points give ten corners 36 degrees apart: outer at 90, inner at 126 and so on.
std::vector<Vec2> starPoints(Vec2 c, float outer, float inner, int points) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    const float a = kPi / 2 + static_cast<float>(i) * kPi / static_cast<float>(points);
    v.push_back(c + (i % 2 ? inner : outer) * Vec2(std::cos(a), std::sin(a)));
  }
  return v;
}
float heart(Vec2 p, Vec2 c, float size) {
  // Works in a unit heart whose lower tip is at the origin, so `c` lies 0.6 * `size` above the
  // tip. With `c.y` = -0.05 and a size of 0.85 the tip comes to -0.56.
  Vec2 q = (p - c) / size + Vec2(0, 0.6f);
  // The heart is symmetric, so the right half is enough.
  q.x = std::abs(q.x);
  float d;
  // Above the line x + y = 1 the outline is a round lobe. Its diameter runs from the notch at (0,
  // 1) to the side at (0.5, 0.5), hence the centre (0.25, 0.75) and the radius sqrt(2) / 4.
  if (q.y + q.x > 1) {
    d = glm::length(q - Vec2(0.25f, 0.75f)) - std::sqrt(2.0f) / 4;
  } else {
    const float a = glm::dot(q - Vec2(0, 1), q - Vec2(0, 1));
    // The second candidate is the straight side: `q` less its projection on the diagonal x = y,
    // which the `max` stops at the tip. Points right of the diagonal are outside and get the
    // positive sign.
    const Vec2 m = q - 0.5f * std::max(q.x + q.y, 0.0f);
    d = std::sqrt(std::min(a, glm::dot(m, m))) * (q.x - q.y > 0 ? 1.0f : -1.0f);
  }
  // Undoes the scaling, so edges and borders keep their width whatever the heart's size.
  return d * size;
}
float unite(float a, float b) { return std::min(a, b); }
// Keeps what is inside `a` and outside `b`; negating `b` turns it inside out. The key's ring is
// made this way, from a circle of 0.38 less one of 0.16.
float cut(float a, float b) { return std::max(a, -b); }

const Rgba kInk{0.13f, 0.11f, 0.16f};
const Rgba kGold{1.0f, 0.80f, 0.18f}, kGoldDark{0.80f, 0.52f, 0.08f}, kGoldLight{1.0f, 0.92f, 0.55f};
const Rgba kWhite = Rgba::white();

// Paints the face disc first and the features over it. The last branch has no test of its own, so
// a name with this prefix that matches nothing else gets the heart eyes.
Image emoji(const std::string& name) {
  Painter g(128);
  const bool angry = name == "EmojiAngry";
  const Rgba skin = angry ? Rgba(1.0f, 0.42f, 0.22f) : Rgba(1.0f, 0.84f, 0.25f);
  g.outlined([](Vec2 p) { return circle(p, Vec2(0), 0.86f); }, skin, kInk, 0.07f);
  auto eyes = [&](float y, float r) {
    g.fill([=](Vec2 p) { return unite(ellipse(p, Vec2(-0.32f, y), Vec2(r * 0.8f, r)), ellipse(p, Vec2(0.32f, y), Vec2(r * 0.8f, r))); }, kInk);
  };
  // The lower part of a circle, from about -143 to -37 degrees. The lowest point of its centre
  // line is at y = 0.05 - 0.45 = -0.4.
  auto smile = [&](float w) { g.fill([=](Vec2 p) { return arc(p, Vec2(0, 0.05f), 0.45f, -2.5f, -0.64f, w); }, kInk); };
  auto shades = [&] {
    g.fill([](Vec2 p) {
      return unite(unite(box(p, Vec2(-0.33f, 0.2f), Vec2(0.27f, 0.16f), 0.1f), box(p, Vec2(0.33f, 0.2f), Vec2(0.27f, 0.16f), 0.1f)),
                   segment(p, Vec2(-0.8f, 0.3f), Vec2(0.8f, 0.3f), 0.05f));
    }, kInk);
    // A glint on the left lens, which must come after the dark lenses to be seen.
    g.fill([](Vec2 p) { return segment(p, Vec2(-0.45f, 0.26f), Vec2(-0.3f, 0.26f), 0.035f); }, Rgba(1, 1, 1, 0.7f));
  };
  if (name == "EmojiHappy") {
    eyes(0.22f, 0.12f);
    smile(0.07f);
  } else if (name == "EmojiCool") {
    shades();
    smile(0.065f);
  } else if (name == "EmojiSpy") {
    // Dark glasses under a brimmed hat, a sly flat grin.
    shades();
    g.fill([](Vec2 p) { return unite(box(p, Vec2(0, 0.72f), Vec2(0.5f, 0.2f), 0.12f), box(p, Vec2(0, 0.52f), Vec2(0.95f, 0.07f), 0.06f)); }, Rgba(0.22f, 0.2f, 0.26f));
    // The hat band lies across the foot of the crown, so it has to follow the hat's own fill.
    g.fill([](Vec2 p) { return box(p, Vec2(0, 0.6f), Vec2(0.5f, 0.05f)); }, Rgba(0.75f, 0.2f, 0.2f));
    g.fill([](Vec2 p) { return segment(p, Vec2(-0.25f, -0.38f), Vec2(0.3f, -0.3f), 0.06f); }, kInk);
  } else if (name == "EmojiAngry") {
    eyes(0.12f, 0.1f);
    // The brows drop towards the nose, from 0.42 at the outer ends to 0.28 at the inner ones.
    g.fill([](Vec2 p) { return unite(segment(p, Vec2(-0.55f, 0.42f), Vec2(-0.15f, 0.28f), 0.06f), segment(p, Vec2(0.55f, 0.42f), Vec2(0.15f, 0.28f), 0.06f)); }, kInk);
    // The top of a circle centred below the mouth, so the corners turn down: the middle is at
    // -0.72 + 0.42 = -0.3, the ends near -0.43.
    g.fill([](Vec2 p) { return arc(p, Vec2(0, -0.72f), 0.42f, 0.75f, 2.4f, 0.065f); }, kInk);
  } else if (name == "EmojiSurprised") {
    eyes(0.25f, 0.13f);
    g.fill([](Vec2 p) { return ellipse(p, Vec2(0, -0.38f), Vec2(0.17f, 0.22f)); }, kInk);
  } else {  // EmojiLove
    g.fill([](Vec2 p) { return unite(heart(p, Vec2(-0.32f, 0.22f), 0.24f), heart(p, Vec2(0.32f, 0.22f), 0.24f)); }, Rgba(0.95f, 0.15f, 0.3f));
    smile(0.07f);
  }
  return g.image(name);
}

// No face disc is painted here, so the picture can be laid over another one. A name that matches
// none of the tests gets the smiling mouth.
Image facePart(const std::string& name) {
  // Eyes sit around y = +0.3, the mouth around y = -0.45; the rest stays clear.
  Painter g(128);
  const Vec2 l(-0.38f, 0.3f), r(0.38f, 0.3f);
  auto openEye = [&](Vec2 c) {
    g.fill([=](Vec2 p) { return ellipse(p, c, Vec2(0.13f, 0.19f)); }, kInk);
    // The highlight sits up and to the right in both eyes and is not mirrored, so both seem lit
    // from the same side.
    g.fill([=](Vec2 p) { return circle(p, c + Vec2(0.04f, 0.07f), 0.05f); }, kWhite);
  };
  // The circle's centre is raised by 0.12 and its radius is 0.17, so the lid sags to 0.05 below
  // the eye's centre.
  auto closedEye = [&](Vec2 c) { g.fill([=](Vec2 p) { return arc(p, c + Vec2(0, 0.12f), 0.17f, -2.4f, -0.74f, 0.045f); }, kInk); };
  auto winkEye = [&](Vec2 c) {
    // Two strokes that meet at the right, in the form of a ">".
    g.fill([=](Vec2 p) { return unite(segment(p, c + Vec2(-0.15f, 0.1f), c + Vec2(0.12f, 0), 0.045f), segment(p, c + Vec2(-0.15f, -0.1f), c + Vec2(0.12f, 0), 0.045f)); }, kInk);
  };
  if (name == "EyesOpen") {
    openEye(l);
    openEye(r);
  } else if (name == "EyesClosed") {
    closedEye(l);
    closedEye(r);
  } else if (name == "EyesWink") {
    openEye(l);
    winkEye(r);
  } else if (name == "MouthNeutral") {
    g.fill([](Vec2 p) { return segment(p, Vec2(-0.18f, -0.45f), Vec2(0.18f, -0.45f), 0.045f); }, kInk);
  } else {  // MouthSmile: an open smile with a tongue
    // The larger of two distances is the overlap of two shapes: here a disc and everything below y
    // = -0.34, which leaves a flat upper lip and a bottom at -0.62.
    auto mouth = [](Vec2 p) { return std::max(circle(p, Vec2(0, -0.32f), 0.3f), p.y + 0.34f); };
    g.fill(mouth, Rgba(0.35f, 0.08f, 0.1f));
    // Overlapping with `mouth` again keeps the tongue inside the lips; it shows from the bottom up
    // to -0.52.
    g.fill([&](Vec2 p) { return std::max(mouth(p), circle(p, Vec2(0, -0.72f), 0.2f)); }, Rgba(0.95f, 0.42f, 0.45f));
  }
  return g.image(name);
}

Image cup(const std::string& name) {
  // Gold is the default and the name changes just the two metal colours; the drawing is shared.
  Rgba body = kGold, dark = kGoldDark;
  if (name == "CupSilver") body = Rgba(0.86f, 0.88f, 0.92f), dark = Rgba(0.55f, 0.58f, 0.66f);
  if (name == "CupBronze") body = Rgba(0.85f, 0.52f, 0.27f), dark = Rgba(0.55f, 0.3f, 0.14f);
  Painter g(256);
  auto shape = [](Vec2 p) {
    const float bowl = std::max(circle(p, Vec2(0, 0.35f), 0.55f), p.y - 0.72f);
    // The right handle's angles are the left one's mirrored (pi - 1.2 = 1.94, pi - 4.6 = -1.46),
    // so change both together.
    const float handles = unite(arc(p, Vec2(-0.55f, 0.45f), 0.22f, 1.2f, 4.6f, 0.06f), arc(p, Vec2(0.55f, 0.45f), 0.22f, -1.45f, 1.95f, 0.06f));
    const float stem = box(p, Vec2(0, -0.35f), Vec2(0.09f, 0.25f));
    const float base = box(p, Vec2(0, -0.7f), Vec2(0.42f, 0.12f), 0.05f);
    // The parts overlap a little (the bowl ends at -0.2, the stem starts at -0.1). Outlining their
    // union puts one border round the whole cup, with no lines at the joints.
    return unite(unite(bowl, handles), unite(stem, base));
  };
  g.outlined(shape, body, dark, 0.05f);
  g.fill([](Vec2 p) { return segment(p, Vec2(-0.28f, 0.6f), Vec2(-0.3f, 0.25f), 0.05f); }, Rgba(1, 1, 1, 0.55f));
  // The star's corners are built again for each of the 65536 pixels. That is affordable because
  // `Images::find` draws a picture once and keeps it.
  g.fill([](Vec2 p) { return polygon(p, starPoints(Vec2(0, 0.35f), 0.22f, 0.09f, 5)); }, dark);
  return g.image(name);
}

// A new built-in needs a branch here and an entry in `Images::builtinNames()`: without the entry
// `find` looks for a file instead, without the branch it gets an empty image and reports the name
// as missing.
Image draw(const std::string& name) {
  if (name.starts_with("Emoji")) return emoji(name);
  if (name.starts_with("Eyes") || name.starts_with("Mouth")) return facePart(name);
  if (name.starts_with("Cup")) return cup(name);
  if (name == "White") {
    Painter g(8);
    // A constant distance of -1 is deep inside everywhere, so every pixel is fully covered.
    g.fill([](Vec2) { return -1.0f; }, kWhite);
    return g.image(name);
  }
  Painter g(name == "Confetti" || name == "Spark" || name == "SoftCircle" || name == "Circle" ? 64 : 256);
  if (name == "Circle") g.fill([](Vec2 p) { return circle(p, Vec2(0), 0.94f); }, kWhite);
  else if (name == "SoftCircle") g.soft([](Vec2 p) { const float t = std::max(0.0f, 1 - glm::length(p)); return t * t * (3 - 2 * t); }, kWhite);
  else if (name == "Ring") g.fill([](Vec2 p) { return std::abs(glm::length(p) - 0.8f) - 0.12f; }, kWhite);
  else if (name == "RoundedSquare") g.fill([](Vec2 p) { return box(p, Vec2(0), Vec2(0.94f), 0.3f); }, kWhite);
  else if (name == "Confetti") g.fill([](Vec2 p) { return box(p, Vec2(0), Vec2(0.9f, 0.55f), 0.08f); }, kWhite);
  else if (name == "Spark") {
    g.soft([](Vec2 p) { return std::pow(std::max(0.0f, 1 - glm::length(p)), 3.0f); }, kWhite);
    // Two thin diamonds form a cross. The factor 12 makes an arm 1/12 wide to each side at the
    // centre, while it reaches 1 along its length. The sum is 2 in the middle, and `soft` cuts it
    // to 1.
    g.soft([](Vec2 p) { return std::max(0.0f, 1 - std::abs(p.x) * 12 - std::abs(p.y)) + std::max(0.0f, 1 - std::abs(p.y) * 12 - std::abs(p.x)); }, kWhite);
  } else if (name == "Shine") {
    g.soft([](Vec2 p) {
      const float a = std::atan2(p.y, p.x), r = glm::length(p);
      // The absolute cosine of six times the angle peaks twelve times a turn, giving a ray every
      // 30 degrees; the sixth power narrows the rays.
      const float ray = std::pow(std::abs(std::cos(a * 6)), 6.0f);
      return ray * std::max(0.0f, 1 - r) * 0.9f + std::max(0.0f, 0.5f - r) * 0.8f;
    }, kWhite);
  } else if (name == "Check") {
    g.fill([](Vec2 p) { return unite(segment(p, Vec2(-0.6f, 0.0f), Vec2(-0.2f, -0.45f), 0.14f), segment(p, Vec2(-0.2f, -0.45f), Vec2(0.62f, 0.5f), 0.14f)); }, kWhite);
  } else if (name == "Cross") {
    g.fill([](Vec2 p) { return unite(segment(p, Vec2(-0.55f), Vec2(0.55f), 0.14f), segment(p, Vec2(-0.55f, 0.55f), Vec2(0.55f, -0.55f), 0.14f)); }, kWhite);
  } else if (name == "Arrow") {
    // The shaft's top at 0.2 runs into the head, whose base is at 0.15, so no seam shows between
    // them.
    g.fill([](Vec2 p) { return unite(polygon(p, {Vec2(0, 0.85f), Vec2(0.6f, 0.15f), Vec2(-0.6f, 0.15f)}), box(p, Vec2(0, -0.3f), Vec2(0.22f, 0.5f))); }, kWhite);
  } else if (name == "Coin") {
    g.outlined([](Vec2 p) { return circle(p, Vec2(0), 0.86f); }, kGold, kGoldDark, 0.08f);
    // The absolute distance to a circle less a half width gives a ring, here from 0.605 to 0.675.
    g.fill([](Vec2 p) { return std::abs(circle(p, Vec2(0), 0.64f)) - 0.035f; }, kGoldDark);
    g.fill([](Vec2 p) { return polygon(p, starPoints(Vec2(0, -0.02f), 0.42f, 0.18f, 5)); }, kGoldLight);
  } else if (name == "Star" || name == "StarEmpty") {
    const bool empty = name == "StarEmpty";
    // Taking 0.04 off the distance grows the star and rounds its tips. The top reaches 0.87 +
    // 0.04, and 0.97 with the border, just inside the picture.
    auto star = [](Vec2 p) { return polygon(p, starPoints(Vec2(0, -0.05f), 0.92f, 0.42f, 5)) - 0.04f; };
    g.outlined(star, empty ? Rgba(0.45f, 0.45f, 0.55f) : kGold, empty ? Rgba(0.25f, 0.25f, 0.32f) : kGoldDark, 0.06f);
    if (!empty) g.fill([](Vec2 p) { return polygon(p, starPoints(Vec2(-0.08f, 0.02f), 0.4f, 0.18f, 5)); }, kGoldLight);
  } else if (name == "Key" || name == "KeyDark") {
    const bool dark = name == "KeyDark";
    auto key = [](Vec2 p) {
      // The border also grows into the hole, which shrinks from a radius of 0.16 to 0.10. The
      // shaft starts 0.35 from the bow's centre and is 0.1 thick to each side, so it does not
      // reach the hole.
      const float bow = cut(circle(p, Vec2(-0.45f, 0.35f), 0.38f), circle(p, Vec2(-0.45f, 0.35f), 0.16f));
      const float shaft = segment(p, Vec2(-0.2f, 0.1f), Vec2(0.62f, -0.72f), 0.1f);
      const float teeth = unite(segment(p, Vec2(0.35f, -0.45f), Vec2(0.55f, -0.25f), 0.08f), segment(p, Vec2(0.5f, -0.6f), Vec2(0.72f, -0.4f), 0.08f));
      return unite(bow, unite(shaft, teeth));
    };
    g.outlined(key, dark ? Rgba(0.3f, 0.3f, 0.36f) : kGold, dark ? Rgba(0.16f, 0.16f, 0.2f) : kGoldDark, 0.06f);
  } else if (name == "Heart") {
    g.outlined([](Vec2 p) { return heart(p, Vec2(0, -0.05f), 0.85f); }, Rgba(0.95f, 0.2f, 0.3f), Rgba(0.6f, 0.05f, 0.15f), 0.06f);
    g.fill([](Vec2 p) { return circle(p, Vec2(-0.38f, 0.32f), 0.12f); }, Rgba(1, 1, 1, 0.6f));
  } else if (name == "Chest" || name == "ChestOpen") {
    const Rgba wood(0.62f, 0.36f, 0.18f), woodDark(0.38f, 0.2f, 0.1f);
    if (name == "ChestOpen") {
      g.soft([](Vec2 p) { return std::max(0.0f, 1 - glm::length(p - Vec2(0, 0.2f)) * 1.3f); }, kGoldLight);
      g.outlined([](Vec2 p) { return box(p, Vec2(0, 0.55f), Vec2(0.8f, 0.2f), 0.08f); }, wood, woodDark, 0.05f);
      // The gold is painted after the lid and before the front, which hides its lower part and
      // makes it look heaped inside.
      g.fill([](Vec2 p) { return circle(p, Vec2(0, 0.05f), 0.45f); }, kGold);
    } else {
      g.outlined([](Vec2 p) { return box(p, Vec2(0, 0.28f), Vec2(0.8f, 0.28f), 0.2f); }, wood, woodDark, 0.05f);
    }
    g.outlined([](Vec2 p) { return box(p, Vec2(0, -0.3f), Vec2(0.8f, 0.4f), 0.06f); }, wood, woodDark, 0.05f);
    g.fill([](Vec2 p) { return unite(box(p, Vec2(-0.5f, -0.1f), Vec2(0.07f, 0.62f)), box(p, Vec2(0.5f, -0.1f), Vec2(0.07f, 0.62f))); }, kGold);
    g.outlined([](Vec2 p) { return box(p, Vec2(0, 0.0f), Vec2(0.13f, 0.16f), 0.04f); }, kGold, kGoldDark, 0.03f);
  } else if (name == "Lock") {
    // The shackle comes first, so the body covers its two ends at y = 0.2.
    g.fill([](Vec2 p) { return arc(p, Vec2(0, 0.2f), 0.36f, 0.0f, kPi, 0.1f); }, Rgba(0.6f, 0.62f, 0.68f));
    g.outlined([](Vec2 p) { return box(p, Vec2(0, -0.3f), Vec2(0.62f, 0.5f), 0.12f); }, kGold, kGoldDark, 0.05f);
    g.fill([](Vec2 p) { return unite(circle(p, Vec2(0, -0.2f), 0.12f), box(p, Vec2(0, -0.42f), Vec2(0.05f, 0.18f))); }, kGoldDark);
  } else if (name == "Alert") {
    // The bar ends at -0.4 and the dot starts at -0.48. The border of 0.1 fills that gap of 0.08,
    // so the two parts share one outline.
    auto mark = [](Vec2 p) { return unite(segment(p, Vec2(0, 0.72f), Vec2(0, -0.2f), 0.2f), circle(p, Vec2(0, -0.68f), 0.2f)); };
    g.outlined(mark, Rgba(1.0f, 0.86f, 0.1f), Rgba(0.75f, 0.1f, 0.08f), 0.1f);
  } else if (name == "Hand") {
    // A pointing finger for "tap to play" hints.
    auto hand = [](Vec2 p) {
      return unite(segment(p, Vec2(-0.05f, 0.75f), Vec2(-0.05f, -0.1f), 0.16f), box(p, Vec2(0.12f, -0.38f), Vec2(0.4f, 0.38f), 0.25f));
    };
    g.outlined(hand, kWhite, kInk, 0.07f);
  } else {
    // An empty image has width 0, which `Images::find` treats as no picture.
    return {};
  }
  return g.image(name);
}

// The cache behind `Images::find`, with both maps guarded by `lock`. Names that failed are kept
// too, so a missing file is tried and reported once; one added later is not noticed while the
// program runs.
struct Library {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Image>, std::less<>> loaded;
  std::map<std::string, bool, std::less<>> missing;
};
Library& library() {
  static Library lib;
  return lib;
}

bool isBuiltin(std::string_view name) {
  const auto& all = Images::builtinNames();
  return std::find(all.begin(), all.end(), name) != all.end();
}

// The engine's content folder if there is an engine, otherwise the one compiled in. A refused name
// gives an empty path, which then fails like a missing file.
std::filesystem::path fileOf(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  const std::filesystem::path root = e ? e->assetsRoot() : std::filesystem::path(SLIPAWAY_ASSETS_DIR);
  // A name that leads out of the content folder names no file (nothing outside is read).
  std::string refused;
  return resolveUnder(root, "textures/" + std::string(name) + ".png", refused).value_or(std::filesystem::path());
}

}  // namespace

Rgba Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Rgba::clear();
  // Four bytes a pixel, row by row: in a picture 128 wide, (3, 2) starts at (2 * 128 + 3) * 4 =
  // 1036. `rgba` must therefore hold width * height * 4 bytes.
  const std::size_t i = static_cast<std::size_t>(y * width + x) * 4;
  return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

// A name in this list is always drawn, so a PNG file of the same name is never loaded.
const std::vector<std::string>& Images::builtinNames() {
  static const std::vector<std::string> names = {
      "White", "Circle", "SoftCircle", "Ring", "RoundedSquare", "Confetti", "Spark", "Shine",
      "Check", "Arrow", "Cross", "Coin", "Star", "StarEmpty", "Key", "KeyDark", "Heart", "Chest",
      "ChestOpen", "Lock", "CupGold", "CupSilver", "CupBronze", "Alert", "Hand", "EmojiHappy",
      "EmojiCool", "EmojiSpy", "EmojiAngry", "EmojiSurprised", "EmojiLove", "EyesOpen",
      "EyesClosed", "EyesWink", "MouthNeutral", "MouthSmile"};
  return names;
}

// Checks that the file is there without decoding it, so `find` can still return null for a damaged
// one. With the error code, a failed lookup gives false instead of an exception.
bool Images::exists(std::string_view name) {
  if (name.empty()) return false;
  if (isBuiltin(name)) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(fileOf(name), ec);
}

const Image* Images::find(std::string_view name) {
  Library& lib = library();
  // Held while a picture is drawn or decoded, so two threads never make the same one twice; others
  // wait meanwhile. The lock is not recursive, so nothing called from here may call `find`.
  std::lock_guard guard(lib.lock);
  if (auto it = lib.loaded.find(name); it != lib.loaded.end()) return it->second.get();
  if (lib.missing.count(name)) return nullptr;
  std::unique_ptr<Image> img;
  if (isBuiltin(name)) {
    img = std::make_unique<Image>(draw(std::string(name)));
  } else {
    const std::filesystem::path file = fileOf(name);
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the buffer is w * h * 4
    // bytes; `n` receives the file's own channel count and is not used.
    if (unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4)) {
      img = std::make_unique<Image>();
      img->name = std::string(name);
      img->width = w;
      img->height = h;
      // Copies the pixels, since stb's buffer is freed right after. The sizes are widened before
      // they are multiplied, so the product is not limited to `int`.
      img->rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
      stbi_image_free(data);
    }
  }
  // Catches both failures: a file that did not load leaves `img` null, a name without a drawing
  // leaves its width at 0.
  if (!img || img->width <= 0) {
    Log::warning("no picture named '" + std::string(name) + "' (not built in, no " +
                 fileOf(name).string() + ")");
    lib.missing.emplace(std::string(name), true);
    return nullptr;
  }
  // Taken before the move, which empties `img`. The image itself stays where it is on the heap,
  // and as entries are never removed the pointer outlives the lock.
  const Image* out = img.get();
  lib.loaded.emplace(std::string(name), std::move(img));
  return out;
}

// Null and an empty string both mean "no picture". On an error `v` keeps its former value.
void FieldCodec<PictureRef>::read(const Json& j, PictureRef& v, LoadContext& ctx) {
  if (j.is_null()) return void(v.name.clear());
  if (!j.is_string()) return ctx.fail("expected a picture name, got " + j.dump());
  const std::string name = j.get<std::string>();
  if (!name.empty() && !Images::exists(name))
    return ctx.fail("unknown picture '" + name + "' (neither built in nor under textures/)");
  v.name = name;
}

}  // namespace platform
