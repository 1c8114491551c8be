// Slip Away. Component base: enabled flag, delayed calls, deferred destruction.
#include "platform/scene/component.h"

#include "platform/scene/engine.h"

namespace platform {

// id_ stays 0 until Engine::registerComponent numbers the component from 1 up, so a delayed call
// made in a constructor would be filed under owner 0.
Component::Component() : life_(makeLifeToken()) {}
Component::~Component() = default;

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without a node only the flag is stored, and activateTree reads it later. Otherwise onEnable or
  // onDisable may run inside this call.
  if (node_) Engine::current().componentEnabledChanged(*this);
}

void Component::destroy(Component& component) { Engine::current().destroy(component); }
void Component::destroy(SceneNode& node) { Engine::current().destroy(node); }

// Filed under id_, the key by which Engine::disable drops the calls.
DelayedCallHandle Component::delayedCall(float seconds, std::function<void()> callback) {
  return Engine::current().delayedCalls().add(id_, seconds, false, std::move(callback));
}

DelayedCallHandle Component::delayedCallRealtime(float seconds, std::function<void()> callback) {
  return Engine::current().delayedCalls().add(id_, seconds, true, std::move(callback));
}

void Component::cancelDelayedCall(DelayedCallHandle handle) {
  Engine::current().delayedCalls().cancel(handle);
}

void Component::cancelDelayedCalls() { Engine::current().delayedCalls().cancelOwner(id_); }

}  // namespace platform
