// Slip Away. The component base: behaviour attached to a scene node, called by the engine.
// Game components derive from it and override the steps they need.
//
// The lifecycle, as the engine runs it:
//  - Creation (onCreate) runs once, the first time the component's node is active in the
//    hierarchy: when its scene loads, when it is instantiated or added, or later when its node is
//    first activated. When a scene or prefab loads, every active component's creation runs (each
//    followed at once by its enabled step) before any start step of the frame.
//  - Enabled / disabled (onEnable / onDisable) run whenever the component becomes active and
//    enabled, or stops being so (node activation, setEnabled, destruction, scene unload).
//    Disabling drops the component's delayed calls.
//  - Start (onStart) runs once, before the component's first frame step or physics step, at the
//    start of the next frame phase; a component created during a start step starts in that pass.
//  - Frame steps (onUpdate), physics steps (onFixedUpdate, 0.02 s each), late steps (onLateUpdate,
//    after every frame step of the frame), in the order the components were created.
//  - Destruction (destroy) is deferred to the end of the frame: the component takes no further
//    steps, then runs onDisable (if enabled) and onDestroy (if it was created), and its
//    subscriptions through Ref, its delayed calls and its tweens go with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/delayed_call.h"
#include "platform/scene/ref.h"

namespace platform {

class SceneNode;
class Collider;
struct ContactInfo;

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneNode& node() const { return *node_; }
  // The enabled flag of the component itself (set in scene files as "enabled").
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled, on a node active in the hierarchy, and not being destroyed.
  bool isActiveAndEnabled() const { return live_; }
  bool isBeingDestroyed() const { return pendingDestroy_; }
  bool isCreated() const { return created_; }
  std::uint64_t id() const { return id_; }
  const LifeToken& lifeToken() const { return life_; }

  // Asked once a scene file is built and its references resolved: what the file left wrong
  // that only the whole can tell (a reference the component cannot do without), or nothing.
  // The file is refused with the answer, naming the node.
  virtual std::optional<std::string> checkLoaded() const { return std::nullopt; }

  template <class T> T* getComponent() const;
  template <class T> T* getComponentInParent() const;
  template <class T> T* getComponentInChildren() const;

  // Deferred to the end of the frame.
  static void destroy(Component& component);
  static void destroy(SceneNode& node);

 protected:
  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onStart() {}
  // The base frame, physics and late steps do nothing; the engine stops calling a step that
  // reaches them, so a subclass that overrides one must not call the base version.
  virtual void onUpdate() { wantsUpdate_ = false; }
  virtual void onFixedUpdate() { wantsFixedUpdate_ = false; }
  virtual void onLateUpdate() { wantsLateUpdate_ = false; }
  virtual void onDestroy() {}
  virtual void onAppPause(bool /*paused*/) {}
  virtual void onAppQuit() {}
  // Physics events, raised after each physics step on the components of the collider's node and
  // of its rigid body's node.
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerStay(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onContactEnter(const ContactInfo& /*contact*/) {}
  virtual void onContactStay(const ContactInfo& /*contact*/) {}
  virtual void onContactExit(const ContactInfo& /*contact*/) {}
  // Animation events delivered by name to the components on the animator's node.
  virtual void onAnimationEvent(std::string_view /*name*/) {}

  // Runs `callback` once after `seconds` of scaled game time; dropped when this component is
  // disabled or destroyed first.
  DelayedCallHandle delayedCall(float seconds, std::function<void()> callback);
  // The same in real time (goes on while the game is paused).
  DelayedCallHandle delayedCallRealtime(float seconds, std::function<void()> callback);
  void cancelDelayedCall(DelayedCallHandle handle);
  void cancelDelayedCalls();

 private:
  friend class SceneNode;
  friend class Engine;
  friend class ComponentEvents;

  SceneNode* node_ = nullptr;
  std::uint64_t id_ = 0;
  std::size_t slot_ = 0;  // index in the engine's component list
  LifeToken life_;
  bool enabled_ = true;
  bool live_ = false;  // onEnable ran without a matching onDisable
  bool created_ = false;
  bool started_ = false;
  bool pendingDestroy_ = false;
  bool startQueued_ = false;
  bool wantsUpdate_ = true;
  bool wantsFixedUpdate_ = true;
  bool wantsLateUpdate_ = true;
};

// The door through which the engine's modules (physics, animation) deliver events.
class ComponentEvents {
 public:
  static void triggerEnter(Component& c, Collider& other) { if (c.live_) c.onTriggerEnter(other); }
  static void triggerStay(Component& c, Collider& other) { if (c.live_) c.onTriggerStay(other); }
  static void triggerExit(Component& c, Collider& other) { if (c.live_) c.onTriggerExit(other); }
  static void contactEnter(Component& c, const ContactInfo& i) { if (c.live_) c.onContactEnter(i); }
  static void contactStay(Component& c, const ContactInfo& i) { if (c.live_) c.onContactStay(i); }
  static void contactExit(Component& c, const ContactInfo& i) { if (c.live_) c.onContactExit(i); }
  static void animationEvent(Component& c, std::string_view name) {
    if (c.live_) c.onAnimationEvent(name);
  }
};

}  // namespace platform
