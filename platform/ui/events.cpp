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
  // An enabled group that does not block raycasts takes its whole subtree out of the test, this
  // node's own graphic and any nested groups included.
  for (std::size_t i = 0; i < n.componentCount(); ++i)
    if (auto* g = dynamic_cast<CanvasGroup*>(&n.componentAt(i)); g && g->enabled() && !g->blocksRaycasts)
      return nullptr;
  // Children are tried before the node's own graphic and from last to first, the reverse of
  // drawing order, so the first hit found is the one drawn on top.
  for (std::size_t i = n.childCount(); i-- > 0;)
    if (SceneNode* h = hitIn(*n.child(i), p)) return h;
  for (std::size_t i = 0; i < n.componentCount(); ++i)
    if (auto* g = dynamic_cast<UiGraphic*>(&n.componentAt(i));
        g && g->isActiveAndEnabled() && g->raycastTarget && g->rect().containsScreenPoint(p))
      return &n;
  return nullptr;
}

// Climbs from the hit node to the root. A disabled handler is passed over, so the event goes to
// the next one above; a null node gives null.
Component* handlerAbove(SceneNode* n) {
  for (; n; n = n->parent())
    for (std::size_t i = 0; i < n->componentCount(); ++i) {
      Component& c = n->componentAt(i);
      if (c.isActiveAndEnabled() && dynamic_cast<UiPointerHandler*>(&c)) return &c;
    }
  return nullptr;
}

}  // namespace

// Every node under `n` (itself included) with a rect or a canvas, depth first, children in
// order, inactive ones too: whether a node is active is asked at each layout.
void UiSystem::collectPlaced(SceneNode& n, int parent, std::vector<Placed>& out) {
  Canvas* canvas = n.getComponent<Canvas>();
  UiRect* rect = canvas ? nullptr : n.getComponent<UiRect>();
  int mine = -1;  // a node without either gives its children a point
  if (canvas || rect) {
    mine = static_cast<int>(out.size());
    out.push_back({&n, canvas, rect, parent});
  }
  for (std::size_t i = 0; i < n.childCount(); ++i) collectPlaced(*n.child(i), mine, out);
}

// Sorts a copy: canvases_ has to keep the order of enabling, which decides between equal sort
// orders.
std::vector<Canvas*> UiSystem::canvases() const {
  std::vector<Canvas*> out = canvases_;
  // Sort order first; among equals, the order they were enabled (scene order at load).
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

UiSystem::Stamp UiSystem::stampNow() {
  return {rectChanges_, SceneNode::hierarchyChangesEverywhere(), SceneNode::nodesDestroyedEverywhere()};
}

void UiSystem::orderLayouts() {
  layouts_.clear();
  for (Canvas* c : canvases_) {
    layouts_.push_back({c, {}});
    collectPlaced(c->node(), -1, layouts_.back().placed);
  }
  layoutStamp_ = stampNow();
}

// Down each canvas's list with each parent's rect in hand, so every rect is worked out once a
// pass. A node that is not active in the hierarchy is passed over, and so is everything below
// it, which is not active either.
void UiSystem::layout() {
  if (layouts_.size() != canvases_.size() || !(layoutStamp_ == stampNow())) orderLayouts();
  for (const Layout& l : layouts_) {
    l.canvas->fitScreen();
    within_.resize(l.placed.size());
    for (std::size_t i = 0; i < l.placed.size(); ++i) {
      const Placed& p = l.placed[i];
      if (!p.node->activeInHierarchy()) continue;
      const UiRect::ParentRect parent =
          p.parent < 0 ? UiRect::ParentRect{} : within_[static_cast<std::size_t>(p.parent)];
      if (p.canvas) {
        const Vec2 size = p.canvas->size();
        within_[i] = {-size * 0.5f, size};
      } else {
        p.rect->followAnchors(parent);
        const Vec2 size = p.rect->sizeIn(parent);
        within_[i] = {-p.rect->pivot * size, size};
      }
    }
  }
}

// Walks the drawing order backwards. With sort orders 0, 0 and 5 the canvas at 5 is asked first,
// then the later of the two at 0.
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

// Layout comes first so that touches are tested against this frame's rects, not the last frame's.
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
  // A second finger on a held button must not get through: it would save the tinted colour as
  // restColor_, and the button would stay darkened after release.
  if (!usable() || pressed_) return;
  pressed_ = true;
  if (auto* g = getComponent<UiGraphic>()) {
    restColor_ = g->color;
    g->color = Rgba(restColor_.r * pressedTint.r, restColor_.g * pressedTint.g,
                    restColor_.b * pressedTint.b, restColor_.a * pressedTint.a);
  }
}

// Does not ask usable(), so the tint is also undone when the button became non-interactable while
// held.
void UiButton::onPointerUp(const PointerEvent&) {
  if (!pressed_) return;
  pressed_ = false;
  if (auto* g = getComponent<UiGraphic>()) g->color = restColor_;
}

// Asked again here, so a button switched off during the press does not click.
void UiButton::onPointerClick(const PointerEvent&) {
  if (usable()) onClick.raise();
}

void UiButton::onDisable() { onPointerUp({}); }

void UiToggle::describe(Fields<UiToggle>& f) {
  f.add("interactable", &UiToggle::interactable);
  f.add("graphic", &UiToggle::graphic);
  // Read straight into on_, so loading raises no signal; onStart() brings the graphic in line
  // later.
  f.add("isOn", [](UiToggle& t, const Json& j, LoadContext& ctx) { FieldCodec<bool>::read(j, t.on_, ctx); });
}

void UiToggle::setIsOnWithoutNotify(bool on) {
  on_ = on;
  if (SceneNode* g = graphic.get()) g->setActive(on);
}

// The comparison must precede the write to on_. Listeners are called last and see the new state
// and graphic.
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
