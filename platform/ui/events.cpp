// Slip Away. The UI system: layout every frame and pointer events from touches.
#include "platform/ui/events.h"

#include <algorithm>

#include "platform/scene/scene.h"
#include "platform/scene/scene_node.h"

namespace platform {

namespace {

// The last-drawn raycast target under `p` in the subtree of `n`, or null.
SceneNode* hitIn(SceneNode& n, const Vec2& p) {
  if (!n.activeInHierarchy()) return nullptr;
  for (std::size_t i = 0; i < n.componentCount(); ++i)
    if (auto* g = dynamic_cast<CanvasGroup*>(&n.componentAt(i)); g && g->enabled() && !g->blocksRaycasts)
      return nullptr;
  for (std::size_t i = n.childCount(); i-- > 0;)
    if (SceneNode* h = hitIn(*n.child(i), p)) return h;
  for (std::size_t i = 0; i < n.componentCount(); ++i)
    if (auto* g = dynamic_cast<UiGraphic*>(&n.componentAt(i));
        g && g->isActiveAndEnabled() && g->raycastTarget && g->rect().containsScreenPoint(p))
      return &n;
  return nullptr;
}

Component* handlerAbove(SceneNode* n) {
  for (; n; n = n->parent())
    for (std::size_t i = 0; i < n->componentCount(); ++i) {
      Component& c = n->componentAt(i);
      if (c.isActiveAndEnabled() && dynamic_cast<UiPointerHandler*>(&c)) return &c;
    }
  return nullptr;
}

// Down the tree with each parent's rect in hand, so every rect is worked out once a pass.
void layoutTree(SceneNode& n, const UiRect::ParentRect& parent) {
  if (!n.activeInHierarchy()) return;
  UiRect::ParentRect mine;  // what the children are placed in: a point, without a rect
  if (const Canvas* c = n.getComponent<Canvas>()) {
    const Vec2 s = c->size();
    mine = {-s * 0.5f, s};
  } else if (UiRect* r = n.getComponent<UiRect>()) {
    r->followAnchors(parent);
    const Vec2 s = r->sizeIn(parent);
    mine = {-r->pivot * s, s};
  }
  for (std::size_t i = 0; i < n.childCount(); ++i) layoutTree(*n.child(i), mine);
}

}  // namespace

std::vector<Canvas*> UiSystem::canvases() const {
  std::vector<Canvas*> out = canvases_;
  // Sort order first; among equals, the order they were enabled (scene order at load).
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

void UiSystem::layout() {
  for (Canvas* c : canvases_) {
    c->fitScreen();
    layoutTree(c->node(), {});
  }
}

SceneNode* UiSystem::hit(const Vec2& screen) const {
  const auto ordered = canvases();
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
    if (SceneNode* h = hitIn((*it)->node(), screen)) return h;
  return nullptr;
}

Component* UiSystem::pressedBy(int touchId) const {
  for (const Press& p : presses_)
    if (p.touchId == touchId) return p.handler.get();
  return nullptr;
}

void UiSystem::afterFrameSteps() {
  layout();
  for (const Touch& t : Input::touches()) deliver(t);
}

void UiSystem::deliver(const Touch& t) {
  if (t.phase == TouchPhase::Began) {
    std::erase_if(presses_, [&](const Press& p) { return p.touchId == t.id; });
    SceneNode* hitNode = hit(t.position);
    Component* handler = handlerAbove(hitNode);
    if (!handler) return;
    presses_.push_back({t.id, t.position, hitNode, handler});
    PointerEvent e{t.id, t.position, t.position, hitNode, true};
    if (pressSound_) pressSound_();
    dynamic_cast<UiPointerHandler*>(handler)->onPointerDown(e);
    return;
  }
  if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return;
  auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.touchId == t.id; });
  if (it == presses_.end()) return;
  const Press press = *it;
  presses_.erase(it);
  Component* handler = press.handler.get();
  if (!handler || !handler->isActiveAndEnabled()) return;
  const bool over = t.phase == TouchPhase::Ended && handlerAbove(hit(t.position)) == handler;
  PointerEvent e{t.id, t.position, press.at, press.hitNode.get(), over};
  auto* h = dynamic_cast<UiPointerHandler*>(handler);
  h->onPointerUp(e);
  // The release handler may have destroyed or disabled the object.
  if (over && press.handler.get() && handler->isActiveAndEnabled()) h->onPointerClick(e);
}

// ---- Buttons and toggles --------------------------------------------------------------------

void UiButton::describe(Fields<UiButton>& f) {
  f.add("interactable", &UiButton::interactable);
  f.add("pressedTint", &UiButton::pressedTint);
}

bool UiButton::usable() const { return interactable && CanvasGroup::interactableAt(node()); }

void UiButton::onPointerDown(const PointerEvent&) {
  if (!usable() || pressed_) return;
  pressed_ = true;
  if (auto* g = getComponent<UiGraphic>()) {
    restColor_ = g->color;
    g->color = Rgba(restColor_.r * pressedTint.r, restColor_.g * pressedTint.g,
                    restColor_.b * pressedTint.b, restColor_.a * pressedTint.a);
  }
}

void UiButton::onPointerUp(const PointerEvent&) {
  if (!pressed_) return;
  pressed_ = false;
  if (auto* g = getComponent<UiGraphic>()) g->color = restColor_;
}

void UiButton::onPointerClick(const PointerEvent&) {
  if (usable()) onClick.raise();
}

void UiButton::onDisable() { onPointerUp({}); }

void UiToggle::describe(Fields<UiToggle>& f) {
  f.add("interactable", &UiToggle::interactable);
  f.add("graphic", &UiToggle::graphic);
  f.add("isOn", [](UiToggle& t, const Json& j, LoadContext& ctx) { FieldCodec<bool>::read(j, t.on_, ctx); });
}

void UiToggle::setIsOnWithoutNotify(bool on) {
  on_ = on;
  if (SceneNode* g = graphic.get()) g->setActive(on);
}

void UiToggle::setIsOn(bool on) {
  const bool changed = on != on_;
  setIsOnWithoutNotify(on);
  if (changed) onValueChanged.raise(on);
}

void UiToggle::onPointerClick(const PointerEvent&) {
  if (interactable && CanvasGroup::interactableAt(node())) setIsOn(!on_);
}

void UiToggle::onStart() { setIsOnWithoutNotify(on_); }

}  // namespace platform
