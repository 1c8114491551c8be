// Slip Away. UI pointer events and the UI system: every frame, after the frame steps, the UI
// system lays canvases out and turns this frame's touches into pointer events on UI objects.
// A press goes to the topmost graphic under the finger (with raycastTarget set, not under a
// group that blocks raycasts) and from there to the nearest pointer handler on its node or
// above; the release goes to the handler that got the press, wherever the finger is lifted.
#pragma once

#include <vector>

#include "platform/core/signal.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/ui/ui.h"

namespace platform {

struct PointerEvent {
  int touchId = 0;
  Vec2 position{0};       // [Units: px] where the finger is now
  Vec2 pressPosition{0};  // [Units: px] where it went down
  SceneNode* pressed = nullptr;  // the node of the graphic that was hit by the press
  bool overPressed = false;      // released over the object that took the press
};

// A component that takes pointer events. Mix into a Component subclass.
class UiPointerHandler {
 public:
  virtual ~UiPointerHandler() = default;
  virtual void onPointerDown(const PointerEvent& /*event*/) {}
  virtual void onPointerUp(const PointerEvent& /*event*/) {}
  // A release over the object that took the press.
  virtual void onPointerClick(const PointerEvent& /*event*/) {}
};

// Forwards pointer events to signals that scene code subscribes to (the base of the game's own
// buttons, which override the handlers and call the base first).
class UiEventTrigger : public Component, public UiPointerHandler {
 public:
  Signal<const PointerEvent&> onDown;
  Signal<const PointerEvent&> onUp;
  Signal<const PointerEvent&> onClick;

  void onPointerDown(const PointerEvent& e) override { onDown.raise(e); }
  void onPointerUp(const PointerEvent& e) override { onUp.raise(e); }
  void onPointerClick(const PointerEvent& e) override { onClick.raise(e); }
};

// A plain button: tints its target graphic while pressed and raises onClick when released over
// itself. Ignores presses while not interactable (its own flag or a canvas group's).
class UiButton : public Component, public UiPointerHandler {
 public:
  bool interactable = true;
  Rgba pressedTint{0.8f, 0.8f, 0.8f, 1};  // multiplies the target's colour while pressed
  Signal<> onClick;

  static void describe(Fields<UiButton>& f);
  bool isPressed() const { return pressed_; }
  void onPointerDown(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e) override;
  void onPointerClick(const PointerEvent& e) override;

 protected:
  void onDisable() override;

 private:
  bool usable() const;
  Rgba restColor_ = Rgba::white();
  bool pressed_ = false;
};

// An on/off switch flipped by a click; shows `graphic` (a check mark) only while on.
class UiToggle : public Component, public UiPointerHandler {
 public:
  bool interactable = true;
  Ref<SceneNode> graphic;
  Signal<bool> onValueChanged;

  static void describe(Fields<UiToggle>& f);
  bool isOn() const { return on_; }
  void setIsOn(bool on);  // raises onValueChanged when it changes
  void setIsOnWithoutNotify(bool on);
  void onPointerClick(const PointerEvent& e) override;

 protected:
  void onStart() override;

 private:
  bool on_ = true;
};

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine&) {}
  int order() const override { return -100; }  // before gameplay systems in each phase
  void afterFrameSteps() override;
  void sceneLoaded(Scene&) override { layout(); }

  // Lays every canvas out now (canvas over the screen, rects following their anchors).
  void layout();
  // The topmost raycast target under a screen point (null for none).
  SceneNode* hit(const Vec2& screen) const;
  // Canvases in drawing order.
  std::vector<Canvas*> canvases() const;
  void addCanvas(Canvas* c) {
    canvases_.push_back(c);
    layouts_.clear();
  }
  void removeCanvas(Canvas* c) {
    std::erase(canvases_, c);
    layouts_.clear();
  }
  // Counts the rects and canvases made and unmade in the process (they call it): a layout order
  // kept from before such a change is made again.
  static void rectsChanged() { ++rectChanges_; }
  // The pointer handler that took the press of a touch still held, or null.
  Component* pressedBy(int touchId) const;
  // Called each time a button (any pointer handler) takes a press: the game's tap sound. The UI
  // has no sound of its own; null for none.
  static void setPressSound(void (*sound)()) { pressSound_ = sound; }

 private:
  struct Press {
    int touchId;
    Vec2 at;
    Ref<SceneNode> hitNode;
    Ref<Component> handler;
  };
  void deliver(const Touch& t);

  // A canvas's rects (and nested canvases) in the order a walk down its tree meets them, each
  // with the index of the one on its parent node (-1: its parent has no rect, a point), so a
  // layout pass runs down a list rather than asking every node for its components.
  struct Placed {
    SceneNode* node;
    Canvas* canvas;  // or a rect
    UiRect* rect;
    int parent;
  };
  struct Layout {
    Canvas* canvas;
    std::vector<Placed> placed;
  };
  struct Stamp {
    unsigned rects = 0, moves = 0, destroyed = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampNow();
  static void collectPlaced(SceneNode& n, int parent, std::vector<Placed>& out);
  void orderLayouts();

  std::vector<Canvas*> canvases_;
  std::vector<Layout> layouts_;  // by canvas, in canvases_'s order; empty: to be made
  Stamp layoutStamp_;
  std::vector<UiRect::ParentRect> within_;  // scratch: each placed one's rect for its children
  static inline unsigned rectChanges_ = 0;
  std::vector<Press> presses_;
  static inline void (*pressSound_)() = nullptr;
};

}  // namespace platform
