// Slip Away. The navigation agent component: its fields, its place in the crowd, and the rigid
// body it drives while enabled.
#include "platform/nav/nav_agent.h"

#include <algorithm>

#include "platform/nav/register.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_node.h"

namespace platform {
namespace {

// Null when no engine is current or it has no navigation system. Disabling, the getters and the
// setters go through this and simply skip the system then; requests that need one use
// Engine::current() instead.
NavigationSystem* systemIfAny() {
  Engine* e = Engine::currentOrNull();
  return e ? e->findSystem<NavigationSystem>() : nullptr;
}

}  // namespace

NavAgent::~NavAgent() = default;

void NavAgentDesc::describe(Fields<NavAgentDesc>& f) {
  // Wraps the plain float reader with a check for one member. The value is stored first and then
  // tested, and the message quotes the JSON as written. The inner lambda outlives this call, so it
  // captures both arguments by value.
  auto positive = [](float NavAgentDesc::*member, const char* name) {
    return [member, name](NavAgentDesc& d, const Json& j, LoadContext& ctx) {
      FieldCodec<float>::read(j, d.*member, ctx);
      if (!(d.*member > 0)) ctx.fail(std::string(name) + " must be above 0, got " + j.dump());
    };
  };
  f.add("speed", &NavAgentDesc::speed);
  f.add("acceleration", &NavAgentDesc::acceleration);
  f.add("angularSpeed", &NavAgentDesc::angularSpeed);
  f.add("radius", positive(&NavAgentDesc::radius, "radius"));
  f.add("height", positive(&NavAgentDesc::height, "height"));
  f.add("stoppingDistance", &NavAgentDesc::stoppingDistance);
  f.add("baseOffset", &NavAgentDesc::baseOffset);
  f.add("avoidance", &NavAgentDesc::avoidance);
  f.add("updateRotation", &NavAgentDesc::updateRotation);
}

void NavAgent::describe(Fields<NavAgent>& f) {
  // The description's fields sit directly in the agent's entry.
  for (const auto& field : fieldsOf<NavAgentDesc>().all()) {
    // Copied, because the lambda lives on in the field list after the loop has moved past this
    // entry.
    auto read = field.read;
    f.add(field.name, [read](NavAgent& a, const Json& j, LoadContext& ctx) { read(a.desc_, j, ctx); });
  }
}

void NavAgent::onEnable() {
  // An agent drives the body on its node; the body's own setting returns when it is disabled.
  if (RigidBody* body = node().getComponent<RigidBody>()) {
    // Kept together with its old setting, which onDisable() needs to give the body back.
    drivenBody_ = body;
    bodyWasKinematic_ = body->isKinematic();
    body->setKinematic(true);
  }
  // This only registers the agent. Its crowd slot comes from placeAgent(), at the next update,
  // request or warp.
  Engine::current().system<NavigationSystem>().addAgent(*this);
}

// Leaves the crowd and clears both the goal and the stop, so an agent enabled again stands still
// until it gets a new destination. desc_, destination_ and pathStatus_ keep their values.
void NavAgent::onDisable() {
  if (NavigationSystem* s = systemIfAny()) s->removeAgent(*this);
  velocity_ = Vec3(0);
  pending_ = false;
  hasDestination_ = false;
  arrived_ = false;
  stopped_ = false;
  // The body is looked up again and compared before use: if it was removed or replaced in the
  // meantime, the stored pointer is dropped untouched.
  if (drivenBody_ && drivenBody_ == node().getComponent<RigidBody>())
    drivenBody_->setKinematic(bodyWasKinematic_);
  drivenBody_ = nullptr;
}

bool NavAgent::setDestination(const Vec3& destination) {
  if (!isActiveAndEnabled()) return false;
  return Engine::current().system<NavigationSystem>().requestDestination(*this, destination);
}

void NavAgent::stop() {
  if (!isActiveAndEnabled()) return;
  Engine::current().system<NavigationSystem>().requestStop(*this, true);
}

void NavAgent::resume() {
  if (!isActiveAndEnabled()) return;
  Engine::current().system<NavigationSystem>().requestStop(*this, false);
}

bool NavAgent::warp(const Vec3& position) {
  if (!isActiveAndEnabled()) return false;
  NavigationSystem& s = Engine::current().system<NavigationSystem>();
  Vec3 onMesh;
  // The search range is four radii but at least 2: radius 0.5 gives 2, radius 0.8 gives 3.2. A
  // miss returns before the node is touched.
  if (!s.samplePosition(position, std::max(desc_.radius * 4, 2.0f), onMesh)) return false;
  node().setPosition(onMesh + axis::up * desc_.baseOffset);
  // Without this the crowd would hold the old spot until update() notices the changed pose.
  s.agentTeleported(*this);
  return true;
}

float NavAgent::remainingDistance() const {
  NavigationSystem* s = systemIfAny();
  return s && isActiveAndEnabled() ? s->agentRemainingDistance(*this) : 0.0f;
}

bool NavAgent::isOnNavMesh() const {
  NavigationSystem* s = systemIfAny();
  return s && isActiveAndEnabled() && s->agentOnMesh(*this);
}

void NavAgent::setSpeed(float speed) {
  // Stored first, since agentParamsChanged() builds the crowd's parameters from desc_. A negative
  // speed becomes 0.
  desc_.speed = std::max(speed, 0.0f);
  if (NavigationSystem* s = systemIfAny()) s->agentParamsChanged(*this);
}
void NavAgent::setAcceleration(float acceleration) {
  desc_.acceleration = std::max(acceleration, 0.0f);
  if (NavigationSystem* s = systemIfAny()) s->agentParamsChanged(*this);
}
// The crowd is not told, because update() reads this value itself when it turns the node.
void NavAgent::setAngularSpeed(float degreesPerSecond) {
  desc_.angularSpeed = std::max(degreesPerSecond, 0.0f);
}
void NavAgent::setRadius(float radius) {
  // The negated test also catches NaN, for which every comparison is false. The old radius stays.
  if (!(radius > 0)) return;
  desc_.radius = radius;
  if (NavigationSystem* s = systemIfAny()) s->agentParamsChanged(*this);
}
void NavAgent::setStoppingDistance(float distance) { desc_.stoppingDistance = std::max(distance, 0.0f); }
void NavAgent::setAvoidance(AvoidanceQuality quality) {
  desc_.avoidance = quality;
  if (NavigationSystem* s = systemIfAny()) s->agentParamsChanged(*this);
}

void registerNavComponents(ComponentRegistry& registry) { registry.add<NavAgent>("NavAgent"); }

}  // namespace platform
