// Slip Away. The animator: parameters by name, a controller's state machine with enter and exit
// hooks, cross-fades, root motion, and animation events delivered by name to the components on
// its node. Character models and balloon groups carry one; game code sets its parameters, the
// engine advances it after the frame steps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/clip.h"
#include "platform/anim/controller.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_node.h"

namespace platform {

class Animator;

// Behaviour attached to a state: called when the animator enters the state (as the cross-fade
// into it starts) and when it leaves it (as the cross-fade out of it ends).
class AnimatorStateHook {
 public:
  virtual ~AnimatorStateHook() = default;
  virtual void onStateEnter(Animator& /*animator*/) {}
  virtual void onStateExit(Animator& /*animator*/) {}
};

// Hook types by name, for scene data: "stateHooks": [{"state": "Dance", "type": "<name>",
// "<field>": value}]. Game code registers its hook types before scenes load; a type with a
// describe() takes its fields from the entry.
class AnimatorHookTypes {
 public:
  using Factory = std::function<std::unique_ptr<AnimatorStateHook>(const Json&, LoadContext&)>;
  template <class T>
  static void add(std::string name) {
    put(std::move(name), [](const Json& j, LoadContext& ctx) -> std::unique_ptr<AnimatorStateHook> {
      auto hook = std::make_unique<T>();
      if constexpr (Describable<T>) readFields(fieldsOf<T>(), j, *hook, ctx, {"state", "type"});
      return hook;
    });
  }
  static const Factory* find(std::string_view name);

 private:
  static void put(std::string name, Factory factory);
};

// A parameter named once and found by that name on first use: setting or reading through it
// costs no search by name while the animator runs the controller it was found in (animators
// sharing a controller find it in the same place, so one handle serves a whole crowd). After a
// change of controller it is found again by its name. The name must outlive the handle (game
// code names its parameters with literals).
class ParameterHandle {
 public:
  constexpr explicit ParameterHandle(std::string_view name) : name_(name) {}
  std::string_view name() const { return name_; }

 private:
  friend class Animator;
  std::string_view name_;
  std::uint64_t program_ = 0;  // the compiled controller it was found in; 0: not yet
  std::uint32_t index_ = 0;
};

class Animator : public Component, private OwedPose {
 public:
  std::string controllerName = "Humanoid";  // from the controller library
  bool applyRootMotion = false;             // the clips' root movement moves this node
  float speed = 1;                          // [Limit: >= 0] playback speed

  static void describe(Fields<Animator>& f);
  Animator();
  ~Animator() override;

  // Parameters. Setting or reading one the controller does not have (by that name and kind)
  // logs one warning per name and does nothing (reads give 0 / false).
  void setFloat(std::string_view name, float value);
  void setInteger(std::string_view name, int value);
  void setBool(std::string_view name, bool value);
  void setTrigger(std::string_view name);  // stays set until a transition uses it
  void resetTrigger(std::string_view name);
  float getFloat(std::string_view name) const;
  int getInteger(std::string_view name) const;
  bool getBool(std::string_view name) const;
  bool hasParameter(std::string_view name) const;
  // The same through a handle (see ParameterHandle): what the name would do, found once.
  void setFloat(ParameterHandle& parameter, float value);
  float getFloat(ParameterHandle& parameter) const;

  bool rootMotion() const { return applyRootMotion; }
  void setRootMotion(bool on) { applyRootMotion = on; }

  // The state each layer is in (the destination of a running cross-fade).
  std::string_view currentState(std::size_t layer = 0) const;
  bool isInTransition(std::size_t layer = 0) const;
  float normalizedTime(
      std::size_t layer = 0) const;  // loops counted (1.5: half way through the second)

  // Attaches a hook to every state of that name (in any layer).
  void addStateHook(std::string_view state, std::unique_ptr<AnimatorStateHook> hook);
  template <class T, class... Args>
  T& addStateHook(std::string_view state, Args&&... args) {
    auto hook = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *hook;
    addStateHook(state, std::move(hook));
    return ref;
  }

  // Advances by `seconds` now: transitions, time, events, pose. Called from a hook or an event
  // handler during an update, it runs when that update ends. Does nothing while disabled.
  void update(float seconds);

  // Level of detail: how far the character stands from where the game is watched ([Units: wu],
  // as the caller measures it; 0, the default, is close). Farther than the project's
  // "animation" settings' "lodNear" (25) the animation system updates it on every second frame,
  // farther than "lodFar" (50) on every fourth, animators taking turns, each time by the time
  // of the frames since its last update: its states, events and pose move on in coarser steps
  // (an event comes up to three frames late). Whether a window draws changes nothing of it.
  void setViewDistance(float distance);
  // 1, 2 or 4: the animation system updates it on one frame in that many.
  int updateInterval() const { return updateInterval_; }

  const AnimatorController& controller() const { return controller_; }
  // Replaces the controller (parameters back to their defaults, states to the defaults, the rig
  // back to its bind pose).
  void setController(AnimatorController controller);
  // A bone of the rig, or null when the model has no node of that name.
  SceneNode* bone(std::string_view name) const;
  // Asks for this animator's data `stagesAhead` (4 to 0) updates before its own; the animation
  // system walks its list with this so that each update finds its data in the cache.
  void warmUp(int stagesAhead) const;

  // An update works out the pose but writes it to the bones only when something touches the
  // transform of a node under the animator's (a renderer that draws, a follower, physics, a
  // test): until then the pose is owed, and the first touch writes it, so every reader sees
  // exactly what an update that wrote at once would have left. An animator whose bones were
  // touched after two updates running writes at once for a while. Nothing under this node is
  // marked owed when this says false.
  bool owesPose() const;

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 public:
  struct Runtime;  // the running state (animator.cpp)

 private:
  struct HookEntry {
    std::string state;
    std::unique_ptr<AnimatorStateHook> hook;
  };
  void step(float seconds);
  void writeOwedPose() override;
  struct LayerPose;
  void writePose();  // each layer's pose as the last update left it
  float* findParameter(ParameterHandle& parameter, ParameterType type) const;
  void bindRig();
  // The animation system's turn: true when this frame updates it (then `seconds` holds the time
  // of the frames it sat out too).
  bool takeTurn(float& seconds);
  friend class AnimationSystem;

  // What every frame reads (the system's turns, the level of detail, the update), together
  // just after the public fields; the rest after.
  std::unique_ptr<Runtime> rt_;
  int updateInterval_ = 1;
  unsigned turn_ = 0;       // counts the frames; with an interval of n, every n-th updates
  bool hasTurn_ = false;
  bool updated_ = false;    // since the controller was set
  float satOut_ = 0;        // [Units: s] the time of the frames since its last update
  bool writesAtOnce_ = false;  // its next update writes its pose (else it owes it)
  float lodNear_ = 25, lodFar_ = 50;
  AnimatorController controller_;
  AnimatorController inlineController_;  // "controllerData" in scene data
  bool hasInlineController_ = false;
  std::vector<HookEntry> hooks_;
};

// Advances every enabled animator after the frame steps, in scaled time.
class AnimationSystem final : public EngineSystem {
 public:
  explicit AnimationSystem(Engine& engine);
  void afterFrameSteps() override;
  void add(Animator& animator);
  void remove(Animator& animator);
  std::size_t size() const { return animators_.size(); }
  // [Units: wu] the level-of-detail distances (see Animator::setViewDistance).
  float lodNear() const { return lodNear_; }
  float lodFar() const { return lodFar_; }
  // A new animator's place in the turns of those updated on every second or fourth frame.
  unsigned nextTurn() { return turns_++; }

 private:
  std::vector<Animator*> animators_, snapshot_;
  std::vector<float> seconds_;  // each one's time this frame
  float lodNear_ = 25, lodFar_ = 50;
  unsigned turns_ = 0;
};

}  // namespace platform
