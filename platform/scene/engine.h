// Slip Away. The engine: owns the loaded scenes, the component registry and the systems of the
// other platform modules, and runs the frame. One engine exists at a time (tests make a fresh
// one each); game code reaches it through Engine::current().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/delayed_call.h"
#include "platform/core/signal.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"

namespace platform {

class Engine;

// A module's per-engine state (physics world, navigation, tweens, cameras, renderer...).
// Created on first use through Engine::system<T>(); each hook runs once per frame phase, systems
// in creation order unless `order()` says otherwise.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual int order() const { return 0; }        // lower runs first within a phase
  virtual void afterFrameSteps() {}               // e.g. navigation agents, animators
  virtual void physicsStep(float /*step*/) {}     // one fixed step and its events
  virtual void tweenStep() {}                     // tweens
  virtual void afterLateSteps() {}                // camera brain, particles
  virtual void render() {}
  virtual void sceneLoaded(Scene& /*scene*/) {}   // after the scene's creation steps
  virtual void sceneUnloading(Scene& /*scene*/) {}
  virtual void endOfFrame() {}                    // after deferred destruction
};

class Engine {
 public:
  // Paths default to the project's assets folder.
  explicit Engine(std::filesystem::path assetsRoot = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static Engine* currentOrNull();

  ComponentRegistry& registry() { return registry_; }
  SceneManager& scenes() { return scenes_; }
  DelayedCalls& delayedCalls() { return delayedCalls_; }
  const std::filesystem::path& assetsRoot() const { return assetsRoot_; }

  // Project settings (assets/project.json): layer names and the modules' settings.
  const Json& projectSettings() const { return settings_; }
  int layerIndex(std::string_view name) const;  // -1 when no layer has that name
  std::string layerName(int layer) const;

  template <class T>
  T& system() {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    if (it != systemIndex_.end()) return static_cast<T&>(*it->second);
    auto owned = std::make_unique<T>(*this);
    T& ref = *owned;
    addSystem(std::type_index(typeid(T)), std::move(owned));
    return ref;
  }
  template <class T>
  T* findSystem() const {
    auto it = systemIndex_.find(std::type_index(typeid(T)));
    return it == systemIndex_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // One frame of `realDelta` seconds (clamped to Time::kMaxFrame), in the order of the phases.
  void frame(float realDelta);
  // The app went to the background (true) or came back (false); the app is quitting.
  void appPause(bool paused);
  void appQuit();

  // A new top-level node in the active scene (the most recent single-mode load; an empty one is
  // made when nothing is loaded).
  SceneNode& createNode(std::string name);
  // Instantiates a prefab file (relative to the assets root) under `parent`, or at the top of
  // the active scene. Returns null and logs the loader's message when the file is bad.
  SceneNode* instantiate(const std::string& prefab, SceneNode* parent = nullptr);
  SceneNode* instantiate(const std::string& prefab, const Vec3& position, const Quat& rotation,
                         SceneNode* parent = nullptr);
  void destroy(SceneNode& node);
  void destroy(Component& component);

  // The first active and enabled component of type T over the loaded scenes, in load order and
  // hierarchy order. Costs the number of components that are a T: the engine keeps, per type
  // asked for, the list of them in hierarchy order, made again only after components came or
  // went or a node moved in the hierarchy.
  template <class T>
  T* findFirst() const {
    for (Component* c : componentsOfType(typeSlot<T>(), &isA<T>))
      if (liveForFind(*c)) return static_cast<T*>(c);
    return nullptr;
  }
  template <class T>
  std::vector<T*> findAll() const {
    std::vector<T*> out;
    for (Component* c : componentsOfType(typeSlot<T>(), &isA<T>))
      if (liveForFind(*c)) out.push_back(static_cast<T*>(c));
    return out;
  }

  // Bad content met at run time (a scene that does not load): the program reports it and exits.
  void reportFatal(std::string message);
  const std::optional<std::string>& fatalError() const { return fatal_; }

  // Engine side of the lifecycle, used by nodes, scenes and loaders.
  void registerComponent(Component& component);
  void activateTree(const std::vector<SceneNode*>& becameActive);
  void deactivateTree(const std::vector<SceneNode*>& becameInactive);
  void runCreation(Component& component);
  void componentEnabledChanged(Component& component);
  void destroyNow(SceneNode& node);  // scene unload: no deferral
  void notifySceneLoaded(Scene& scene);
  void notifySceneUnloading(Scene& scene);

 private:
  void loadProjectSettings();
  void addSystem(std::type_index type, std::unique_ptr<EngineSystem> system);
  SceneNode* instantiateWith(const std::string& prefab, SceneNode* parent,
                             const std::function<void(SceneNode&)>* place);
  // Over the systems as they stood when the phase began: one created during it (a tween that
  // enables a renderer, say) takes part from the next phase on.
  template <class F>
  void forEachSystem(F&& f) {
    const std::vector<EngineSystem*> order = systemOrder_;
    for (EngineSystem* s : order) f(*s);
  }
  template <class T>
  static bool isA(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
  // Each type asked for by findFirst or findAll gets a small number of its own, its list's place
  // in typeLists_ (an index, where a map by type would hash the type's name at every call).
  static std::size_t nextTypeSlot();
  template <class T>
  static std::size_t typeSlot() {
    static const std::size_t slot = nextTypeSlot();
    return slot;
  }
  // "Live" here is the enabled flag on an active node, so a component in its own creation step
  // finds itself.
  static bool liveForFind(const Component& c) {
    return c.enabled_ && !c.pendingDestroy_ && c.node_->activeInHierarchy_;
  }
  // Every component (live or not) for which `matches` holds, in load and hierarchy order.
  const std::vector<Component*>& componentsOfType(std::size_t slot, bool (*matches)(const Component&)) const;
  void runStarts();
  void runFrameSteps();
  void runPhysicsSteps();
  void runLateSteps();
  void refreshStepLists();
  template <class Step>
  void runSteps(std::vector<Component*>& list, bool Component::*wants, Step step);
  void destroyPending();
  void enable(Component& c);
  void disable(Component& c);
  void teardown(Component& c);  // disable, destroy hook, drop calls; does not free

  std::filesystem::path assetsRoot_;
  ComponentRegistry registry_;
  SceneManager scenes_;
  DelayedCalls delayedCalls_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::vector<EngineSystem*> systemOrder_;
  std::unordered_map<std::type_index, EngineSystem*> systemIndex_;
  std::vector<Component*> components_;   // creation order; null where one was freed
  std::vector<Component*> updaters_, fixedUpdaters_, lateUpdaters_;  // see refreshStepLists
  bool stepListsDirty_ = false;
  std::vector<Component*> startQueue_;
  std::vector<Ref<SceneNode>> destroyNodes_;
  std::vector<Ref<Component>> destroyComponents_;
  std::optional<std::string> fatal_;
  Json settings_ = Json::object();
  std::string layerNames_[32];
  std::uint64_t nextComponentId_ = 1;
  // The lists of componentsOfType, each good while both counts stand where they stood when it
  // was made: components registered or freed here, nodes moved anywhere.
  struct TypeList {
    std::uint64_t componentChanges = 0;
    unsigned hierarchyChanges = 0;
    std::vector<Component*> components;
  };
  std::uint64_t componentChanges_ = 1;
  mutable std::vector<TypeList> typeLists_;  // by typeSlot
};

}  // namespace platform
