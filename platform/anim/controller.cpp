// Slip Away. Controller fields, checks and the controller library.
#include "platform/anim/controller.h"

#include <map>

#include "platform/anim/clip.h"
#include "platform/anim/humanoid.h"
#include "platform/core/log.h"

namespace platform {

// Maps the parts of an animator controller to named data fields, checks how those parts refer to
// each other, and keeps a library of controllers by name. The field lists nest: a controller holds
// parameters and layers, a layer holds states and transitions, and these hold motions and
// conditions. The links between them are plain strings, so a wrong name shows up only when
// problems() looks it up. add() runs that check before storing, and find() reads the same map.
// Clips must be in the clip library before a controller that names them is added.
void AnimatorParameter::describe(Fields<AnimatorParameter>& f) {
  f.add("name", &AnimatorParameter::name);
  f.add("type", &AnimatorParameter::type);
  f.add("default", &AnimatorParameter::defaultValue);
}
void AnimatorCondition::describe(Fields<AnimatorCondition>& f) {
  f.add("parameter", &AnimatorCondition::parameter);
  f.add("mode", &AnimatorCondition::mode);
  f.add("threshold", &AnimatorCondition::threshold);
}
void AnimatorTransition::describe(Fields<AnimatorTransition>& f) {
  f.add("from", &AnimatorTransition::from);
  f.add("to", &AnimatorTransition::to);
  f.add("conditions", &AnimatorTransition::conditions);
  f.add("duration", &AnimatorTransition::duration);
  f.add("exitTime", &AnimatorTransition::exitTime);
  f.add("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf);
  f.add("holdTime", &AnimatorTransition::holdTime);
}
void BlendMotion::describe(Fields<BlendMotion>& f) {
  f.add("clip", &BlendMotion::clip);
  f.add("threshold", &BlendMotion::threshold);
}
void AnimatorState::describe(Fields<AnimatorState>& f) {
  f.add("name", &AnimatorState::name);
  f.add("clip", &AnimatorState::clip);
  f.add("blendParameter", &AnimatorState::blendParameter);
  f.add("motions", &AnimatorState::motions);
  f.add("speed", &AnimatorState::speed);
}
void AnimatorLayer::describe(Fields<AnimatorLayer>& f) {
  f.add("name", &AnimatorLayer::name);
  f.add("mask", &AnimatorLayer::mask);
  f.add("weight", &AnimatorLayer::weight);
  f.add("defaultState", &AnimatorLayer::defaultState);
  f.add("states", &AnimatorLayer::states);
  f.add("transitions", &AnimatorLayer::transitions);
}
void AnimatorController::describe(Fields<AnimatorController>& f) {
  f.add("rig", &AnimatorController::rig);
  f.add("parameters", &AnimatorController::parameters);
  f.add("layers", &AnimatorController::layers);
}

// Gathers every problem instead of stopping at the first; an empty result means the controller is
// accepted.
std::vector<std::string> AnimatorController::problems() const {
  std::vector<std::string> out;
  auto parameter = [&](std::string_view name) -> const AnimatorParameter* {
    for (const auto& p : parameters)
      if (p.name == name) return &p;
    return nullptr;
  };
  // Compares each pair once, so a name declared three times gives three messages: one at i = 1 and
  // two at i = 2.
  for (std::size_t i = 0; i < parameters.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (parameters[i].name == parameters[j].name)
        out.push_back("parameter '" + parameters[i].name + "' is declared twice");
  if (layers.empty()) out.push_back("no layers");
  for (const AnimatorLayer& layer : layers) {
    const std::string where = "layer '" + layer.name + "': ";
    // Looks in this layer alone: a transition cannot name a state of another layer.
    auto state = [&](std::string_view name) {
      for (const auto& s : layer.states)
        if (s.name == name) return true;
      return false;
    };
    if (layer.states.empty()) out.push_back(where + "no states");
    if (!layer.defaultState.empty() && !state(layer.defaultState))
      out.push_back(where + "default state '" + layer.defaultState + "' is not one of its states");
    for (const AnimatorState& s : layer.states) {
      // An empty clip name is accepted here, but a blend motion gets no such exemption below.
      if (!s.clip.empty() && !AnimationClips::find(s.clip))
        out.push_back(where + "state '" + s.name + "' plays unknown clip '" + s.clip + "'");
      for (const BlendMotion& m : s.motions)
        if (!AnimationClips::find(m.clip))
          out.push_back(where + "state '" + s.name + "' blends unknown clip '" + m.clip + "'");
      // The blend parameter matters only with motions; an Integer one is refused as well.
      if (!s.motions.empty()) {
        const AnimatorParameter* p = parameter(s.blendParameter);
        if (!p || p->type != ParameterType::Float)
          out.push_back(where + "state '" + s.name + "' blends by '" + s.blendParameter +
                        "', which is not a float parameter");
      }
    }
    for (const AnimatorTransition& t : layer.transitions) {
      // "Any" stands for a source without being a state; as a destination it would need a real
      // state of that name.
      if (t.from != "Any" && !state(t.from))
        out.push_back(where + "a transition leaves unknown state '" + t.from + "'");
      if (!state(t.to)) out.push_back(where + "a transition enters unknown state '" + t.to + "'");
      for (const AnimatorCondition& c : t.conditions) {
        const AnimatorParameter* p = parameter(c.parameter);
        if (!p) {
          out.push_back(where + "a transition tests unknown parameter '" + c.parameter + "'");
          // The kind check below reads through p, so an unknown parameter must stop here.
          continue;
        }
        // Flags pair with If and IfNot, numbers with the other modes: a Float tested with If gives
        // false against true and is reported.
        const bool flag = p->type == ParameterType::Bool || p->type == ParameterType::Trigger;
        const bool flagMode = c.mode == ConditionMode::If || c.mode == ConditionMode::IfNot;
        if (flag != flagMode)
          out.push_back(where + "a transition tests '" + c.parameter +
                        "' in a way its kind has not");
      }
    }
  }
  return out;
}

namespace {
struct Library {
  std::map<std::string, AnimatorController, std::less<>> controllers;
};
Library& library() {
  // Filled on first use. The built-in controllers go straight into the map because add() calls
  // library(), which must not be re-entered during this initialisation.
  static Library lib = [] {
    Library l;
    l.controllers["Humanoid"] = humanoidController();
    l.controllers["BalloonGroup"] = balloonGroupController();
    return l;
  }();
  return lib;
}
}  // namespace

// On refusal, a controller already stored under that name stays as it was.
bool AnimatorControllers::add(std::string name, AnimatorController controller) {
  const auto problems = controller.problems();
  if (!problems.empty()) {
    std::string text;
    for (const auto& p : problems) text += (text.empty() ? "" : "; ") + p;
    Log::error("animator controller '" + name + "' refused: " + text);
    return false;
  }
  // Replacing assigns into the existing map entry, so pointers from find() stay valid but then
  // show the new controller.
  library().controllers[std::move(name)] = std::move(controller);
  return true;
}

// Null for an unknown name. Entries are never erased, so the pointer outlives later additions.
const AnimatorController* AnimatorControllers::find(std::string_view name) {
  auto& c = library().controllers;
  auto it = c.find(name);
  return it == c.end() ? nullptr : &it->second;
}

}  // namespace platform
