// Slip Away. The animator's parameters, state machine, pose and events.
#include "platform/anim/animator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/anim/humanoid.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/scene/scene_node.h"

namespace platform {

// ---- Hook types -------------------------------------------------------------------------------

namespace {
// The table is built on first use, so a hook type registered while other files' statics are being
// initialised finds it ready. The transparent comparison lets find look up a string_view without
// making a string.
std::map<std::string, AnimatorHookTypes::Factory, std::less<>>& hookTypes() {
  static std::map<std::string, AnimatorHookTypes::Factory, std::less<>> types;
  return types;
}
}  // namespace

// Registering a name a second time replaces the earlier factory.
void AnimatorHookTypes::put(std::string name, Factory factory) {
  hookTypes()[std::move(name)] = std::move(factory);
}

// The pointer stays good while other types are added, because a map does not move its entries. It
// is null for an unknown name.
const AnimatorHookTypes::Factory* AnimatorHookTypes::find(std::string_view name) {
  auto& t = hookTypes();
  auto it = t.find(name);
  return it == t.end() ? nullptr : &it->second;
}

// ---- Runtime state ------------------------------------------------------------------------------

namespace {

// What a controller compiles to: its parameters, states and transitions by index, the clips
// looked up. Read-only once built, and shared by every animator that runs the same controller
// with the same clips (a crowd's humanoids read one copy, which stays in the cache, instead of a
// copy each).
struct Program {
  AnimatorController source;  // the descriptions below point into this
  unsigned clipsVersion = 0;  // the clip library's, as the clips were looked up
  std::uint64_t id = 0;       // never the same for two programs of a process
  struct Param {
    std::string name;
    ParameterType type;
    float defaultValue;
  };
  struct State {
    const AnimatorState* desc = nullptr;
    const AnimationClip* clip = nullptr;
    float speed = 1;  // the description's, at least 0
    std::vector<const AnimationClip*> motions;  // sorted by threshold, as `thresholds`
    std::vector<float> thresholds;
    int blendParam = -1;
    bool timeOnly = false;  // every clip of it poses by the time alone: its poses are shared
    std::uint32_t index = 0;  // among the states of every layer
    // True also when clips were named but none was found. Such a state still runs through its
    // time, transitions and hooks, but gives no pose.
    bool empty() const { return !clip && motions.empty(); }
  };
  struct Condition {
    int param = -1;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
  };
  struct Transition {
    int from = -1;  // -1: any state
    int to = 0;
    std::uint32_t firstCondition = 0, lastCondition = 0;  // [first, last) of `conditions`
    float duration = 0, exitTime = -1, holdTime = 0;
    bool toSelf = false;
  };
  struct Layer {
    const AnimatorLayer* desc = nullptr;
    std::vector<State> states;
    std::vector<Transition> transitions;  // those leaving any state first, in order
    std::size_t firstState = 0;           // its states' and transitions' places in the
    std::size_t firstTransition = 0;      // animators' lists that span every layer
    int defaultState = 0;
  };
  std::vector<Param> params;
  std::vector<Layer> layers;
  std::vector<Condition> conditions;  // of every transition, each one's together
  std::size_t stateCount = 0, transitionCount = 0;
};

std::shared_ptr<const Program> compile(const AnimatorController& controller) {
  auto program = std::make_shared<Program>();
  Program& pr = *program;
  pr.source = controller;
  pr.clipsVersion = AnimationClips::version();
  static std::uint64_t programs = 0;
  pr.id = ++programs;
  for (const auto& p : pr.source.parameters) pr.params.push_back({p.name, p.type, p.defaultValue});
  auto paramIndex = [&](const std::string& name) {
    int index = -1;
    for (std::size_t i = 0; i < pr.params.size(); ++i)
      if (pr.params[i].name == name) index = static_cast<int>(i);
    return index;
  };
  for (const AnimatorLayer& layerDesc : pr.source.layers) {
    Program::Layer layer;
    layer.desc = &layerDesc;
    layer.firstState = pr.stateCount;
    layer.firstTransition = pr.transitionCount;
    for (const AnimatorState& s : layerDesc.states) {
      Program::State state;
      state.desc = &s;
      state.speed = std::max(0.0f, s.speed);
      state.clip = s.clip.empty() ? nullptr : AnimationClips::find(s.clip);
      std::vector<BlendMotion> motions = s.motions;
      std::stable_sort(motions.begin(), motions.end(),
                       [](auto& x, auto& y) { return x.threshold < y.threshold; });
      for (const BlendMotion& m : motions)
        if (const AnimationClip* clip = AnimationClips::find(m.clip)) {
          state.motions.push_back(clip);
          state.thresholds.push_back(m.threshold);
        }
      state.blendParam = paramIndex(s.blendParameter);
      state.timeOnly = !state.empty() && (!state.clip || state.clip->timeOnly);
      for (const AnimationClip* clip : state.motions) state.timeOnly &= clip->timeOnly;
      state.index = static_cast<std::uint32_t>(pr.stateCount + layer.states.size());
      layer.states.push_back(std::move(state));
    }
    auto stateIndex = [&](const std::string& name) {
      for (std::size_t i = 0; i < layerDesc.states.size(); ++i)
        if (layerDesc.states[i].name == name) return static_cast<int>(i);
      return -2;
    };
    for (std::size_t i = 0; i < layerDesc.states.size(); ++i)
      if (layerDesc.states[i].name == layerDesc.defaultState) layer.defaultState = static_cast<int>(i);
    for (int pass = 0; pass < 2; ++pass)
      for (const AnimatorTransition& t : layerDesc.transitions) {
        const bool any = t.from == "Any";
        if (any != (pass == 0)) continue;
        Program::Transition c;
        c.from = any ? -1 : stateIndex(t.from);
        c.to = stateIndex(t.to);
        if (c.from == -2 || c.to < 0) continue;  // refused when the controller was checked
        c.duration = std::max(0.0f, t.duration);
        c.exitTime = t.exitTime >= 0 ? t.exitTime : (t.conditions.empty() ? 1.0f : -1.0f);
        c.toSelf = t.canTransitionToSelf;
        c.holdTime = std::max(0.0f, t.holdTime);
        c.firstCondition = static_cast<std::uint32_t>(pr.conditions.size());
        for (const AnimatorCondition& cond : t.conditions)
          pr.conditions.push_back({paramIndex(cond.parameter), cond.mode, cond.threshold});
        c.lastCondition = static_cast<std::uint32_t>(pr.conditions.size());
        layer.transitions.push_back(c);
      }
    pr.stateCount += layer.states.size();
    pr.transitionCount += layer.transitions.size();
    pr.layers.push_back(std::move(layer));
  }
  return program;
}

// The programs in use, found again by their controller: an animator given the same controller
// as another (and no clip added since) shares its program.
std::shared_ptr<const Program> programFor(const AnimatorController& controller) {
  static std::vector<std::weak_ptr<const Program>> kept;
  std::erase_if(kept, [](const auto& w) { return w.expired(); });
  const unsigned clips = AnimationClips::version();
  for (const auto& w : kept)
    if (auto p = w.lock(); p->clipsVersion == clips && p->source == controller) return p;
  auto p = compile(controller);
  kept.push_back(p);
  return p;
}

const Program& noProgram() {
  static const Program none;
  return none;
}

}  // namespace

// What the pose of an update is made of, for a layer: its states, their times, the fade and
// the values their blends stood at.
struct Animator::LayerPose {
  int current = -1, previous = -1;
  double time = 0, previousTime = 0, fade = 1;
  float currentBlend = 0, previousBlend = 0;
};

struct Animator::Runtime {
  // Where each layer stands.
  struct Layer {
    int current = -1, previous = -1;
    double time = 0, previousTime = 0;  // [Units: s] in each state, state speed applied
    double fade = 1, fadeDuration = 0;
    LayerPose posed;         // as the last update left it, for the pose (owed or written)
  };
  // A bone's bind pose, as the update reads it (its node's reference apart, in `nodes`). A
  // model's bones are placed unturned and unscaled: then only their positions are read.
  struct Bind {
    Vec3 position{0};
    bool unturned = true;   // its rotation (1, +0, +0, +0), else as in `rotations`
    bool unscaled = true;   // its scale (1, 1, 1), else as in `scales`
  };

  // What every update reads, together at the front (an update that owes its pose reads
  // nothing past `writeAtOnce`).
  const Program* program = &noProgram();
  std::vector<float> values;     // the parameters', as the program's
  std::vector<Layer> layers;     // as the program's
  std::vector<double> held;      // [Units: s] per transition of every layer: how long its
                                 // conditions have held, while it could leave
  std::vector<std::string> events;
  float pending = 0;
  bool inUpdate = false;
  bool bound = false;
  // The pose of the last update (each layer's `posed`) is owed: not yet written, and every
  // node under the animator's is marked (SceneNode::markOwedBelow).
  bool owed = false;
  int writeAtOnce = 0;  // updates left that write their pose at once: its bones were looked at
  bool looked = false;  // the last owed pose was asked for before the next update

  std::shared_ptr<const Program> shared;
  std::vector<std::vector<bool>> masks;  // per layer, per bone; empty: every bone
  std::vector<std::vector<AnimatorStateHook*>> hooks;  // per state of every layer
  std::vector<Bind> bones;
  std::vector<Quat> rotations;  // as `bones`: their bind rotations
  std::vector<Vec3> scales;     // and scales
  std::vector<Ref<SceneNode>> nodes;  // as `bones`
  // The bones' nodes as last found alive, good while no node anywhere has been destroyed since
  // (asking each bone's reference costs a trip to memory of its own). Between updates, only
  // ever handed to the cache to fetch ahead (a bone gone since is never read through these).
  std::vector<SceneNode*> live;
  unsigned liveAsOf = 0;
  bool liveKnown = false;
  mutable bool fetchedAhead = false;  // the animation system asked for the bones' lines already
  std::set<std::string, std::less<>> warned;
};

namespace {

using Runtime = Animator::Runtime;

// Weights of a 1D blend: the two motions around the value.
struct Pair {
  std::size_t first = 0, second = 0;
  float u = 0;  // weight of the second
};
// Values outside the thresholds stick to the first or last motion. With thresholds 0, 1, 3 and a
// value of 2 the search stops at i = 1, the span is 2 and u is 0.5. The list must not be empty,
// which the callers check first.
Pair blendPair(const std::vector<float>& thresholds, float v) {
  if (thresholds.size() == 1 || v <= thresholds.front()) return {0, 0, 0};
  if (v >= thresholds.back()) return {thresholds.size() - 1, thresholds.size() - 1, 0};
  std::size_t i = 0;
  while (i + 2 < thresholds.size() && v > thresholds[i + 1]) ++i;
  const float span = thresholds[i + 1] - thresholds[i];
  // Two equal thresholds have no span; the first of the two is then taken whole.
  return {i, i + 1, span > 0 ? (v - thresholds[i]) / span : 0};
}

float blendValue(const Program::State& s, const std::vector<float>& values) {
  return s.blendParam >= 0 ? values[static_cast<std::size_t>(s.blendParam)] : 0;
}

float lengthAt(const Program::State& s, float blendValue) {
  if (s.clip) return s.clip->length;
  if (s.motions.empty()) return 1;
  const Pair p = blendPair(s.thresholds, blendValue);
  return s.motions[p.first]->length * (1 - p.u) + s.motions[p.second]->length * p.u;
}

float lengthOf(const Program::State& s, const std::vector<float>& values) {
  return lengthAt(s, blendValue(s, values));
}

// A clip's own time at a normalised time of its state.
float clipTime(const AnimationClip& clip, double normalized) {
  // At a normalised time of 2.25 a looping clip of 2 s is read at 0.5 s; one that does not loop
  // stays at its end, 2 s.
  if (clip.loop) return static_cast<float>((normalized - std::floor(normalized)) * clip.length);
  return static_cast<float>(std::min(normalized, 1.0) * clip.length);
}

// The root's movement at a normalised time, loops counted.
Vec3 rootAt(const AnimationClip& clip, double normalized) {
  if (!clip.rootOffset) return Vec3(0);
  if (!clip.loop) return clip.rootOffset(clipTime(clip, normalized));
  const double loops = std::floor(normalized);
  // Adds the full travel of each finished loop, so at 2.5 the result is two whole travels plus the
  // offset at half. The difference between two times then stays right when the clip wraps in
  // between.
  return (clip.rootOffset(clip.length) - clip.rootOffset(0)) * static_cast<float>(loops) +
         clip.rootOffset(clipTime(clip, normalized));
}

// Asks the cache for what writing a bone's transform touches: its local transform and, at the
// node's end, its dirty flag and pose version. Only addresses are worked out (the node may be
// gone: a fetch ahead never faults).
void fetchTransform(const SceneNode* n) {
  if (!n) return;
  __builtin_prefetch(SceneNode::transformAddress(n), 1);
  __builtin_prefetch(SceneNode::scaleAddress(n), 1);
  __builtin_prefetch(reinterpret_cast<const char*>(n) + sizeof(SceneNode) - 1, 1);
}

// The identity (1, +0, +0, +0) times `q`, to the bit, without the multiplying: each part of the
// product is one part of `q` plus three zeros, each zero signed as the part of `q` it was
// multiplied by. With `w` above zero and all parts finite, `w` stays itself and any other part
// becomes itself plus zero (a zero part comes out +0, whatever its sign).
const Quat kIdentity = identity();
Quat timesIdentity(const Quat& q) {
  if (!(q.w > 0) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
      !std::isfinite(q.z))
    return identity() * q;
  return Quat(q.w, q.x + 0.0f, q.y + 0.0f, q.z + 0.0f);
}

// Resizes only when the bone count changes, so the buffer is reused, and clears each entry so that
// bones a clip does not write keep the default pose.
void resetPose(std::vector<BonePose>& pose, std::size_t count) {
  if (pose.size() != count) pose.resize(count);
  std::fill(pose.begin(), pose.end(), BonePose{});
}

// Working room of a step: the poses being sampled and blended. One
// set serves every animator in turn, so it stays in the cache; a step begun while another is
// under way (a clip or hook that updates an animator) takes a set of its own.
struct StepScratch {
  // pose is the result over all layers, a the state being played, b the state being left, and c
  // the second motion of a blend.
  std::vector<BonePose> pose, a, b, c;
};
// Lends out the working room for as long as the object lives.
class ScratchLease {
 public:
  ScratchLease() {
    static thread_local StepScratch shared;
    static thread_local bool busy = false;
    if (!busy) {
      busy = true;
      // Only the lease that took the shared set remembers the flag. A nested lease leaves busy_
      // null, so its end does not free the set the outer step is still using.
      busy_ = &busy;
      scratch_ = &shared;
    } else {
      own_ = std::make_unique<StepScratch>();
      scratch_ = own_.get();
    }
  }
  ~ScratchLease() {
    if (busy_) *busy_ = false;
  }
  // A copy would clear the busy flag a second time, possibly while another step holds the shared
  // set.
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  StepScratch& operator*() { return *scratch_; }

 private:
  StepScratch* scratch_ = nullptr;
  bool* busy_ = nullptr;
  std::unique_ptr<StepScratch> own_;
};

// Poses of states whose clips pose by the time alone, as last sampled: a crowd's animators
// playing the same state at the same time and blend (those that set off together at the same
// pace) take one sampling between them instead of one each. Found by the program, the state,
// the number of bones, the time and the blend value, all to the bit, and the clip library's
// version; a slot is simply taken over by the next pose that falls on it.
class SharedPoses {
 public:
  struct Key {
    std::uint64_t program = 0, time = 0;
    std::uint32_t state = 0, bones = 0, value = 0, clips = 0;
    bool operator==(const Key&) const = default;
  };
  static Key keyOf(const Program& program, const Program::State& state, std::size_t bones,
                   double time, float value) {
    Key k;
    k.program = program.id;
    std::memcpy(&k.time, &time, sizeof time);
    k.state = state.index;
    k.bones = static_cast<std::uint32_t>(bones);
    std::memcpy(&k.value, &value, sizeof value);
    k.clips = AnimationClips::version();
    return k;
  }
  // The pose kept for `key`, or null.
  const std::vector<BonePose>* find(const Key& key) {
    const Slot& s = slots_[slotOf(key)];
    if (!s.used || !(s.key == key)) return nullptr;
    misses_ = 0;
    return &s.pose;
  }
  // After a miss. While nothing is found (animators out of step with each other), only one
  // pose in eight is kept, which is enough for a group in step to find each other again.
  void keep(const Key& key, const std::vector<BonePose>& pose) {
    if (++misses_ > 64 && misses_ % 8 != 0) return;
    Slot& s = slots_[slotOf(key)];
    s.key = key;
    s.used = true;
    s.pose.assign(pose.begin(), pose.end());
  }

 private:
  static constexpr std::size_t kSlots = 64;
  struct Slot {
    Key key;
    bool used = false;
    std::vector<BonePose> pose;
  };
  static std::size_t slotOf(const Key& k) {
    std::uint64_t h = k.program * 0x9e3779b97f4a7c15ull;
    h ^= k.time + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= (std::uint64_t(k.state) << 32 | k.value) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= (std::uint64_t(k.bones) << 32 | k.clips) + (h << 6) + (h >> 2);
    return static_cast<std::size_t>((h ^ (h >> 29)) % kSlots);
  }
  std::array<Slot, kSlots> slots_;
  unsigned misses_ = 0;  // since the last pose found
};

SharedPoses& sharedPoses() {
  static thread_local SharedPoses poses;
  return poses;
}

}  // namespace

// ---- The component ------------------------------------------------------------------------------

Animator::Animator() : rt_(std::make_unique<Runtime>()) {}
Animator::~Animator() {
  // (Disabled first, which writes what is owed; this only makes sure no mark outlives it.)
  if (rt_->owed) node().clearOwedBelow(*this);
}

void Animator::describe(Fields<Animator>& f) {
  f.add("controller", [](Animator& a, const Json& j, LoadContext& ctx) {
    FieldCodec<std::string>::read(j, a.controllerName, ctx);
    if (!AnimatorControllers::find(a.controllerName))
      ctx.fail("unknown animator controller '" + a.controllerName + "'");
  });
  f.add("controllerData", [](Animator& a, const Json& j, LoadContext& ctx) {
    FieldCodec<AnimatorController>::read(j, a.inlineController_, ctx);
    for (const std::string& problem : a.inlineController_.problems()) ctx.fail(problem);
    // Set even when problems were reported; onCreate then takes the inline controller and ignores
    // the name.
    a.hasInlineController_ = true;
  });
  f.add("applyRootMotion", &Animator::applyRootMotion);
  f.add("speed", &Animator::speed);
  f.add("stateHooks", [](Animator& a, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) return ctx.fail("expected a list, got " + j.dump());
    // The entry is extended with the list index for each hook, so that an error names the third
    // one as [2], and is put back after the loop. A bad hook is reported and skipped while the
    // rest are still read.
    const std::string outer = ctx.entry;
    for (std::size_t i = 0; i < j.size(); ++i) {
      ctx.entry = outer + "[" + std::to_string(i) + "]";
      const Json& e = j[i];
      if (!e.is_object() || !e.contains("state") || !e["state"].is_string() ||
          !e.contains("type") || !e["type"].is_string()) {
        ctx.fail("expected {\"state\": name, \"type\": hook type, ...}, got " + e.dump());
        continue;
      }
      const auto* factory = AnimatorHookTypes::find(e["type"].get<std::string>());
      if (!factory) {
        ctx.fail("unknown state hook type '" + e["type"].get<std::string>() + "'");
        continue;
      }
      // A factory may return null, and then nothing is added. The hooks wait here by state name
      // until setController links them to the states.
      if (auto hook = (*factory)(e, ctx))
        a.hooks_.push_back({e["state"].get<std::string>(), std::move(hook)});
    }
    ctx.entry = outer;
  });
}

void Animator::onCreate() {
  if (hasInlineController_) {
    setController(inlineController_);
  } else if (const AnimatorController* c = AnimatorControllers::find(controllerName)) {
    setController(*c);
  } else {
    Log::error("animator on '" + node().name() + "': unknown controller '" + controllerName + "'");
    // An empty controller has no layers, so updates just leave the bones in their bind pose.
    setController({});
  }
}

void Animator::onEnable() {
  AnimationSystem& system = Engine::current().system<AnimationSystem>();
  system.add(*this);
  // The turn is drawn only on the first enable. Later ones go on from the stored count, so
  // switching an animator off and on does not draw a new place in the rota.
  if (!hasTurn_) {
    turn_ = system.nextTurn();
    hasTurn_ = true;
  }
  lodNear_ = system.lodNear();
  lodFar_ = system.lodFar();
}

void Animator::setViewDistance(float distance) {
  // The limits themselves still belong to the nearer band: with lodNear 20 and lodFar 40, a
  // distance of 20 updates every frame, 40 every second frame and 41 every fourth.
  updateInterval_ = distance > lodFar_ ? 4 : distance > lodNear_ ? 2 : 1;
}

bool Animator::takeTurn(float& seconds) {
  ++turn_;
  // updated_ is false until the first update after a controller is set, so a new animator is posed
  // at once however far away it is.
  if (updateInterval_ > 1 && updated_ && turn_ % static_cast<unsigned>(updateInterval_) != 0) {
    satOut_ += seconds;
    return false;
  }
  // The time sat out is handed over with the next turn, so none is lost: at an interval of 4 and
  // frames of 0.016 s, three skipped frames add 0.048 and the update gets 0.064 s.
  if (satOut_ > 0) seconds += satOut_;
  satOut_ = 0;
  return true;
}

void Animator::onDisable() {
  if (rt_->owed) writeOwedPose();  // the bones keep the last pose, as when written at once
  if (Engine* e = Engine::currentOrNull())
    if (auto* system = e->findSystem<AnimationSystem>()) system->remove(*this);
}

void Animator::setController(AnimatorController controller) {
  if (rt_->owed) writeOwedPose();
  controller_ = std::move(controller);
  Runtime& rt = *rt_;
  // The rig back as it was placed, so that the next binding reads its bind pose, not the last
  // pose the old controller gave it.
  for (std::size_t i = 0; i < rt.bones.size(); ++i)
    if (SceneNode* n = rt.nodes[i].get()) {
      n->setLocalPosition(rt.bones[i].position);
      n->setLocalRotation(rt.rotations[i]);
      n->setLocalScale(rt.scales[i]);
    }
  rt.bones.clear();
  rt.rotations.clear();
  rt.scales.clear();
  rt.nodes.clear();
  rt.live.clear();
  rt.liveKnown = false;
  rt.bound = false;
  updated_ = false;
  rt.shared = programFor(controller_);
  rt.program = rt.shared.get();
  const Program& pr = *rt.program;
  rt.values.clear();
  for (const Program::Param& p : pr.params) rt.values.push_back(p.defaultValue);
  rt.layers.assign(pr.layers.size(), Runtime::Layer{});
  rt.masks.assign(pr.layers.size(), {});
  rt.held.assign(pr.transitionCount, 0.0);
  rt.hooks.assign(pr.stateCount, {});
  for (const Program::Layer& layer : pr.layers)
    for (std::size_t i = 0; i < layer.states.size(); ++i)
      for (auto& h : hooks_)
        if (h.state == layer.states[i].desc->name)
          rt.hooks[layer.firstState + i].push_back(h.hook.get());
}

void Animator::addStateHook(std::string_view state, std::unique_ptr<AnimatorStateHook> hook) {
  if (!hook) return;
  AnimatorStateHook* raw = hook.get();
  hooks_.push_back({std::string(state), std::move(hook)});
  for (const Program::Layer& layer : rt_->program->layers)
    for (std::size_t i = 0; i < layer.states.size(); ++i)
      if (layer.states[i].desc->name == state) rt_->hooks[layer.firstState + i].push_back(raw);
}

void Animator::bindRig() {
  Runtime& rt = *rt_;
  rt.bones.clear();
  rt.nodes.clear();
  std::vector<SceneNode*> nodes;
  if (controller_.rig == RigKind::Humanoid) {
    // Depth first, first match: the model's own bones before any carried object's.
    std::function<SceneNode*(SceneNode&, std::string_view)> search =
        [&](SceneNode& n, std::string_view name) -> SceneNode* {
      for (std::size_t i = 0; i < n.childCount(); ++i) {
        SceneNode& child = *n.child(i);
        if (child.name() == name) return &child;
        if (SceneNode* found = search(child, name)) return found;
      }
      return nullptr;
    };
    for (std::string_view name : kHumanBoneNames) nodes.push_back(search(node(), name));
  } else {
    for (std::size_t i = 0; i < node().childCount(); ++i) nodes.push_back(node().child(i));
  }
  rt.rotations.clear();
  rt.scales.clear();
  for (SceneNode* n : nodes) {
    Runtime::Bind b;
    rt.nodes.emplace_back(n);
    const Quat rotation = n ? n->localRotation() : identity();
    const Vec3 scale = n ? n->localScale() : Vec3(1);
    if (n) b.position = n->localPosition();
    b.unturned = std::memcmp(&rotation, &kIdentity, sizeof(Quat)) == 0;
    b.unscaled = scale == Vec3(1);
    rt.bones.push_back(b);
    rt.rotations.push_back(rotation);
    rt.scales.push_back(scale);
  }
  rt.liveKnown = false;
  rt.live.clear();
  for (std::size_t li = 0; li < rt.layers.size(); ++li) {
    std::vector<bool>& mask = rt.masks[li];
    const AnimatorLayer& desc = *rt.program->layers[li].desc;
    mask.clear();
    if (desc.mask.empty()) continue;
    mask.assign(nodes.size(), false);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      for (const std::string& name : desc.mask)
        if (nodes[i] && nodes[i]->name() == name) mask[i] = true;
  }
  rt.bound = true;
}

SceneNode* Animator::bone(std::string_view name) const {
  if (!rt_->bound) const_cast<Animator*>(this)->bindRig();
  for (const auto& r : rt_->nodes)
    if (SceneNode* n = r.get(); n && n->name() == name) return n;
  return nullptr;
}

// ---- Parameters ---------------------------------------------------------------------------------

namespace {
const char* kindName(ParameterType t) {
  switch (t) {
    case ParameterType::Float:
      return "float";
    case ParameterType::Int:
      return "integer";
    case ParameterType::Bool:
      return "bool";
    case ParameterType::Trigger:
      return "trigger";
  }
  return "";
}
}  // namespace

#define FIND_PARAM(kind, onMissing)                                                               \
  Runtime& rt = *rt_;                                                                             \
  float* param = nullptr;                                                                         \
  const auto& params = rt.program->params;                                                        \
  for (std::size_t i = 0; i < params.size(); ++i) /* names are unique */                         \
    if (params[i].type == kind && params[i].name == name) {                                       \
      param = &rt.values[i];                                                                      \
      break;                                                                                      \
    }                                                                                             \
  if (!param) {                                                                                   \
    if (rt.warned.insert(std::string(name)).second)                                               \
      Log::warning("animator on '" + node().name() + "': no " + kindName(kind) + " parameter '" + \
                   std::string(name) + "'");                                                      \
    onMissing;                                                                                    \
  }

void Animator::setFloat(std::string_view name, float value) {
  FIND_PARAM(ParameterType::Float, return );
  *param = value;
}
void Animator::setInteger(std::string_view name, int value) {
  FIND_PARAM(ParameterType::Int, return );
  *param = static_cast<float>(value);
}
void Animator::setBool(std::string_view name, bool value) {
  FIND_PARAM(ParameterType::Bool, return );
  *param = value ? 1.0f : 0.0f;
}
void Animator::setTrigger(std::string_view name) {
  FIND_PARAM(ParameterType::Trigger, return );
  *param = 1;
}
void Animator::resetTrigger(std::string_view name) {
  FIND_PARAM(ParameterType::Trigger, return );
  *param = 0;
}
float Animator::getFloat(std::string_view name) const {
  Runtime& rt = *rt_;
  const auto& params = rt.program->params;
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].type == ParameterType::Float && params[i].name == name) return rt.values[i];
  if (rt.warned.insert(std::string(name)).second)
    Log::warning("animator on '" + node().name() + "': no float parameter '" + std::string(name) +
                 "'");
  return 0.0f;
}
int Animator::getInteger(std::string_view name) const {
  Runtime& rt = *rt_;
  const auto& params = rt.program->params;
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].type == ParameterType::Int && params[i].name == name)
      return static_cast<int>(rt.values[i]);
  if (rt.warned.insert(std::string(name)).second)
    Log::warning("animator on '" + node().name() + "': no integer parameter '" + std::string(name) +
                 "'");
  return 0;
}
bool Animator::getBool(std::string_view name) const {
  Runtime& rt = *rt_;
  const auto& params = rt.program->params;
  for (std::size_t i = 0; i < params.size(); ++i)
    if ((params[i].type == ParameterType::Bool || params[i].type == ParameterType::Trigger) &&
        params[i].name == name)
      return rt.values[i] != 0;
  if (rt.warned.insert(std::string(name)).second)
    Log::warning("animator on '" + node().name() + "': no bool parameter '" + std::string(name) +
                 "'");
  return false;
}
#undef FIND_PARAM

float* Animator::findParameter(ParameterHandle& p, ParameterType type) const {
  Runtime& rt = *rt_;
  const Program& pr = *rt.program;
  if (p.program_ == pr.id && p.index_ < rt.values.size()) return &rt.values[p.index_];
  for (std::size_t i = 0; i < pr.params.size(); ++i)
    if (pr.params[i].type == type && pr.params[i].name == p.name_) {
      p.program_ = pr.id;
      p.index_ = static_cast<std::uint32_t>(i);
      return &rt.values[i];
    }
  if (rt.warned.insert(std::string(p.name_)).second)
    Log::warning("animator on '" + node().name() + "': no " + kindName(type) + " parameter '" +
                 std::string(p.name_) + "'");
  return nullptr;
}

void Animator::setFloat(ParameterHandle& parameter, float value) {
  if (float* v = findParameter(parameter, ParameterType::Float)) *v = value;
}

float Animator::getFloat(ParameterHandle& parameter) const {
  const float* v = findParameter(parameter, ParameterType::Float);
  return v ? *v : 0.0f;
}

bool Animator::hasParameter(std::string_view name) const {
  for (const auto& p : rt_->program->params)
    if (p.name == name) return true;
  return false;
}

std::string_view Animator::currentState(std::size_t layer) const {
  if (layer >= rt_->layers.size()) return {};
  const auto& l = rt_->layers[layer];
  const Program::Layer& pl = rt_->program->layers[layer];
  if (l.current < 0) {
    const AnimatorLayer& d = *pl.desc;
    return d.defaultState.empty() && !d.states.empty() ? std::string_view(d.states.front().name)
                                                       : std::string_view(d.defaultState);
  }
  return pl.states[static_cast<std::size_t>(l.current)].desc->name;
}

bool Animator::isInTransition(std::size_t layer) const {
  return layer < rt_->layers.size() && rt_->layers[layer].previous >= 0;
}

float Animator::normalizedTime(std::size_t layer) const {
  if (layer >= rt_->layers.size()) return 0;
  const auto& l = rt_->layers[layer];
  if (l.current < 0) return 0;
  const Program::State& s = rt_->program->layers[layer].states[static_cast<std::size_t>(l.current)];
  const float length = lengthOf(s, rt_->values);
  return static_cast<float>(l.time / std::max(length, 1e-6f));
}

// ---- The update ---------------------------------------------------------------------------------

void Animator::update(float seconds) {
  if (!isActiveAndEnabled()) return;
  Runtime& rt = *rt_;
  if (rt.inUpdate) {
    rt.pending += seconds;  // from a hook or an event handler: after this update
    return;
  }
  rt.inUpdate = true;
  updated_ = true;
  // A negative speed stops the animator rather than running it backwards.
  float dt = seconds * std::max(0.0f, speed);
  // Runs the step, then any time that hooks asked for meanwhile. The limit of eight ends the case
  // of a hook that calls update on each step; what is left after that is dropped.
  for (int guard = 0; guard < 8; ++guard) {
    step(dt);
    if (rt.pending <= 0) break;
    dt = rt.pending * std::max(0.0f, speed);
    rt.pending = 0;
  }
  rt.pending = 0;
  // Cleared before the events go out, so an update called from an event handler runs at once in
  // full, not through pending.
  rt.inUpdate = false;
  // Events last, so that their handlers see the pose of this update.
  std::vector<std::string> events = std::move(rt.events);
  rt.events.clear();
  for (const std::string& name : events) {
    // Collected afresh for each event and held as references, because a handler may add or destroy
    // components: a destroyed one reads as null and is passed over.
    std::vector<Ref<Component>> receivers;
    for (std::size_t i = 0; i < node().componentCount(); ++i)
      receivers.emplace_back(&node().componentAt(i));
    for (auto& r : receivers)
      if (Component* c = r.get()) ComponentEvents::animationEvent(*c, name);
  }
}

void Animator::step(float dt) {
  Runtime& rt = *rt_;
  if (!rt.bound) bindRig();
  const Program& pr = *rt.program;
  auto callHooks = [&](const Program::Layer& layer, int state, bool enter) {
    const std::vector<AnimatorStateHook*> hooks =
        rt.hooks[layer.firstState + static_cast<std::size_t>(state)];
    for (AnimatorStateHook* h : hooks) enter ? h->onStateEnter(*this) : h->onStateExit(*this);
  };
  auto holds = [&](const Program::Transition& t) {
    for (std::uint32_t i = t.firstCondition; i < t.lastCondition; ++i) {
      const Program::Condition& c = pr.conditions[i];
      const float v = c.param >= 0 ? rt.values[static_cast<std::size_t>(c.param)] : 0;
      switch (c.mode) {
        case ConditionMode::If:
          if (v == 0) return false;
          break;
        case ConditionMode::IfNot:
          if (v != 0) return false;
          break;
        case ConditionMode::Greater:
          if (!(v > c.threshold)) return false;
          break;
        case ConditionMode::Less:
          if (!(v < c.threshold)) return false;
          break;
        case ConditionMode::Equals:
          if (v != c.threshold) return false;
          break;
        case ConditionMode::NotEqual:
          if (v == c.threshold) return false;
          break;
      }
    }
    return true;
  };

  const AnimationClip* rootClip = nullptr;  // the base layer's movement of the root
  double rootFrom = 0, rootTo = 0;
  float rootWeight = 0;
  for (std::size_t li = 0; li < rt.layers.size(); ++li) {
    Runtime::Layer& layer = rt.layers[li];
    const Program::Layer& pl = pr.layers[li];
    if (pl.states.empty()) continue;
    if (layer.current < 0) {
      layer.current = pl.defaultState;
      layer.time = 0;
      callHooks(pl, pl.defaultState, true);
    }
    // Transitions, unless a cross-fade runs (it is not interrupted). How long each one's
    // conditions have held counts on through a cross-fade into the state it leaves.
    {
      const Program::State& here = pl.states[static_cast<std::size_t>(layer.current)];
      const double normalized = layer.time / std::max(lengthOf(here, rt.values), 1e-6f);
      const Program::Transition* chosen = nullptr;
      double* held = rt.held.data() + pl.firstTransition;
      for (std::size_t k = 0; k < pl.transitions.size(); ++k) {
        const Program::Transition& t = pl.transitions[k];
        const bool leaves =
            t.from >= 0 ? t.from == layer.current : (t.to != layer.current || t.toSelf);
        if (!leaves || !holds(t)) {
          held[k] = 0;
          continue;
        }
        held[k] += dt;
        if (chosen || layer.previous >= 0) continue;
        if (t.exitTime >= 0 && normalized < t.exitTime) continue;
        if (held[k] + 1e-6 < t.holdTime) continue;
        chosen = &t;
      }
      if (chosen) {
        for (std::uint32_t i = chosen->firstCondition; i < chosen->lastCondition; ++i) {
          const Program::Condition& c = pr.conditions[i];
          if (c.param >= 0 && pr.params[static_cast<std::size_t>(c.param)].type == ParameterType::Trigger)
            rt.values[static_cast<std::size_t>(c.param)] = 0;  // used up
        }
        const int target = chosen->to;
        const float duration = chosen->duration;
        const int leaving = layer.current;
        layer.previous = leaving;
        layer.previousTime = layer.time;
        layer.current = target;
        layer.time = 0;
        layer.fade = 0;
        layer.fadeDuration = duration;
        callHooks(pl, target, true);
        if (duration <= 0) {
          layer.previous = -1;
          layer.fade = 1;
          callHooks(pl, leaving, false);
        }
      }
    }
    // Time, events and root movement of the state being entered or played.
    const Program::State& cur = pl.states[static_cast<std::size_t>(layer.current)];
    const double stateSpeed = cur.speed;
    const double before = layer.time;
    layer.time += dt * stateSpeed;
    const float curLength = std::max(lengthOf(cur, rt.values), 1e-6f);
    const double n0 = before / curLength, n1 = layer.time / curLength;
    const AnimationClip* dominant = cur.clip;
    if (!dominant && !cur.motions.empty()) {
      const Pair p = blendPair(cur.thresholds, blendValue(cur, rt.values));
      dominant = cur.motions[p.u < 0.5f ? p.first : p.second];
    }
    if (dominant) {
      for (const AnimationEvent& e : dominant->events) {
        const double at = e.time / dominant->length;
        if (dominant->loop) {
          const double first = std::ceil(n0 - at), last = std::floor(n1 - at);
          for (double k = std::max(first, 0.0); k <= last && k < first + 4; ++k)
            if (at + k > n0 || (n0 == 0 && at + k == 0)) rt.events.push_back(e.name);
        } else if ((at > n0 || (n0 == 0 && at == 0)) && at <= std::min(n1, 1.0) && n0 < 1.0) {
          rt.events.push_back(e.name);
        }
      }
      if (li == 0) {  // worked out at the end, if the root moves the node then
        rootClip = dominant;
        rootFrom = n0;
        rootTo = n1;
        rootWeight = static_cast<float>(layer.previous >= 0 ? layer.fade : 1.0);
      }
    }
    if (layer.previous >= 0) {
      const Program::State& prev = pl.states[static_cast<std::size_t>(layer.previous)];
      layer.previousTime += dt * prev.speed;
      layer.fade =
          layer.fadeDuration > 0 ? std::min(1.0, layer.fade + dt / layer.fadeDuration) : 1.0;
      if (layer.fade >= 1) {
        const int left = layer.previous;
        layer.previous = -1;
        callHooks(pl, left, false);
      }
    }
  }

  const Vec3 root = applyRootMotion && rootClip
                        ? Vec3(0) + (rootAt(*rootClip, rootTo) - rootAt(*rootClip, rootFrom)) *
                                        rootWeight  // (as summed from zero, to the bit)
                        : Vec3(0);
  if (glm::dot(root, root) > 0) {
    SceneNode& self = node();  // (not owed a pose: only what is under it is)
    self.setLocalPosition(self.localPosition() + self.localRotation() * root);
  }

  // The pose, as this update leaves it: written now, or owed until something touches a node
  // under this one (a pose owed from the update before is simply replaced: nobody saw it).
  for (std::size_t li = 0; li < rt.layers.size(); ++li) {
    Runtime::Layer& l = rt.layers[li];
    const Program::Layer& pl = pr.layers[li];
    auto blendOf = [&](int state) {
      return state >= 0 ? blendValue(pl.states[static_cast<std::size_t>(state)], rt.values) : 0.0f;
    };
    l.posed = {l.current, l.previous, l.time, l.previousTime, l.fade, blendOf(l.current),
               blendOf(l.previous)};
  }
  if (rt.writeAtOnce > 0 && !rt.owed) {
    --rt.writeAtOnce;
    writePose();
  } else if (!rt.owed && !node().markOwedBelow(*this)) {
    writePose();  // under another animator's pose, or over one
  } else {
    if (rt.owed) rt.looked = false;  // nobody asked for the pose of the update before
    rt.owed = true;
  }
  writesAtOnce_ = !rt.owed && rt.writeAtOnce > 0;
}

bool Animator::owesPose() const { return rt_->owed; }

void Animator::writeOwedPose() {
  Runtime& rt = *rt_;
  if (!rt.owed) return;
  rt.owed = false;
  node().clearOwedBelow(*this);
  // Something looks at these bones after two updates running: likely every frame, so the next
  // updates write at once (a while, then it sees whether anyone still looks). A single look
  // (physics setting up a collider, say) changes nothing.
  constexpr int kWriteAtOnceAfterLooks = 30;
  if (rt.looked) {
    rt.writeAtOnce = kWriteAtOnceAfterLooks;
    writesAtOnce_ = true;
  }
  rt.looked = true;
  writePose();
}

void Animator::writePose() {
  Runtime& rt = *rt_;
  const Program& pr = *rt.program;
  const std::size_t boneCount = rt.bones.size();
  ScratchLease lease;
  StepScratch& work = *lease;
  // The bones still there, looked up before the pose is worked out: each lookup and each bone's
  // transform is a trip to memory of its own, and asked for now they arrive while the clips are
  // sampled instead of one after another at the end.
  bool found = false;
  if (!rt.liveKnown || rt.liveAsOf != SceneNode::nodesDestroyedEverywhere()) {
    rt.live.resize(boneCount);
    for (std::size_t i = 0; i < boneCount; ++i) rt.live[i] = rt.nodes[i].get();
    rt.liveAsOf = SceneNode::nodesDestroyedEverywhere();
    rt.liveKnown = true;
    found = true;
  }
  if (!rt.fetchedAhead || found)
    for (const SceneNode* n : rt.live) fetchTransform(n);
  rt.fetchedAhead = false;

  // The base layer, then each layer above over its mask.
  auto sampleNow = [&](const Program::State& s, double time, float value,
                       std::vector<BonePose>& out) {
    resetPose(out, boneCount);
    if (s.empty()) return;
    const double n = time / std::max(lengthAt(s, value), 1e-6f);
    if (s.clip) {
      if (s.clip->sample) s.clip->sample(clipTime(*s.clip, n), out);
      return;
    }
    const Pair p = blendPair(s.thresholds, value);
    const AnimationClip& first = *s.motions[p.first];
    if (first.sample) first.sample(clipTime(first, n), out);
    if (p.u <= 0 || p.first == p.second) return;
    const AnimationClip& second = *s.motions[p.second];
    resetPose(work.c, boneCount);
    if (second.sample) second.sample(clipTime(second, n), work.c);
    for (std::size_t i = 0; i < boneCount; ++i) out[i] = blend(out[i], work.c[i], p.u);
  };
  auto sample = [&](const Program::State& s, double time, float value,
                    std::vector<BonePose>& out) {
    if (!s.timeOnly) return sampleNow(s, time, value, out);
    const SharedPoses::Key key = SharedPoses::keyOf(pr, s, boneCount, time, s.clip ? 0.0f : value);
    if (const std::vector<BonePose>* kept = sharedPoses().find(key)) {
      out.assign(kept->begin(), kept->end());
      return;
    }
    sampleNow(s, time, value, out);
    sharedPoses().keep(key, out);
  };
  resetPose(work.pose, boneCount);
  for (std::size_t li = 0; li < rt.layers.size(); ++li) {
    const LayerPose& layer = rt.layers[li].posed;
    const Program::Layer& pl = pr.layers[li];
    const std::vector<bool>& mask = rt.masks[li];
    if (layer.current < 0) continue;
    const Program::State& cur = pl.states[static_cast<std::size_t>(layer.current)];
    if (li > 0 && cur.empty() && layer.previous < 0) continue;  // adds nothing (carrying nothing)
    sample(cur, layer.time, layer.currentBlend, work.a);
    float weight = cur.empty() ? 0.0f : 1.0f;
    if (layer.previous >= 0) {
      const Program::State& prev = pl.states[static_cast<std::size_t>(layer.previous)];
      sample(prev, layer.previousTime, layer.previousBlend, work.b);
      const float f = static_cast<float>(layer.fade);
      if (cur.empty()) {
        work.a.swap(work.b);
        weight = prev.empty() ? 0.0f : 1 - f;
      } else if (!prev.empty()) {
        for (std::size_t i = 0; i < boneCount; ++i) work.a[i] = blend(work.b[i], work.a[i], f);
      } else {
        weight = f;
      }
    }
    if (li == 0) {
      work.pose.swap(work.a);
      continue;
    }
    weight *= std::clamp(pl.desc->weight, 0.0f, 1.0f);
    if (weight <= 0) continue;
    for (std::size_t i = 0; i < boneCount; ++i)
      if (mask.empty() || mask[i]) work.pose[i] = blend(work.pose[i], work.a[i], weight);
  }
  // Each part of a bone's transform is written only when it changes (most bones never move off
  // their bind position, none scales, the hips do not turn in a stride, the legs stand still in
  // the idle): a bone left as it was keeps its pose version.
  for (std::size_t i = 0; i < boneCount; ++i) {
    const Runtime::Bind& b = rt.bones[i];
    SceneNode* n = rt.live[i];
    if (!n) continue;
    const BonePose& p = work.pose[i];
    const Vec3 position = b.position + p.offset;
    const Quat rotation = b.unturned ? timesIdentity(p.rotation) : rt.rotations[i] * p.rotation;
    const Vec3 scale = b.unscaled ? p.scale : rt.scales[i] * p.scale;  // (1 x s is s, exactly)
    if (n->localPosition() != position) n->setLocalPosition(position);
    // (The node keeps its rotation normalised, which costs a root to compare with; a bone placed
    // unturned that the pose leaves unturned needs none: it would keep the identity, bit for bit.)
    if (!(b.unturned && p.rotation == identity() &&
          std::memcmp(&n->localRotation(), &kIdentity, sizeof(Quat)) == 0))
      n->setLocalRotation(rotation);
    if (n->localScale() != scale) n->setLocalScale(scale);
  }
}

// ---- The system ---------------------------------------------------------------------------------

AnimationSystem::AnimationSystem(Engine& engine) {
  const Json& all = engine.projectSettings();
  if (!all.contains("animation")) return;
  const Json& s = all["animation"];
  if (!s.is_object()) {
    Log::warning("project.json: animation: expected an object");
    return;
  }
  // A missing key keeps the default silently; a wrong type or a negative number keeps it with a
  // warning.
  auto number = [&](const char* key, float& target) {
    if (!s.contains(key)) return;
    if (s[key].is_number() && s[key].get<float>() >= 0) target = s[key].get<float>();
    else Log::warning(std::string("project.json: animation: \"") + key +
                      "\" must be a number >= 0, got " + s[key].dump());
  };
  number("lodNear", lodNear_);
  number("lodFar", lodFar_);
  // Keeps the limits in order. With lodNear 30 and lodFar 20 both become 30, which leaves no band
  // that updates every second frame.
  lodFar_ = std::max(lodFar_, lodNear_);
}

void AnimationSystem::add(Animator& animator) {
  // An animator listed twice would be updated twice in a frame.
  if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end())
    animators_.push_back(&animator);
}

void AnimationSystem::remove(Animator& animator) { std::erase(animators_, &animator); }

void AnimationSystem::afterFrameSteps() {
  const float dt = Time::deltaTime();
  // A hook or an event may disable animators: work on a snapshot (pointers stay good until the
  // end of the frame; a disabled animator's update does nothing).
  // Those far from the view sit out their frames between turns (Animator::setViewDistance).
  snapshot_.clear();
  // Runs parallel to the snapshot: seconds[i] belongs to snapshot_[i]. Both are members, so their
  // storage is reused from frame to frame.
  std::vector<float>& seconds = seconds_;
  seconds.clear();
  for (Animator* a : animators_) {
    float s = dt;
    // All turns are taken before the first update, so each listed animator counts this frame even
    // if a hook then disables it.
    if (!a->takeTurn(s)) continue;
    snapshot_.push_back(a);
    seconds.push_back(s);
  }
  // Each update reads a few dozen places in memory that no other update touches (its state,
  // its bones and their nodes). Asked for in stages over the updates before it, they are in
  // the cache when it runs; a crowd's animators cost their arithmetic, not their misses.
  const std::size_t n = snapshot_.size();
  constexpr std::size_t kStages = 5;
  for (std::size_t i = 0; i < n; ++i) {
    // Each animator passes through the stages from 4 down to 0 as its update comes nearer: number
    // 5 gets stage 4 while number 0 is up, stage 0 while number 4 is, and then runs. The order
    // matters, since a stage reads pointers that the one before it asked for. The first few in the
    // list get fewer stages.
    for (std::size_t k = 1; k <= kStages && i + k < n; ++k)
      snapshot_[i + k]->warmUp(static_cast<int>(k) - 1);
    snapshot_[i]->update(seconds[i]);
  }
}

void Animator::warmUp(int stagesAhead) const {
  auto lines = [](const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
  };
  const Runtime* rt = rt_.get();
  switch (stagesAhead) {
    case 4:  // the component itself, as far as an update reads it
      lines(this, static_cast<std::size_t>(reinterpret_cast<const char*>(&lodFar_ + 1) -
                                            reinterpret_cast<const char*>(this)));
      break;
    case 3:  // its running state (as far as an update that owes its pose reads it) and its node
      lines(rt, !writesAtOnce_
                    ? static_cast<std::size_t>(reinterpret_cast<const char*>(&rt->writeAtOnce + 1) -
                                               reinterpret_cast<const char*>(rt))
                    : sizeof(Runtime));
      __builtin_prefetch(&node());
      break;
    case 2:  // the lists of its bones, unless its update will owe its pose
      if (!writesAtOnce_) break;
      lines(rt->bones.data(), rt->bones.size() * sizeof(Runtime::Bind));
      lines(rt->live.data(), rt->live.size() * sizeof(SceneNode*));
      break;
    case 1:  // where its state machine stands (what it runs is shared, and in the cache)
      lines(rt->values.data(), rt->values.size() * sizeof(float));
      lines(rt->layers.data(), rt->layers.size() * sizeof(Runtime::Layer));
      lines(rt->held.data(), rt->held.size() * sizeof(double));
      break;
    default:  // the bones' transforms, likewise
      if (!writesAtOnce_) break;
      for (const SceneNode* n : rt->live) fetchTransform(n);
      rt->fetchedAhead = true;
      break;
  }
}

}  // namespace platform
