// Slip Away. Trigger and contact relays, and their helpers.
#include "kit/characters/triggers.h"

#include "platform/core/random.h"

namespace kit {

// Filters physics callbacks by layer and passes on those that count, first to the code's signal
// and then to the scene's event list. Triggers test the other collider's node, contacts the other
// node of the contact. Only trigger entries depend on earlier calls, through isTriggered.
bool LayerExtensions::Contains(platform::LayerSet mask, int layer) {
  // layer & 31 is layer modulo 32 for negative layers too, as a shift count would take it.
  const std::uint32_t bit = 1u << (static_cast<unsigned>(layer) & 31u);
  // Adding a bit already present changes nothing: mask 5 with layer 2 stays 5 and matches, with
  // layer 1 it becomes 7 and does not.
  return (mask.bits | bit) == mask.bits;
}

void Trigger::onTriggerEnter(platform::Collider& other) {
  if (isTriggered) return;
  if (!LayerExtensions::Contains(masksToCheck, other.node().layer())) return;
  OnEnter.raise(other);
  onEnter.invoke();
  // Raised after both relays, so listeners to the first entry still see it false.
  if (triggerOnce) isTriggered = true;
}

void Trigger::onTriggerStay(platform::Collider& other) {
  if (!LayerExtensions::Contains(masksToCheck, other.node().layer())) return;
  OnStay.raise(other);
  onStay.invoke();
}

void Trigger::onTriggerExit(platform::Collider& other) {
  if (!LayerExtensions::Contains(masksToCheck, other.node().layer())) return;
  OnExit.raise(other);
  onExit.invoke();
}

void SphereTrigger::onCreate() {
  Trigger::onCreate();
  sphereCol = getComponent<platform::SphereCollider>();
}

namespace {
bool counts(platform::LayerSet mask, const platform::ContactInfo& contact) {
  // The null test must come first: a contact without another node is dropped, not dereferenced.
  return contact.otherNode && LayerExtensions::Contains(mask, contact.otherNode->layer());
}
}  // namespace

void ContactRelay::onContactEnter(const platform::ContactInfo& contact) {
  if (!counts(masksToCheck, contact)) return;
  OnEnter.raise(contact);
  onEnter.invoke();
}

void ContactRelay::onContactStay(const platform::ContactInfo& contact) {
  if (!counts(masksToCheck, contact)) return;
  OnStay.raise(contact);
  onStay.invoke();
}

void ContactRelay::onContactExit(const platform::ContactInfo& contact) {
  if (!counts(masksToCheck, contact)) return;
  OnExit.raise(contact);
  onExit.invoke();
}

float Vec3Utils::InverseLerp(const platform::Vec3& a, const platform::Vec3& b, const platform::Vec3& value) {
  const platform::Vec3 ab = b - a;
  // For a = (0, 0, 0), b = (10, 0, 0) and value = (4, 3, 0) this is 40 / 100 = 0.4; the sideways 3
  // drops out.
  return glm::dot(value - a, ab) / glm::dot(ab, ab);
}

platform::Vec3 Vec3Utils::RandomRotateVector(const platform::Vec3& vector, float angle) {
  return platform::angleAxis(angle, platform::Random::onUnitSphere()) * vector;
}

}  // namespace kit
