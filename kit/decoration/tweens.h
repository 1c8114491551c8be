// Slip Away. Endless tween components for decoration: moving props, pulsing buttons, swinging
// arrows. Each drives the tweens from its own settings until its node is destroyed; five chain
// tweens through completion callbacks, TweenAxisMoveLimit moves its object by hand every frame.
// A leg needs a length: a duration (plus delay) of 0 or less would chain legs without end
// inside one frame, so such a component says so once and stays still.
#pragma once

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/tween/tween.h"

// Axes of TweenAxisMove.
enum class TweenAxisMoveType { Void = 0, X = 1, Y = 2, Z = 3 };
// Directions of TweenAxisMoveLimit.
enum class TweenAxisMoveLimitType { Void = 0, Left = 1, Right = 2, Up = 3, Down = 4, Forward = 5, Back = 6 };
PLATFORM_ENUM_NAMES(TweenAxisMoveType, {TweenAxisMoveType::Void, "Void"}, {TweenAxisMoveType::X, "X"},
                    {TweenAxisMoveType::Y, "Y"}, {TweenAxisMoveType::Z, "Z"});
PLATFORM_ENUM_NAMES(TweenAxisMoveLimitType, {TweenAxisMoveLimitType::Void, "Void"},
                    {TweenAxisMoveLimitType::Left, "Left"}, {TweenAxisMoveLimitType::Right, "Right"},
                    {TweenAxisMoveLimitType::Up, "Up"}, {TweenAxisMoveLimitType::Down, "Down"},
                    {TweenAxisMoveLimitType::Forward, "Forward"}, {TweenAxisMoveLimitType::Back, "Back"});

// Visits five local positions in turn and comes back to where it was created, for ever.
class TweenPosition : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> rt;
  float duration = 1;  // [Units: s] [Limit: > 0] each leg
  platform::Vec3 position1{0}, position2{0}, position3{0}, position4{0}, position5{0};
  platform::Vec3 initialPosition{0};  // captured when created

  static void describe(platform::Fields<TweenPosition>& f);

 protected:
  void onCreate() override;
  void onStart() override;

 private:
  void Leg(int index);
};

// Glides along one world axis by _addToAxis, jumps back to where it was created, and again.
class TweenAxisMove : public platform::Component {
 public:
  using ObjectType = TweenAxisMoveType;
  platform::Ref<platform::SceneNode> _object;
  ObjectType _type = ObjectType::Void;
  float _addToAxis = 0;   // [Units: wu]
  float _duration = 1;    // [Units: s] [Limit: > 0]
  platform::Vec3 _initialPosition{0};  // world, captured when created

  static void describe(platform::Fields<TweenAxisMove>& f);

 protected:
  void onCreate() override;

 private:
  void Move();
};

// Moves in one world direction at _speed and wraps from past _axisEnd back to _axisStart.
class TweenAxisMoveLimit : public platform::Component {
 public:
  using ObjectType = TweenAxisMoveLimitType;
  platform::Ref<platform::SceneNode> _object;
  ObjectType _type = ObjectType::Void;
  float _axisStart = 0, _axisEnd = 0;  // [Units: wu] world coordinates on the type's axis
  float _speed = 0;                    // [Units: wu/s]
  platform::Vec3 _initialPosition{0};  // captured when created

  static void describe(platform::Fields<TweenAxisMoveLimit>& f);
  // The world direction of a type (zero for Void).
  static platform::Vec3 DirectionOf(ObjectType type);

 protected:
  void onCreate() override;
  void onUpdate() override;
};

// The local x goes to `position`, to `position2` and back, for ever.
class TweenPositionPulse : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> rt;
  float position = 0, position2 = 0;  // local x
  float duration = 1;                 // [Units: s] [Limit: > 0]
  platform::Ease ease = platform::Ease::InCirc;

  static void describe(platform::Fields<TweenPositionPulse>& f);

 protected:
  void onStart() override;

 private:
  void To(bool second);
};

// The scale goes to _scale and back, for ever (yoyo).
class TweenPulse : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> _rt;
  float _duration = 1;  // [Units: s] [Limit: > 0] one way
  platform::Vec3 _scale{1};

  static void describe(platform::Fields<TweenPulse>& f);

 protected:
  void onStart() override;
};

// Turns to `rotation` after `delay` and back after `delay` again, for ever: one cycle lasts
// 2 x (delay + duration).
class TweenRotation : public platform::Component {
 public:
  platform::Ref<platform::SceneNode> rt;
  platform::Vec3 rotation{0};  // [Units: degrees] local Euler angles
  float duration = 1;          // [Units: s]
  float delay = 0;             // [Units: s] before each leg
  platform::Ease ease = platform::kDefaultEase;
  platform::Vec3 initialRotation{0};  // local Euler angles, captured when created

  static void describe(platform::Fields<TweenRotation>& f);

 protected:
  void onCreate() override;
  void onStart() override;

 private:
  void Out();
};
