// Slip Away. The 2D user interface in screen space: canvases scaled to the screen, rect nodes
// (anchors, pivot, size, position), images, texts and canvas groups. UI nodes are scene nodes
// whose world coordinates are screen pixels from the bottom-left corner, the same frame as
// touches, so a world position read from one UI node can be given to another (or to a tween).
// The UI system (events.h) lays rects out and delivers pointer events; the renderer draws them.
#pragma once

#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/tween/properties.h"
#include "platform/ui/images.h"

namespace platform {

class Canvas;
class UiDrawList;
struct UiDrawState;

// The rectangle of a UI node, as in common engines: the anchors (fractions of the parent's rect)
// stretch it with the parent, `sizeDelta` adds to the anchors' span, the pivot is the point of
// the rect at the node's position, and the anchored position is the pivot's offset from the
// anchors' reference point. Until the rect is created, the node's position (a file's "position")
// counts as the anchored position, unless `anchoredPosition` is given. From then on the node's
// local position is the truth: tweens and code may move the node freely, and when the parent's
// size changes (a resized screen) the node moves with its anchors by the change of the
// reference point only.
class UiRect : public Component {
 public:
  UiRect();
  ~UiRect() override;
  Vec2 anchorMin{0.5f, 0.5f};  // [Limit: 0..1] of the parent's rect
  Vec2 anchorMax{0.5f, 0.5f};  // [Limit: 0..1]
  Vec2 pivot{0.5f, 0.5f};      // [Limit: 0..1] of this rect
  Vec2 sizeDelta{100, 100};    // [Units: canvas units] size beyond the anchors' span

  static void describe(Fields<UiRect>& f);

  Vec2 size() const;     // [Units: canvas units]
  Vec2 rectMin() const;  // in the node's own space: -pivot * size
  Vec2 anchoredPosition() const;
  void setAnchoredPosition(const Vec2& position);
  void setSize(const Vec2& size);  // keeps the anchors, changes sizeDelta
  // The rect's corners in the world (screen pixels): bottom-left, top-left, top-right, bottom-right.
  void worldCorners(Vec3 out[4]) const;
  // Whether a screen point falls inside the rect (turned and scaled with the node).
  bool containsScreenPoint(const Vec2& screen) const;
  // Moves the node with its anchors when the parent's rect changed since the last call.
  void followAnchors();

  // The rect of the parent in the parent's space (a canvas, a rect, or nothing: a point).
  struct ParentRect {
    Vec2 min{0};
    Vec2 size{0};
  };
  ParentRect parentRect() const;
  // For a layout pass that goes down the tree with each parent's rect in hand (not a canvas's
  // own rect): the size this rect has in `parent`, and followAnchors against it.
  Vec2 sizeIn(const ParentRect& parent) const;
  void followAnchors(const ParentRect& parent);

 protected:
  void onCreate() override;

 private:
  Vec2 anchorReference() const;
  Vec2 anchorReferenceIn(const ParentRect& parent) const;
  Vec2 startPosition_{0};  // the anchored position to take when created
  Vec2 loadedAt_{0};       // the node's local position when that was given
  Vec2 reference_{0};      // the anchors' reference point the node was last placed against
  bool startGiven_ = false;
};

// The root of a UI tree: screen space, scaled so that `referenceResolution` fits the screen
// (matching width and height in the proportion `match`, 0 = width, 1 = height, on a log scale).
// Canvases draw in `sortOrder`, lower first, then in scene order.
class Canvas : public Component {
 public:
  Canvas();
  ~Canvas() override;
  Vec2 referenceResolution{1080, 1920};  // [Units: canvas units] [Limit: > 0]
  float match = 0.5f;                    // [Limit: 0..1]
  int sortOrder = 0;

  static void describe(Fields<Canvas>& f);
  float scaleFactor() const;  // screen pixels per canvas unit
  Vec2 size() const;          // [Units: canvas units] the screen in canvas units
  // Places the canvas node over the screen (centre, scale); the UI system calls it every frame.
  void fitScreen();
  static Canvas* of(const SceneNode& node);  // the canvas above a node (or on it)

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
};

// Multiplies the alpha of everything below it; can stop its subtree from taking pointer events.
class CanvasGroup : public Component, public TweenableProperties {
 public:
  float alpha = 1;            // [Limit: 0..1]
  bool interactable = true;   // false: buttons and toggles below ignore presses
  bool blocksRaycasts = true; // false: the subtree is invisible to pointer events
  bool ignoreParentGroups = false;

  static void describe(Fields<CanvasGroup>& f);
  // The alpha a node's graphics are drawn with: the product of the groups on it and above it
  // (up to a group that ignores its parents).
  static float effectiveAlpha(const SceneNode& node);
  static bool raycastsReach(const SceneNode& node);
  static bool interactableAt(const SceneNode& node);
  FloatProperty floatProperty(std::string_view name) override;  // "alpha"
};

// Something drawn in a rect: the base of images and texts. Adds a UiRect to its node when the
// node has none.
class UiGraphic : public Component, public TweenableProperties {
 public:
  Rgba color = Rgba::white();
  bool raycastTarget = true;  // takes pointer events (the nearest handler above receives them)

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
  UiRect& rect() const;
  // Adds this graphic's quads to the draw list (`state` carries the inherited alpha).
  virtual void build(UiDrawList& out, const UiDrawState& state) const = 0;
  ColorProperty colorProperty(std::string_view name) override;  // "color" (and so "alpha")

 protected:
  template <class T>
  static void describeGraphic(Fields<T>& f) {
    f.add("color", &T::color);
    f.add("raycastTarget", &T::raycastTarget);
  }
  void onCreate() override;
};

enum class ImageFill { None, Horizontal, Vertical, Radial };
}  // namespace platform
PLATFORM_ENUM_NAMES(platform::ImageFill, {platform::ImageFill::None, "None"},
                    {platform::ImageFill::Horizontal, "Horizontal"},
                    {platform::ImageFill::Vertical, "Vertical"},
                    {platform::ImageFill::Radial, "Radial"});
namespace platform {

// A solid colour, a rounded rectangle (cornerRadius > 0) or a picture tinted by the colour,
// optionally filled part way: horizontally (from the left, or the right with fillOrigin 1),
// vertically (from the bottom, or the top with fillOrigin 1) or radially (from the bottom,
// right, top or left with fillOrigin 0..3, clockwise unless fillClockwise is false).
class UiImage : public UiGraphic {
 public:
  PictureRef sprite;           // empty: a plain colour
  float cornerRadius = 0;      // [Units: canvas units] [Limit: >= 0]
  ImageFill fillMethod = ImageFill::None;
  float fillAmount = 1;        // [Limit: 0..1]
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false; // fits the picture inside the rect without stretching it

  static void describe(Fields<UiImage>& f);
  void build(UiDrawList& out, const UiDrawState& state) const override;
  FloatProperty floatProperty(std::string_view name) override;  // "fill"
};

// The round fade as a UI graphic: its colour over the whole screen outside a circle around a
// screen point, the circle's radius running from the whole screen (coverage 0: nothing drawn)
// to nothing (coverage 1: covered). Its rect plays no part; put it last in a canvas that draws
// over the others. Tween "coverage" to close or open it.
class UiRoundFader : public UiGraphic {
 public:
  float coverage = 0;  // [Limit: 0..1]
  Vec2 center{0};      // [Units: px] from the screen's bottom-left corner
  bool centered = true;  // true: the screen's middle, until a center is given

  static void describe(Fields<UiRoundFader>& f);
  void setCenter(const Vec2& screenPoint) {
    center = screenPoint;
    centered = false;
  }
  // The circle's radius in screen pixels for a screen of that size.
  float radius(const Vec2& screen) const;
  void build(UiDrawList& out, const UiDrawState& state) const override;
  FloatProperty floatProperty(std::string_view name) override;  // "coverage"
};

enum class TextAlign {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
  LowerCenter, LowerRight
};
}  // namespace platform
PLATFORM_ENUM_NAMES(platform::TextAlign, {platform::TextAlign::UpperLeft, "UpperLeft"},
                    {platform::TextAlign::UpperCenter, "UpperCenter"},
                    {platform::TextAlign::UpperRight, "UpperRight"},
                    {platform::TextAlign::MiddleLeft, "MiddleLeft"},
                    {platform::TextAlign::MiddleCenter, "MiddleCenter"},
                    {platform::TextAlign::MiddleRight, "MiddleRight"},
                    {platform::TextAlign::LowerLeft, "LowerLeft"},
                    {platform::TextAlign::LowerCenter, "LowerCenter"},
                    {platform::TextAlign::LowerRight, "LowerRight"});
namespace platform {

// A text in the rect, from a font atlas. Lines wrap at spaces when `wrap` is set; lines that do
// not fit the rect's height are left out; `shrinkToFit` lowers the size (not below
// minFontSize) until the text fits. An outline of `outlineWidth` units in `outlineColor` is
// drawn behind the glyphs when its alpha is above 0.
class UiText : public UiGraphic {
 public:
  std::string text;
  float fontSize = 48;        // [Units: canvas units] line height of the font
  std::string font;           // empty: the default bold sans
  TextAlign alignment = TextAlign::MiddleCenter;
  bool wrap = true;
  bool shrinkToFit = false;
  float minFontSize = 12;     // [Units: canvas units]
  float lineSpacing = 1;      // [Limit: > 0] times the font's line height
  Rgba outlineColor = Rgba::clear();
  float outlineWidth = 0;     // [Units: canvas units]

  static void describe(Fields<UiText>& f);
  void setText(std::string value) { text = std::move(value); }
  void build(UiDrawList& out, const UiDrawState& state) const override;
};

}  // namespace platform
