// Slip Away. The engine's frame and the component lifecycle.
#include "platform/scene/engine.h"

#include <algorithm>
#include <atomic>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/scene/scene_file.h"

namespace platform {
namespace {
Engine* g_current = nullptr;

void collectSubtree(SceneNode& node, std::vector<SceneNode*>& out) {
  out.push_back(&node);
  for (std::size_t i = 0; i < node.childCount(); ++i) collectSubtree(*node.child(i), out);
}
}  // namespace

Engine::Engine(std::filesystem::path assetsRoot)
    : assetsRoot_(assetsRoot.empty() ? std::filesystem::path(SLIPAWAY_ASSETS_DIR)
                                     : std::move(assetsRoot)),
      scenes_(*this) {
  PLATFORM_CHECK(g_current == nullptr, "only one engine may exist at a time");
  g_current = this;
  Time::state() = Time::State{};
  Random::initState(0);
  Input::reset();
  loadProjectSettings();
}

void Engine::loadProjectSettings() {
  layerNames_[0] = "Default";
  const auto file = assetsRoot_ / "project.json";
  if (!std::filesystem::exists(file)) return;
  std::string error;
  const Json* j = scenes_.content(file, error);
  if (!j || !j->is_object()) {
    reportFatal(j ? file.string() + ": expected an object" : error);
    return;
  }
  settings_ = *j;
  if (!settings_.contains("layers")) return;
  const Json& layers = settings_["layers"];
  if (!layers.is_array() || layers.size() > 32) {
    reportFatal(file.string() + ": \"layers\" must be a list of at most 32 names");
    return;
  }
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i].is_string()) {
      reportFatal(file.string() + ": layers[" + std::to_string(i) + "] must be a name");
      return;
    }
    layerNames_[i] = layers[i].get<std::string>();
  }
}

int Engine::layerIndex(std::string_view name) const {
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (layerNames_[i] == name) return i;
  return -1;
}

std::string Engine::layerName(int layer) const {
  return layer >= 0 && layer < 32 ? layerNames_[layer] : std::string();
}

Engine::~Engine() {
  scenes_.unloadAll();
  destroyPending();
  // Systems go in reverse order of creation: later ones may hold on to earlier ones.
  while (!systems_.empty()) systems_.pop_back();
  g_current = nullptr;
}

Engine& Engine::current() { return *g_current; }
Engine* Engine::currentOrNull() { return g_current; }

void Engine::addSystem(std::type_index type, std::unique_ptr<EngineSystem> system) {
  EngineSystem* raw = system.get();
  systems_.push_back(std::move(system));
  systemIndex_[type] = raw;
  systemOrder_.push_back(raw);
  std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                   [](EngineSystem* a, EngineSystem* b) { return a->order() < b->order(); });
}

// ---- The frame ------------------------------------------------------------------------------

void Engine::frame(float realDelta) {
  Time::State& t = Time::state();
  const float dt = std::clamp(realDelta, 0.0f, Time::kMaxFrame);  // a stall cannot spiral
  t.unscaledDelta = dt;
  t.delta = dt * t.scale;
  t.time += t.delta;
  t.realTime += dt;
  ++t.frame;
  delayedCalls_.advance(t.delta, dt);  // calls made in this frame measure from its time

  scenes_.completePending();   // scenes asked for on earlier frames arrive before anyone steps
  if (stepListsDirty_) refreshStepLists();
  Input::poll(t.realTime);     // frame steps read this frame's input
  runStarts();
  runFrameSteps();
  forEachSystem([](EngineSystem& s) { s.afterFrameSteps(); });
  runPhysicsSteps();           // fixed steps, each followed by its trigger and contact events
  forEachSystem([](EngineSystem& s) { s.tweenStep(); });
  delayedCalls_.runDue();
  runLateSteps();              // after every frame step, so followers see final positions
  forEachSystem([](EngineSystem& s) { s.afterLateSteps(); });
  forEachSystem([](EngineSystem& s) { s.render(); });
  destroyPending();            // last: nothing in this frame meets a half-destroyed object
  forEachSystem([](EngineSystem& s) { s.endOfFrame(); });
}

void Engine::runStarts() {
  // A component created during a start step starts in this same pass.
  while (!startQueue_.empty()) {
    std::vector<Component*> queue;
    queue.swap(startQueue_);
    for (Component* c : queue) {
      c->startQueued_ = false;
      if (c->live_ && !c->started_ && !c->pendingDestroy_) {
        c->started_ = true;
        c->onStart();
      }
    }
  }
}

// The step lists hold the components that may have a step of that kind, in creation order. One
// whose base step ran (it has none) is dropped at the next refresh; so are freed ones.
void Engine::refreshStepLists() {
  updaters_.clear();
  fixedUpdaters_.clear();
  lateUpdaters_.clear();
  for (Component* c : components_) {
    if (!c) continue;
    if (c->wantsUpdate_) updaters_.push_back(c);
    if (c->wantsFixedUpdate_) fixedUpdaters_.push_back(c);
    if (c->wantsLateUpdate_) lateUpdaters_.push_back(c);
  }
  stepListsDirty_ = false;
}

template <class Step>
void Engine::runSteps(std::vector<Component*>& list, bool Component::*wants, Step step) {
  // By index: components made during the pass join the list but wait for the next one. Each
  // component is a trip to memory of its own: asked for a few ahead, it is there when its turn
  // comes (asking reads nothing, so one freed in the pass is harmless).
  constexpr std::size_t kAhead = 4;
  for (std::size_t i = 0, n = list.size(); i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list[i + kAhead]);
    Component* c = list[i];
    if (!(c->*wants)) continue;
    if (c->live_ && c->started_ && !c->pendingDestroy_) {
      (c->*step)();
      if (!(c->*wants)) stepListsDirty_ = true;
    }
  }
}

void Engine::runFrameSteps() {
  runSteps(updaters_, &Component::wantsUpdate_, &Component::onUpdate);
}

void Engine::runPhysicsSteps() {
  Time::State& t = Time::state();
  t.fixedAccumulator += t.delta;
  // Counted first, so that a step knows how many of this frame's steps follow it.
  int steps = 0;
  for (float a = t.fixedAccumulator; a >= Time::kFixedStep - 1e-6f; a -= Time::kFixedStep) ++steps;
  for (int i = 0; i < steps; ++i) {
    t.fixedAccumulator -= Time::kFixedStep;
    t.fixedStepsLeft = steps - i;
    t.inFixed = true;
    runStarts();
    runSteps(fixedUpdaters_, &Component::wantsFixedUpdate_, &Component::onFixedUpdate);
    forEachSystem([](EngineSystem& s) { s.physicsStep(Time::kFixedStep); });
    t.inFixed = false;
    ++t.fixedSteps;
  }
  t.fixedStepsLeft = 0;
  if (t.fixedAccumulator < 0) t.fixedAccumulator = 0;
}

void Engine::runLateSteps() {
  runSteps(lateUpdaters_, &Component::wantsLateUpdate_, &Component::onLateUpdate);
}

void Engine::appPause(bool paused) {
  for (std::size_t i = 0, n = components_.size(); i < n; ++i) {
    Component* c = components_[i];
    if (c && c->live_ && !c->pendingDestroy_) c->onAppPause(paused);
  }
}

void Engine::appQuit() {
  for (std::size_t i = 0, n = components_.size(); i < n; ++i) {
    Component* c = components_[i];
    if (c && c->live_ && !c->pendingDestroy_) c->onAppQuit();
  }
}

// ---- Lifecycle ------------------------------------------------------------------------------

void Engine::registerComponent(Component& c) {
  c.id_ = nextComponentId_++;
  c.slot_ = components_.size();
  components_.push_back(&c);
  ++componentChanges_;
  updaters_.push_back(&c);
  fixedUpdaters_.push_back(&c);
  lateUpdaters_.push_back(&c);
}

void Engine::runCreation(Component& c) {
  if (c.created_) return;
  c.created_ = true;
  c.onCreate();
}

void Engine::enable(Component& c) {
  c.live_ = true;
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    startQueue_.push_back(&c);
  }
  c.onEnable();
}

void Engine::disable(Component& c) {
  c.live_ = false;
  delayedCalls_.cancelOwner(c.id_);
  c.onDisable();
}

void Engine::activateTree(const std::vector<SceneNode*>& nodes) {
  std::vector<Ref<Component>> pass;
  for (SceneNode* n : nodes)
    for (auto& c : n->components_) pass.emplace_back(c.get());
  for (auto& ref : pass) {
    Component* c = ref.get();
    // Earlier steps of this pass may have deactivated, disabled or destroyed it.
    if (!c || c->pendingDestroy_ || !c->node_->activeInHierarchy_) continue;
    runCreation(*c);
    if (c->enabled_ && !c->live_ && !c->pendingDestroy_ && c->node_->activeInHierarchy_) enable(*c);
  }
}

void Engine::deactivateTree(const std::vector<SceneNode*>& nodes) {
  std::vector<Ref<Component>> pass;
  for (SceneNode* n : nodes)
    for (auto& c : n->components_) pass.emplace_back(c.get());
  for (auto& ref : pass) {
    Component* c = ref.get();
    if (c && c->live_ && !c->node_->activeInHierarchy_) disable(*c);
  }
}

void Engine::componentEnabledChanged(Component& c) {
  if (!c.created_ || c.pendingDestroy_ || !c.node_->activeInHierarchy_) return;
  if (c.enabled_ && !c.live_) enable(c);
  else if (!c.enabled_ && c.live_) disable(c);
}

void Engine::teardown(Component& c) {
  if (c.live_) disable(c);
  if (c.created_) {
    c.created_ = false;
    c.onDestroy();
  }
  delayedCalls_.cancelOwner(c.id_);
}

void Engine::destroy(SceneNode& node) {
  if (node.pendingDestroy_) return;
  std::vector<SceneNode*> subtree;
  collectSubtree(node, subtree);
  for (SceneNode* n : subtree) {
    n->pendingDestroy_ = true;
    for (auto& c : n->components_) c->pendingDestroy_ = true;
  }
  destroyNodes_.emplace_back(&node);
}

void Engine::destroy(Component& c) {
  if (c.pendingDestroy_) return;
  c.pendingDestroy_ = true;
  destroyComponents_.emplace_back(&c);
}

void Engine::destroyNow(SceneNode& node) {
  std::vector<SceneNode*> subtree;
  collectSubtree(node, subtree);
  for (SceneNode* n : subtree) {
    n->pendingDestroy_ = true;
    for (auto& c : n->components_) c->pendingDestroy_ = true;
  }
  for (SceneNode* n : subtree)
    for (std::size_t i = 0; i < n->components_.size(); ++i) teardown(*n->components_[i]);
  // Destruction steps may have added to the subtree; everything in it goes.
  subtree.clear();
  collectSubtree(node, subtree);
  for (SceneNode* n : subtree)
    for (auto& c : n->components_) components_[c->slot_] = nullptr;
  stepListsDirty_ = true;
  ++componentChanges_;
  std::unique_ptr<SceneNode> owned;
  if (SceneNode* parent = node.parent_) {
    auto& siblings = parent->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == &node; });
    owned = std::move(*it);
    siblings.erase(it);
  } else {
    owned = node.scene_->detach(node);
  }
  std::erase_if(startQueue_, [&](Component* c) { return c->node_->pendingDestroy_; });
}

void Engine::destroyPending() {
  bool freed = false;
  // Destruction steps may destroy more; keep going until nothing is left.
  while (!destroyNodes_.empty() || !destroyComponents_.empty()) {
    auto components = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& ref : components) {
      Component* c = ref.get();
      if (!c) continue;
      teardown(*c);
      components_[c->slot_] = nullptr;
      stepListsDirty_ = true;
      ++componentChanges_;
      std::erase(startQueue_, c);
      auto& list = c->node_->components_;
      std::erase_if(list, [&](auto& owned) { return owned.get() == c; });
      freed = true;
    }
    auto nodes = std::move(destroyNodes_);
    destroyNodes_.clear();
    for (auto& ref : nodes) {
      if (SceneNode* n = ref.get()) {
        destroyNow(*n);
        freed = true;
      }
    }
  }
  if (freed) {
    // Compact the component list, keeping creation order.
    std::size_t out = 0;
    for (std::size_t i = 0; i < components_.size(); ++i) {
      if (Component* c = components_[i]) {
        c->slot_ = out;
        components_[out++] = c;
      }
    }
    components_.resize(out);
  }
  if (stepListsDirty_) refreshStepLists();
}

std::size_t Engine::nextTypeSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

const std::vector<Component*>& Engine::componentsOfType(std::size_t slot, bool (*matches)(const Component&)) const {
  if (slot >= typeLists_.size()) typeLists_.resize(slot + 1);
  TypeList& list = typeLists_[slot];
  const unsigned moves = SceneNode::hierarchyChangesEverywhere();
  if (list.componentChanges == componentChanges_ && list.hierarchyChanges == moves) return list.components;
  list.components.clear();
  std::vector<const SceneNode*> stack;
  for (int s = 0; s < scenes_.loadedCount(); ++s) {
    const Scene* scene = scenes_.loaded(s);
    for (std::size_t r = scene->rootCount(); r-- > 0;) stack.push_back(scene->root(r));
    while (!stack.empty()) {  // depth first, children in order
      const SceneNode* n = stack.back();
      stack.pop_back();
      for (auto& c : n->components_)
        if (matches(*c)) list.components.push_back(c.get());
      for (std::size_t k = n->children_.size(); k-- > 0;) stack.push_back(n->children_[k].get());
    }
  }
  list.componentChanges = componentChanges_;
  list.hierarchyChanges = moves;
  return list.components;
}

// ---- Nodes at run time ----------------------------------------------------------------------

SceneNode& Engine::createNode(std::string name) {
  Scene* scene = scenes_.activeScene();
  // Nothing loaded yet: the node goes into an empty scene made for it.
  if (!scene) scene = &scenes_.createScene("Untitled");
  return scene->createNode(std::move(name));
}

SceneNode* Engine::instantiate(const std::string& prefab, SceneNode* parent) {
  return instantiateWith(prefab, parent, nullptr);
}

SceneNode* Engine::instantiate(const std::string& prefab, const Vec3& position,
                               const Quat& rotation, SceneNode* parent) {
  // Placed before its creation steps run, so they see the final pose.
  const std::function<void(SceneNode&)> place = [&](SceneNode& root) {
    root.setPositionAndRotation(position, rotation);
  };
  return instantiateWith(prefab, parent, &place);
}

SceneNode* Engine::instantiateWith(const std::string& prefab, SceneNode* parent,
                                   const std::function<void(SceneNode&)>* place) {
  Scene* scene = parent ? parent->scene() : scenes_.activeScene();
  if (!scene) {
    Log::error("instantiate '" + prefab + "': no scene is loaded");
    return nullptr;
  }
  std::string error;
  SceneNode* root = buildPrefab(*this, *scene, parent, prefab, error);
  if (!root) {
    Log::error(error);
    return nullptr;
  }
  if (place) (*place)(*root);
  std::vector<SceneNode*> nodes;
  collectSubtree(*root, nodes);
  std::erase_if(nodes, [](SceneNode* n) { return !n->activeInHierarchy(); });
  activateTree(nodes);
  return root;
}

void Engine::reportFatal(std::string message) {
  Log::error(message);
  if (!fatal_) fatal_ = std::move(message);
}

void Engine::notifySceneLoaded(Scene& scene) {
  forEachSystem([&](EngineSystem& s) { s.sceneLoaded(scene); });
}

void Engine::notifySceneUnloading(Scene& scene) {
  forEachSystem([&](EngineSystem& s) { s.sceneUnloading(scene); });
}

}  // namespace platform
