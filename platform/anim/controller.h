// Slip Away. Animator controllers as data: parameters, layers of states (a clip, or a 1D blend
// of clips by a float parameter) and the transitions between them. Built in code (the humanoid
// and balloon controllers) or written inline in scene data; the Animator runs them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/registry.h"

namespace platform {

enum class ParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  ParameterType type = ParameterType::Float;
  float defaultValue = 0;  // a bool or trigger is set when not 0
  static void describe(Fields<AnimatorParameter>& f);
  bool operator==(const AnimatorParameter&) const = default;
};

// If / IfNot test a bool or trigger; the others compare a float or int with the threshold.
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
  static void describe(Fields<AnimatorCondition>& f);
  bool operator==(const AnimatorCondition&) const = default;
};

struct AnimatorTransition {
  std::string from;  // a state of the layer, or "Any"
  std::string to;
  std::vector<AnimatorCondition> conditions;  // all must hold; the triggers among them are used up
  float duration = 0.15f;                     // [Units: s] [Limit: >= 0] cross-fade
  // [Limit: < 0 none] the source state's normalised time (loops counted) it waits for; a
  // transition without conditions waits for 1 (the end of its clip).
  float exitTime = -1;
  bool canTransitionToSelf = false;  // for "Any": may restart the state it is in
  // [Units: s] [Limit: >= 0] how long the conditions must have held, without a break, while in
  // the source state; 0: at once.
  float holdTime = 0;
  static void describe(Fields<AnimatorTransition>& f);
  bool operator==(const AnimatorTransition&) const = default;
};

struct BlendMotion {
  std::string clip;
  float threshold = 0;
  static void describe(Fields<BlendMotion>& f);
  bool operator==(const BlendMotion&) const = default;
};

struct AnimatorState {
  std::string name;
  std::string clip;            // one clip; or, with motions, a blend:
  std::string blendParameter;  // a float parameter choosing between the motions by threshold
  std::vector<BlendMotion> motions;
  float speed = 1;  // [Limit: >= 0]
  // A state with neither clip nor motions poses nothing (an empty state of an upper layer).
  bool empty() const { return clip.empty() && motions.empty(); }
  static void describe(Fields<AnimatorState>& f);
  bool operator==(const AnimatorState&) const = default;
};

struct AnimatorLayer {
  std::string name = "Base";
  std::vector<std::string> mask;  // the bones this layer poses; empty: all
  float weight = 1;               // [Limit: 0..1] over the layers below
  std::string defaultState;       // empty: the first state
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  static void describe(Fields<AnimatorLayer>& f);
  bool operator==(const AnimatorLayer&) const = default;
};

// "Humanoid": the bones are the humanoid rig's named nodes (humanoid.h); "Children": the
// animator node's direct children in order (balloon groups).
enum class RigKind { Humanoid, Children };

struct AnimatorController {
  RigKind rig = RigKind::Humanoid;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  static void describe(Fields<AnimatorController>& f);
  bool operator==(const AnimatorController&) const = default;
  // Problems that would stop it from running: unknown states, clips or parameters, duplicate
  // names. Empty when it is sound.
  std::vector<std::string> problems() const;
};

// Controllers by name. "Humanoid" and "BalloonGroup" are always there; game code may add more
// before scenes that name them load.
class AnimatorControllers {
 public:
  // Refused (with an error naming the problems) when the controller is not sound.
  static bool add(std::string name, AnimatorController controller);
  static const AnimatorController* find(std::string_view name);
};

}  // namespace platform

PLATFORM_ENUM_NAMES(platform::ParameterType, {platform::ParameterType::Float, "Float"},
                    {platform::ParameterType::Int, "Int"}, {platform::ParameterType::Bool, "Bool"},
                    {platform::ParameterType::Trigger, "Trigger"});
PLATFORM_ENUM_NAMES(platform::ConditionMode, {platform::ConditionMode::If, "If"},
                    {platform::ConditionMode::IfNot, "IfNot"},
                    {platform::ConditionMode::Greater, "Greater"},
                    {platform::ConditionMode::Less, "Less"},
                    {platform::ConditionMode::Equals, "Equals"},
                    {platform::ConditionMode::NotEqual, "NotEqual"});
PLATFORM_ENUM_NAMES(platform::RigKind, {platform::RigKind::Humanoid, "Humanoid"},
                    {platform::RigKind::Children, "Children"});
