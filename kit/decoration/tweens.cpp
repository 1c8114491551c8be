// Slip Away. Endless tween components.
#include "kit/decoration/tweens.h"

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween_fields.h"

namespace {

// A leg of no length would chain the next one at once, without end, inside one frame.
bool hasLength(float seconds, const platform::Component& c, const char* type) {
  // A NaN duration fails this comparison as well and ends in the warning.
  if (seconds > 0) return true;
  platform::Log::warning(std::string(type) + " on '" + c.node().path() +
                         "' stays still: each leg needs a duration above 0");
  return false;
}

}  // namespace

// ---- TweenPosition ---------------------------------------------------------------------------

void TweenPosition::describe(platform::Fields<TweenPosition>& f) {
  f.add("rt", &TweenPosition::rt).add("duration", &TweenPosition::duration);
  f.add("position1", &TweenPosition::position1).add("position2", &TweenPosition::position2);
  f.add("position3", &TweenPosition::position3).add("position4", &TweenPosition::position4);
  f.add("position5", &TweenPosition::position5);
}

// The starting place is the sixth stop of the round, so it must be read before onStart's first leg
// moves the node.
void TweenPosition::onCreate() {
  if (platform::SceneNode* n = rt.get()) initialPosition = n->localPosition();
}

void TweenPosition::onStart() {
  if (rt && hasLength(duration, *this, "TweenPosition")) Leg(0);
}

// Moves to one stop and, on arrival, starts the next leg. Indices 0 to 4 are position1 to
// position5 and 5 is the starting place; then (5 + 1) % 6 gives 0 and the round begins again.
void TweenPosition::Leg(int index) {
  platform::SceneNode* n = rt.get();
  if (!n) return;
  // Built anew for each leg, so a position changed during play counts from the next leg on.
  const platform::Vec3 stops[6] = {position1, position2, position3, position4, position5, initialPosition};
  // The tweens belong to this component: they stop with it, and so does the chain.
  platform::Tweens::moveLocal(*n, stops[index], duration).setTarget(*this).onComplete([this, index] {
    Leg((index + 1) % 6);
  });
}

// ---- TweenAxisMove ---------------------------------------------------------------------------

void TweenAxisMove::describe(platform::Fields<TweenAxisMove>& f) {
  f.add("_object", &TweenAxisMove::_object).add("_type", &TweenAxisMove::_type);
  f.add("_addToAxis", &TweenAxisMove::_addToAxis).add("_duration", &TweenAxisMove::_duration);
}

void TweenAxisMove::onCreate() {
  platform::SceneNode* n = _object.get();
  if (!n) return;
  // Stored before Move runs, since each round jumps back to it.
  _initialPosition = n->position();
  if (_type != ObjectType::Void && hasLength(_duration, *this, "TweenAxisMove")) Move();
}

// Glides by _addToAxis, jumps back to _initialPosition and starts over. From x = 2 with _addToAxis
// = 5 it glides to 7, jumps to 2 and glides to 7 again.
void TweenAxisMove::Move() {
  platform::SceneNode* n = _object.get();
  if (!n || _type == ObjectType::Void) return;
  platform::Vec3 end = n->position();
  // Type values 1, 2 and 3 become the indices 0 (x), 1 (y) and 2 (z). Void must be turned away
  // first, as its value names no axis.
  end[static_cast<int>(_type) - 1] += _addToAxis;
  platform::Tweens::move(*n, end, _duration).setTarget(*this).onComplete([this] {
    platform::SceneNode* node = _object.get();
    if (!node) return;
    // Move measures its end from the node's current position, so it may start only once this jump
    // is done; otherwise the example above would go on to 12. The zero duration does not make the
    // chain spin within a frame, because the glide before it has a length.
    platform::Tweens::move(*node, _initialPosition, 0).setTarget(*this).onComplete([this] { Move(); });
  });
}

// ---- TweenAxisMoveLimit ----------------------------------------------------------------------

void TweenAxisMoveLimit::describe(platform::Fields<TweenAxisMoveLimit>& f) {
  f.add("_object", &TweenAxisMoveLimit::_object).add("_type", &TweenAxisMoveLimit::_type);
  f.add("_axisStart", &TweenAxisMoveLimit::_axisStart).add("_axisEnd", &TweenAxisMoveLimit::_axisEnd);
  f.add("_speed", &TweenAxisMoveLimit::_speed);
}

platform::Vec3 TweenAxisMoveLimit::DirectionOf(ObjectType type) {
  switch (type) {
    case ObjectType::Left: return {-1, 0, 0};
    case ObjectType::Right: return {1, 0, 0};
    case ObjectType::Up: return {0, 1, 0};
    case ObjectType::Down: return {0, -1, 0};
    case ObjectType::Forward: return {0, 0, 1};
    case ObjectType::Back: return {0, 0, -1};
    case ObjectType::Void: break;
  }
  return {0, 0, 0};
}

void TweenAxisMoveLimit::onCreate() {
  if (platform::SceneNode* n = _object.get()) _initialPosition = n->position();
}

// Moves the node by speed and frame time instead of a tween, so it needs no duration check. The
// position is in world space.
void TweenAxisMoveLimit::onUpdate() {
  platform::SceneNode* n = _object.get();
  if (!n || _type == ObjectType::Void) return;
  platform::Vec3 p = n->position() + DirectionOf(_type) * _speed * platform::Time::deltaTime();
  // Both directions of an axis wrap past its end only.
  const int axis = (static_cast<int>(_type) - 1) / 2;
  // Neighbouring type values share an axis: 1 and 2 give 0, 3 and 4 give 1, 5 and 6 give 2. The
  // overshoot is dropped: with limits 0 and 10, a step to 10.3 lands on 0, not 0.3, and exactly 10
  // does not wrap yet.
  if (p[axis] > _axisEnd) p[axis] = _axisStart;
  n->setPosition(p);
}

// ---- TweenPositionPulse ----------------------------------------------------------------------

void TweenPositionPulse::describe(platform::Fields<TweenPositionPulse>& f) {
  f.add("rt", &TweenPositionPulse::rt).add("position", &TweenPositionPulse::position);
  f.add("position2", &TweenPositionPulse::position2).add("duration", &TweenPositionPulse::duration);
  f.add("ease", &TweenPositionPulse::ease);
}

void TweenPositionPulse::onStart() {
  if (rt && hasLength(duration, *this, "TweenPositionPulse")) To(false);
}

// Each leg starts the opposite one when it completes: To(false) heads for position, To(true) for
// position2. The getter supplies the current x, so the first leg begins wherever the node stands.
void TweenPositionPulse::To(bool second) {
  // The accessors below capture this copy of the reference and test it on each call, because the
  // node may go away while the tween is still running.
  platform::Ref<platform::SceneNode> node = rt;
  if (!node) return;
  platform::Tweens::floatTo(
      *this, [node] { return node ? node->localPosition().x : 0.0f; },
      [node](float x) {
        if (!node) return;
        // Reads the whole position afresh and replaces only x, so whatever else moves the node in
        // y or z is not undone.
        platform::Vec3 p = node->localPosition();
        p.x = x;
        node->setLocalPosition(p);
      },
      second ? position2 : position, duration)
      .setEase(ease)
      .onComplete([this, second] { To(!second); });
}

// ---- TweenPulse ------------------------------------------------------------------------------

void TweenPulse::describe(platform::Fields<TweenPulse>& f) {
  f.add("_rt", &TweenPulse::_rt).add("_duration", &TweenPulse::_duration).add("_scale", &TweenPulse::_scale);
}

void TweenPulse::onStart() {
  platform::SceneNode* n = _rt.get();
  if (!n || !hasLength(_duration, *this, "TweenPulse")) return;
  // One tween that reverses at each end and repeats without limit, so no completion handler is
  // needed to keep it going.
  platform::Tweens::scale(*n, _scale, _duration).setTarget(*this).setLoops(-1, platform::LoopMode::Yoyo);
}

// ---- TweenRotation ---------------------------------------------------------------------------

void TweenRotation::describe(platform::Fields<TweenRotation>& f) {
  f.add("rt", &TweenRotation::rt).add("rotation", &TweenRotation::rotation);
  f.add("duration", &TweenRotation::duration).add("delay", &TweenRotation::delay);
  f.add("ease", &TweenRotation::ease);
}

// Read before the first turn, because the way back in Out aims at these angles.
void TweenRotation::onCreate() {
  if (platform::SceneNode* n = rt.get()) initialRotation = n->localEulerAngles();
}

void TweenRotation::onStart() {
  // The sum is tested because a delay alone is enough to keep the chain from restarting within one
  // frame: duration 0 with delay 0.5 is accepted.
  if (rt && hasLength(duration + delay, *this, "TweenRotation")) Out();
}

// Turns to rotation, then back to initialRotation, then calls itself. The delay comes before both
// turns, so duration 1 and delay 0.5 make a cycle of 3 seconds.
void TweenRotation::Out() {
  platform::SceneNode* n = rt.get();
  if (!n) return;
  platform::Tweens::rotateLocal(*n, rotation, duration, platform::RotateMode::Shortest)
      .setTarget(*this)
      .setEase(ease)
      .setDelay(delay)
      .onComplete([this] {
        // Looked up again, since the node may have gone during the turn; returning here ends the
        // chain.
        platform::SceneNode* node = rt.get();
        if (!node) return;
        platform::Tweens::rotateLocal(*node, initialRotation, duration, platform::RotateMode::Shortest)
            .setTarget(*this)
            .setDelay(delay)
            .onComplete([this] { Out(); });
      });
}
