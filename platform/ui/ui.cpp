// Slip Away. Rects, canvases, canvas groups, images and texts, and the UI draw list.
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/fx/particles.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/events.h"
#include "platform/ui/font.h"

namespace platform {

// ---- UiRect ---------------------------------------------------------------------------------

UiRect::UiRect() { UiSystem::rectsChanged(); }
UiRect::~UiRect() { UiSystem::rectsChanged(); }

void UiRect::describe(Fields<UiRect>& f) {
  f.add("anchorMin", &UiRect::anchorMin);
  f.add("anchorMax", &UiRect::anchorMax);
  f.add("pivot", &UiRect::pivot);
  // The file's "size" is what is added to the stretch between the anchors, so it equals the rect's
  // real size only where the two anchors coincide.
  f.add("size", &UiRect::sizeDelta);
  // The pivot's offset from the anchors' reference point, applied when the rect is created
  // (unless the node was placed since it was loaded, as an instantiation at a position does).
  f.add("anchoredPosition", [](UiRect& r, const Json& j, LoadContext& ctx) {
    Vec2 p(0);
    FieldCodec<Vec2>::read(j, p, ctx);
    r.setAnchoredPosition(p);
  });
}

// The rect the anchors refer to, in the parent node's space. The canvas is looked for first,
// because its size comes from the screen and its origin is its centre: 1920 x 1080 gives a min of
// (-960, -540).
UiRect::ParentRect UiRect::parentRect() const {
  const SceneNode* p = node().parent();
  if (!p) return {};
  if (const Canvas* c = p->getComponent<Canvas>()) {
    const Vec2 s = c->size();
    return {-s * 0.5f, s};
  }
  if (const UiRect* r = p->getComponent<UiRect>()) {
    const Vec2 size = r->size();  // once: asking the parent's min and size apart doubles the
    return {-r->pivot * size, size};  // walk up at every level
  }
  return {};
}

// Stretch plus fixed part. In a parent 800 wide, anchors 0 to 1 with a delta of -40 give 760;
// equal anchors give just the delta.
Vec2 UiRect::sizeIn(const ParentRect& parent) const {
  return parent.size * (anchorMax - anchorMin) + sizeDelta;
}

// Climbs through `parentRect` to the nearest canvas on each call, as nothing is cached. Where the
// parent's rect is already known, `sizeIn` saves that walk.
Vec2 UiRect::size() const {
  if (const Canvas* c = node().getComponent<Canvas>()) return c->size();
  return parentRect().size * (anchorMax - anchorMin) + sizeDelta;
}

// The lower corner relative to the node's origin, which sits on the pivot: 200 x 100 with pivot
// (0.5, 0) gives (-100, 0). A canvas ignores its pivot and is centred.
Vec2 UiRect::rectMin() const {
  if (node().getComponent<Canvas>()) return -size() * 0.5f;
  return -pivot * size();
}

Vec2 UiRect::anchorReference() const { return anchorReferenceIn(parentRect()); }

Vec2 UiRect::anchorReferenceIn(const ParentRect& p) const {
  // The pivot picks a point between the two anchors. Anchors 0.25 and 0.75 with pivot 0.5 give
  // 0.5, the middle of the parent.
  const Vec2 a = anchorMin + (anchorMax - anchorMin) * pivot;
  return p.min + p.size * a;
}

void UiRect::onCreate() {
  // A canvas places its own node in `fitScreen`, so anchors must not move it.
  if (node().getComponent<Canvas>()) return;
  // The node's position so far is its offset from the anchors' reference point: the anchored
  // position given to the rect, or else the position the node was given (a file's "position",
  // an instantiation's placement).
  const Vec3 lp = node().localPosition();
  // The exact comparison is meant: `loadedAt_` is a copy of the position when the offset was set,
  // so any difference shows that the node was moved since.
  const bool useGiven = startGiven_ && Vec2(lp) == loadedAt_;
  // Stored because `anchoredPosition` and `followAnchors` measure from it later. With a reference
  // of 400 and an offset of 30 the node ends up at 430; z is kept.
  reference_ = anchorReference();
  node().setLocalPosition(Vec3(reference_ + (useGiven ? startPosition_ : Vec2(lp)), lp.z));
}

// Until the rect is created there is no reference point, so this returns the offset waiting to be
// applied.
Vec2 UiRect::anchoredPosition() const {
  if (!isCreated()) return startPosition_;
  return Vec2(node().localPosition()) - reference_;
}

// Before creation the offset is just remembered for `onCreate`; afterwards it moves the node at
// once.
void UiRect::setAnchoredPosition(const Vec2& position) {
  if (!isCreated()) {
    startPosition_ = position;
    loadedAt_ = Vec2(node().localPosition());  // a later move (a placed instance) wins
    startGiven_ = true;
    return;
  }
  const Vec3 lp = node().localPosition();
  node().setLocalPosition(Vec3(reference_ + position, lp.z));
}

// Solves the size formula for the delta: 700 wanted in a parent 800 wide with anchors 0 to 1
// stores -100. The size still changes with the parent afterwards.
void UiRect::setSize(const Vec2& s) { sizeDelta = s - parentRect().size * (anchorMax - anchorMin); }

void UiRect::followAnchors() {
  if (node().getComponent<Canvas>()) return;
  followAnchors(parentRect());
}

// Moves the node by the shift of its reference point, so the anchored offset survives a change of
// the parent's size. If the reference goes from 400 to 480, a node at 430 goes to 510 and stays 30
// away.
void UiRect::followAnchors(const ParentRect& parent) {
  if (!isCreated()) return;
  const Vec2 r = anchorReferenceIn(parent);
  // Leaves the transform untouched when nothing changed.
  if (r == reference_) return;
  const Vec3 lp = node().localPosition();
  node().setLocalPosition(lp + Vec3(r - reference_, 0));
  // Must follow the move, or the next call would add the same shift again.
  reference_ = r;
}

// The corners go round from lower left over upper left and upper right to lower right, the same
// order as in `rectQuad`.
void UiRect::worldCorners(Vec3 out[4]) const {
  const Vec2 lo = rectMin(), hi = lo + size();
  const Mat4& m = node().localToWorld();
  out[0] = Vec3(m * Vec4(lo.x, lo.y, 0, 1));
  out[1] = Vec3(m * Vec4(lo.x, hi.y, 0, 1));
  out[2] = Vec3(m * Vec4(hi.x, hi.y, 0, 1));
  out[3] = Vec3(m * Vec4(hi.x, lo.y, 0, 1));
}

bool UiRect::containsScreenPoint(const Vec2& screen) const {
  const Mat4 inv = node().worldToLocal();
  // The screen plane is z = 0 in the world; a rect turned about x or y is hit where the
  // point's straight line along z meets it, which for the UI's flat layouts is the point itself.
  const Vec3 local = Vec3(inv * Vec4(screen, 0, 1));
  const Vec2 lo = rectMin(), hi = lo + size();
  // The edges count as inside, so a point on the border shared by two rects hits both.
  return local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y;
}

// ---- Canvas ---------------------------------------------------------------------------------

Canvas::Canvas() { UiSystem::rectsChanged(); }
Canvas::~Canvas() { UiSystem::rectsChanged(); }

void Canvas::describe(Fields<Canvas>& f) {
  f.add("referenceResolution", &Canvas::referenceResolution);
  f.add("match", &Canvas::match);
  f.add("sortOrder", &Canvas::sortOrder);
}

float Canvas::scaleFactor() const {
  const Vec2 screen = Input::screenSize();
  // Without a usable size the logarithms below would not be finite, so the canvas falls back to
  // one unit per pixel.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  const float lw = std::log2(screen.x / referenceResolution.x);
  const float lh = std::log2(screen.y / referenceResolution.y);
  // Blends the width and height ratios as logarithms, so twice as wide and half as high cancel out
  // at a match of 0.5. A 2000 x 1000 screen for a 1000 x 1000 reference gives 1, 1.41 or 2^0 = 1
  // and 2 at the two ends of `match`.
  return std::exp2(lw + (lh - lw) * clamp01(match));
}

// The screen in canvas units; multiplied by the scale factor it is the size in pixels again.
Vec2 Canvas::size() const { return Input::screenSize() / scaleFactor(); }

// Puts the canvas origin at the middle of the screen and makes world units pixels. It overwrites
// whatever transform the node had. The values are local, so they fit the screen only if nothing
// above the canvas moves or scales it.
void Canvas::fitScreen() {
  const Vec2 screen = Input::screenSize();
  const float s = scaleFactor();
  node().setLocalPosition(Vec3(screen * 0.5f, 0));
  node().setLocalRotation(identity());
  node().setLocalScale(Vec3(s));
}

// The nearest canvas, starting with the node itself, or null when there is none up to the root.
Canvas* Canvas::of(const SceneNode& node) {
  for (const SceneNode* n = &node; n; n = n->parent())
    if (Canvas* c = n->getComponent<Canvas>()) return c;
  return nullptr;
}

void Canvas::onCreate() { fitScreen(); }
void Canvas::onEnable() { Engine::current().system<UiSystem>().addCanvas(this); }
void Canvas::onDisable() {
  // `findSystem` is used here because the UI system may be absent, in which case there is no list
  // to leave.
  if (auto* s = Engine::current().findSystem<UiSystem>()) s->removeCanvas(this);
}

// ---- CanvasGroup ----------------------------------------------------------------------------

void CanvasGroup::describe(Fields<CanvasGroup>& f) {
  f.add("alpha", &CanvasGroup::alpha);
  f.add("interactable", &CanvasGroup::interactable);
  f.add("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  f.add("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

namespace {
// Visits the enabled groups on `node` and above it, up to a group that ignores its parents;
// stops early when `visit` returns false.
template <class F>
void forEachGroup(const SceneNode& node, F visit) {
  for (const SceneNode* n = &node; n; n = n->parent()) {
    bool last = false;
    for (CanvasGroup* g : n->getComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      if (!visit(*g)) return;
      // Noted instead of stopping at once, so the other groups on this node are still visited
      // whatever their order.
      last = last || g->ignoreParentGroups;
    }
    if (last) return;
  }
}
}  // namespace

float CanvasGroup::effectiveAlpha(const SceneNode& node) {
  float a = 1;
  // The comma makes the lambda return true, so the walk goes on through the parents. Two nested
  // groups of 0.5 give 0.25.
  forEachGroup(node, [&](const CanvasGroup& g) { return (a *= clamp01(g.alpha)), true; });
  return a;
}

// The assignment in the lambda is meant: its value is both the result and the signal to go on. The
// first group that does not block raycasts ends the walk with false; with no group the answer is
// true.
bool CanvasGroup::raycastsReach(const SceneNode& node) {
  bool reach = true;
  forEachGroup(node, [&](const CanvasGroup& g) { return reach = g.blocksRaycasts; });
  return reach;
}

// Works like `raycastsReach`: one group that is not interactable is enough to switch off what lies
// below it, up to a group that ignores its parents.
bool CanvasGroup::interactableAt(const SceneNode& node) {
  bool on = true;
  forEachGroup(node, [&](const CanvasGroup& g) { return on = g.interactable; });
  return on;
}

FloatProperty CanvasGroup::floatProperty(std::string_view name) {
  if (name != "alpha") return {};
  // Both functions hold a plain pointer to this group and must not be used after it is destroyed.
  // The value is stored as given and clamped where it is read.
  return {[this] { return alpha; }, [this](float a) { alpha = a; }};
}

// ---- Graphics -------------------------------------------------------------------------------

ColorProperty UiGraphic::colorProperty(std::string_view name) {
  if (name != "color") return {};
  return {[this] { return color; }, [this](const Rgba& c) { color = c; }};
}

FloatProperty UiImage::floatProperty(std::string_view name) {
  // The property is called "fill" here, while the field in scene files is "fillAmount".
  if (name != "fill") return {};
  return {[this] { return fillAmount; }, [this](float f) { fillAmount = f; }};
}

// Adds the rect if it is missing, so even this const call can change the node. Normally `onCreate`
// has already done that before anything is drawn.
UiRect& UiGraphic::rect() const {
  UiRect* r = node().getComponent<UiRect>();
  if (!r) r = &node().addComponent<UiRect>();
  return *r;
}

void UiGraphic::onCreate() {
  if (!node().getComponent<UiRect>()) node().addComponent<UiRect>();
}

namespace {

// Scales the alpha and leaves r, g and b as they are, so the result is still a straight colour.
Vec4 premul(const Rgba& c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

// One quad of a rect: `lo`..`hi` in the node's space, uv over it, shading against the whole
// rect (centre and half size in the node's space, turned to pixels by `scale`).
void rectQuad(UiDrawList& out, const Mat4& m, Vec2 lo, Vec2 hi, Vec2 uvLo, Vec2 uvHi,
              Vec2 rectCentre, Vec2 rectHalf, float scale, const Vec4& color, const Vec4& shape,
              const Image* picture, const Font* font) {
  const Vec2 corners[4] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
  const Vec2 uvs[4] = {{uvLo.x, uvLo.y}, {uvLo.x, uvHi.y}, {uvHi.x, uvHi.y}, {uvHi.x, uvLo.y}};
  UiVertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = Vec2(m * Vec4(corners[i], 0, 1));
    v[i].uv = uvs[i];
    v[i].color = color;
    // Measured from the centre of the whole rect, not of this quad. An image 100 wide and half
    // filled runs from -50 to 0 with a half size of 50, so the cut side stays straight and is not
    // rounded like a real edge.
    v[i].local = (corners[i] - rectCentre) * scale;
    v[i].halfSize = rectHalf * scale;
    v[i].shape = shape;
  }
  out.quad(v, picture, font);
}

float nodeScale(const SceneNode& n) {
  const Mat4& m = n.localToWorld();
  // The root of the area scale, one number for both axes: scales of 2 and 8 give 4. The absolute
  // value covers mirrored nodes.
  return std::sqrt(std::abs(glm::determinant(glm::mat2(Vec2(m[0]), Vec2(m[1])))));
}

}  // namespace

void UiImage::describe(Fields<UiImage>& f) {
  describeGraphic(f);
  f.add("sprite", &UiImage::sprite);
  f.add("cornerRadius", &UiImage::cornerRadius);
  f.add("fillMethod", &UiImage::fillMethod);
  f.add("fillAmount", &UiImage::fillAmount);
  f.add("fillOrigin", &UiImage::fillOrigin);
  f.add("fillClockwise", &UiImage::fillClockwise);
  f.add("preserveAspect", &UiImage::preserveAspect);
}

void UiImage::build(UiDrawList& out, const UiDrawState& state) const {
  const Vec4 c = premul(color, state.alpha);
  const float fill = clamp01(fillAmount);
  // Nothing visible means no quad; `buildNode` still counts the image.
  if (c.w <= 0 || (fillMethod != ImageFill::None && fill <= 0)) return;
  const UiRect& r = rect();
  Vec2 lo = r.rectMin(), size = r.size();
  const Image* picture = sprite.image();
  if (picture && preserveAspect && picture->height > 0 && size.y > 0) {
    const float aspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
    // The largest size with the picture's proportions that fits the rect. A square picture in 200
    // x 100 becomes 100 x 100, and the line below moves it 50 to the right to centre it.
    const Vec2 fitted = size.x / size.y > aspect ? Vec2(size.y * aspect, size.y) : Vec2(size.x, size.x / aspect);
    lo += (size - fitted) * 0.5f;
    size = fitted;
  }
  // Taken before the fill cuts the quad, since the shading needs the centre of the uncut image.
  const Vec2 centre = lo + size * 0.5f;
  Vec2 qLo = lo, qHi = lo + size, uvLo(0), uvHi(1);
  const bool fromEnd = fillOrigin == 1;
  // Cuts the quad and the uv by the same share, so the picture is uncovered and not squeezed. With
  // a width of 200 and a fill of 0.25 from the end, the last 50 units show u from 0.75 to 1.
  if (fillMethod == ImageFill::Horizontal) {
    if (fromEnd) qLo.x = qHi.x - size.x * fill, uvLo.x = 1 - fill;
    else qHi.x = qLo.x + size.x * fill, uvHi.x = fill;
  } else if (fillMethod == ImageFill::Vertical) {
    if (fromEnd) qLo.y = qHi.y - size.y * fill, uvLo.y = 1 - fill;
    else qHi.y = qLo.y + size.y * fill, uvHi.y = fill;
  }
  const float scale = state.scale;
  // Packs the kind of shading, the corner radius in pixels and the radial fill. A picture takes
  // precedence over rounded corners. The 2 lies above any fill amount, which ends at 1, and goes
  // with quads that have no radial fill.
  Vec4 shape(static_cast<float>(picture ? UiShade::Picture : cornerRadius > 0 ? UiShade::Rounded : UiShade::Solid),
             cornerRadius * scale, 2, 1);
  if (fillMethod == ImageFill::Radial) {
    shape.z = fill;
    // Origin and direction share one number. The origin is raised by one so that 0 can carry a
    // sign too: origin 2 counter-clockwise becomes -3.
    shape.w = static_cast<float>(std::clamp(fillOrigin, 0, 3) + 1) * (fillClockwise ? 1.0f : -1.0f);
  }
  // A radial fill keeps the full quad and relies on `shape` alone, while the straight fills have
  // already cut the corners.
  rectQuad(out, node().localToWorld(), qLo, qHi, uvLo, uvHi, centre, size * 0.5f, scale, c, shape, picture, nullptr);
}

// ---- UiRoundFader ---------------------------------------------------------------------------

void UiRoundFader::describe(Fields<UiRoundFader>& f) {
  describeGraphic(f);
  f.add("coverage", &UiRoundFader::coverage);
}

FloatProperty UiRoundFader::floatProperty(std::string_view name) {
  if (name != "coverage") return {};
  return {[this] { return coverage; }, [this](float c) { coverage = c; }};
}

static Vec2 faderCentre(const UiRoundFader& f, const Vec2& screen) {
  return f.centered ? screen * 0.5f : f.center;
}

float UiRoundFader::radius(const Vec2& screen) const {
  // Coverage 0: the circle holds the farthest corner; 1: it has closed.
  const Vec2 c = faderCentre(*this, screen);
  float far = 0;
  for (Vec2 corner : {Vec2(0), Vec2(screen.x, 0), screen, Vec2(0, screen.y)})
    far = std::max(far, glm::length(corner - c));
  // The extra pixel keeps the edge beyond the corners at the start. For 800 x 600 with the centre
  // in the middle the farthest corner is 500 away: coverage 0 gives 501, 0.5 gives 250.5 and 1
  // gives 0.
  return (1 - clamp01(coverage)) * (far + 1);
}

void UiRoundFader::build(UiDrawList& out, const UiDrawState& state) const {
  const Vec4 c = premul(color, state.alpha);
  if (c.w <= 0 || coverage <= 0) return;
  const Vec2 screen = Input::screenSize();
  const Vec2 centre = faderCentre(*this, screen);
  // Covers the screen in pixels directly, so the node's rect and transform have no effect on the
  // fader.
  const Vec2 corners[4] = {{0, 0}, {0, screen.y}, screen, {screen.x, 0}};
  UiVertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = corners[i];
    v[i].color = c;
    // Pixels from the circle's centre, the same unit as the radius passed in `shape`.
    v[i].local = corners[i] - centre;
    v[i].halfSize = screen * 0.5f;
    v[i].shape = Vec4(static_cast<float>(UiShade::Hole), radius(screen), 2, 1);
  }
  out.quad(v, nullptr, nullptr);
}

void UiText::describe(Fields<UiText>& f) {
  describeGraphic(f);
  f.add("text", &UiText::text);
  f.add("fontSize", &UiText::fontSize);
  f.add("font", &UiText::font);
  f.add("alignment", &UiText::alignment);
  f.add("wrap", &UiText::wrap);
  f.add("shrinkToFit", &UiText::shrinkToFit);
  f.add("minFontSize", &UiText::minFontSize);
  f.add("lineSpacing", &UiText::lineSpacing);
  f.add("outlineColor", &UiText::outlineColor);
  f.add("outlineWidth", &UiText::outlineWidth);
}

void UiText::build(UiDrawList& out, const UiDrawState& state) const {
  const Vec4 c = premul(color, state.alpha);
  if (c.w <= 0 || text.empty()) return;
  const Font* f = Font::get(font);
  if (!f) return;
  const UiRect& r = rect();
  const Vec2 lo = r.rectMin(), size = r.size();
  TextStyle style;
  style.size = fontSize;
  style.align = alignment;
  style.wrap = wrap;
  style.shrinkToFit = shrinkToFit;
  style.minSize = minFontSize;
  // Zero or a negative spacing counts as the normal one, so lines never collapse onto each other.
  style.lineSpacing = lineSpacing > 0 ? lineSpacing : 1;
  const TextLayout layout = f->layout(text, size, style);
  const Mat4& m = node().localToWorld();
  const Vec4 glyph(static_cast<float>(UiShade::Glyph), 0, 2, 1);
  // Adds all glyphs once, shifted by `offset`. The quads are relative to the rect's lower corner,
  // hence `lo`.
  auto pass = [&](Vec2 offset, const Vec4& colour) {
    for (const GlyphQuad& q : layout.glyphs) {
      const Vec2 a = lo + q.min + offset, b = lo + q.max + offset;
      rectQuad(out, m, a, b, q.uvMin, q.uvMax, (a + b) * 0.5f, (b - a) * 0.5f, state.scale, colour, glyph, nullptr, f);
    }
  };
  const Vec4 oc = premul(outlineColor, state.alpha);
  if (outlineWidth > 0 && oc.w > 0) {
    const float w = outlineWidth;
    // The outline is the text drawn eight times, shifted by the width in steps of 45 degrees. With
    // the text itself that makes nine quads a glyph, so ten glyphs take 90.
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i) * kPi / 4;
      pass(Vec2(std::cos(a), std::sin(a)) * w, oc);
    }
  }
  // The text goes last so that it covers the inner part of the outline copies.
  pass(Vec2(0), c);
}

// ---- Draw list ------------------------------------------------------------------------------

void UiDrawList::clear() {
  // Clearing a vector keeps its memory, so a list reused for each frame soon stops allocating.
  vertices.clear();
  indices.clear();
  commands.clear();
}

// Appends a quad and joins it to the last command where possible, without changing the drawing
// order. Quads without a texture fit into any command. Solid, picture A, solid, picture B become
// two commands, of 18 and 6 indices.
void UiDrawList::quad(const UiVertex v[4], const Image* picture, const Font* font) {
  const auto base = static_cast<std::uint32_t>(vertices.size());
  vertices.insert(vertices.end(), v, v + 4);
  const bool textured = picture || font;
  UiDrawCommand* last = commands.empty() ? nullptr : &commands.back();
  const bool lastTextured = last && (last->picture || last->font);
  // A new command is needed at the start, or when two different textures meet.
  if (!last || (textured && lastTextured && (last->picture != picture || last->font != font))) {
    commands.push_back({picture, font, static_cast<std::uint32_t>(indices.size()), 0});
    // The pointer is taken again because the push may have moved the commands.
    last = &commands.back();
  } else if (textured && !lastTextured) {
    // The command held untextured quads so far and can still take on a texture.
    last->picture = picture;
    last->font = font;
  }
  // Two triangles along the diagonal from corner 0 to corner 2, which is why the corners must come
  // in order round the quad.
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  last->indexCount += 6;
}

const char* particlePicture(int look, int spriteIndex) {
  static const char* const emojis[] = {"EmojiSpy", "EmojiCool", "EmojiAngry", "EmojiHappy", "EmojiSurprised",
                                       "EmojiLove", "Coin", "Star", "Heart"};
  switch (static_cast<ParticleLook>(look)) {
    case ParticleLook::SoftCircle: return "SoftCircle";
    case ParticleLook::Confetti: return "Confetti";
    case ParticleLook::Spark: return "Spark";
    case ParticleLook::Emoji: break;
  }
  const int n = static_cast<int>(std::size(emojis));
  // Wraps in both directions, as % keeps the sign of a negative number: with nine names, -1 gives
  // 8, "Heart". The index is a position in the table, so changing its order changes which picture
  // an index shows.
  return emojis[((spriteIndex % n) + n) % n];
}

namespace {

// Confetti is a strip, the other looks are square.
float particleAspect(ParticleLook look) { return look == ParticleLook::Confetti ? 0.55f : 1.0f; }

void buildParticles(const ParticleSystem& ps, float alpha, UiDrawList& out) {
  const Image* picture = Images::find(particlePicture(static_cast<int>(ps.desc.look), ps.desc.spriteIndex));
  if (!picture) return;
  const Canvas* canvas = Canvas::of(ps.node());
  const float scale = canvas ? canvas->scaleFactor() : 1.0f;  // sizes are in canvas units
  const float aspect = particleAspect(ps.desc.look);
  const Vec4 shape(static_cast<float>(UiShade::Picture), 0, 2, 1);
  for (const Particle& p : ps.particles()) {
    const Vec2 centre(ps.worldPosition(p));
    const Vec2 half = Vec2(aspect, 1) * (p.size * scale * 0.5f);
    const float a = p.rotation * kDegToRad, c = std::cos(a), s = std::sin(a);
    // The particle's half width and half height as turned vectors; at 90 degrees the width points
    // up and the height to the left.
    const Vec2 ax(c * half.x, s * half.x), ay(-s * half.y, c * half.y);
    UiVertex v[4];
    const Vec2 corners[4] = {-ax - ay, -ax + ay, ax + ay, ax - ay};
    const Vec2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      v[i].position = centre + corners[i];
      v[i].uv = uvs[i];
      v[i].color = Vec4(p.color.r, p.color.g, p.color.b, p.color.a * alpha);
      v[i].halfSize = half;
      v[i].shape = shape;
    }
    out.quad(v, picture, nullptr);
  }
}

// Draws a node's own components before its children, so children cover their parents and later
// siblings cover earlier ones. The result counts the graphics and particle systems visited, not
// quads.
int buildNode(const SceneNode& n, float parentAlpha, UiDrawList& out) {
  if (!n.activeInHierarchy()) return 0;
  float alpha = parentAlpha;
  // A separate pass before drawing, so a group also affects graphics that stand before it on the
  // same node. Under a parent alpha of 0.5, a group of 0.8 gives 0.4, or 0.8 if it ignores its
  // parents.
  for (std::size_t i = 0; i < n.componentCount(); ++i)
    if (auto* g = dynamic_cast<CanvasGroup*>(&n.componentAt(i)); g && g->enabled())
      alpha = (g->ignoreParentGroups ? 1.0f : alpha) * clamp01(g->alpha);
  int count = 0;
  UiDrawState state{alpha, nodeScale(n)};
  for (std::size_t i = 0; i < n.componentCount(); ++i) {
    Component& c = n.componentAt(i);
    if (!c.isActiveAndEnabled()) continue;
    if (auto* g = dynamic_cast<UiGraphic*>(&c)) {
      g->build(out, state);
      ++count;
    } else if (auto* ps = dynamic_cast<ParticleSystem*>(&c)) {
      buildParticles(*ps, alpha, out);
      ++count;
    }
  }
  for (std::size_t i = 0; i < n.childCount(); ++i) count += buildNode(*n.child(i), alpha, out);
  return count;
}

}  // namespace

int buildUiDrawList(Engine& engine, UiDrawList& out) {
  out.clear();
  UiSystem* ui = engine.findSystem<UiSystem>();
  if (!ui) return 0;
  // Must run before the walk below, because the graphics read their rects while they build.
  ui->layout();
  int count = 0;
  // Each canvas starts with full alpha, and a canvas later in the list is drawn over the earlier
  // ones.
  for (Canvas* c : ui->canvases()) count += buildNode(c->node(), 1, out);
  return count;
}

}  // namespace platform
