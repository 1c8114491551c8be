// Slip Away. Ragdolls: bodies, colliders and joints made from the rig, and the live switch.
#include "platform/physics/ragdoll.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/scene/scene_node.h"

namespace platform {
namespace {

// Searches depth first, starting with `root` itself, and returns the first match, so among nodes
// of the same name the one met earliest in child order wins. An empty name finds nothing, which is
// how a bone without an `end` reaches the fallbacks in build().
SceneNode* findByName(SceneNode& root, const std::string& name) {
  if (name.empty()) return nullptr;
  if (root.name() == name) return &root;
  for (std::size_t i = 0; i < root.childCount(); ++i)
    if (SceneNode* n = findByName(*root.child(i), name)) return n;
  return nullptr;
}

// Leaves anchor and axis at their defaults, as hinge() does, because build() works out both from
// the rig.
JointDesc cone(float swing1, float swing2, float twist) {
  JointDesc d;
  d.type = JointType::ConeTwist;
  d.swingLimit1 = swing1;
  d.swingLimit2 = swing2;
  d.twistLimit = twist;
  return d;
}

JointDesc hinge(float low, float high) {
  JointDesc d;
  d.type = JointType::Hinge;
  d.lowLimit = low;
  d.highLimit = high;
  return d;
}

// The local axis of `node` that lies nearest to the world direction `d`.
CapsuleDirection dominantAxis(const SceneNode& node, const Vec3& d) {
  // Taking absolute values lets a bone that points down an axis count like one that points up it:
  // local (0.1, -0.9, 0.3) gives Y. On a tie X goes before Y, and Y before Z.
  const Vec3 local = glm::abs(node.inverseTransformDirection(d));
  if (local.x >= local.y && local.x >= local.z) return CapsuleDirection::X;
  return local.y >= local.z ? CapsuleDirection::Y : CapsuleDirection::Z;
}

}  // namespace

std::vector<RagdollBone> Ragdoll::humanoidBones() {
  auto bone = [](const char* name, const char* parent, const char* end, float thickness,
                 float share, JointDesc joint, bool sphere = false) {
    RagdollBone b;
    b.name = name;
    b.parent = parent;
    b.end = end;
    b.thickness = thickness;
    b.massShare = share;
    b.joint = joint;
    b.sphere = sphere;
    return b;
  };
  // Each parent comes before its children, as build() needs. The shares add up to 1.08 and build()
  // divides by that sum, so at 20 kg the Hips weigh 20 * 0.25 / 1.08, about 4.6 kg. The joint
  // given for the Hips goes unused, since they have no parent.
  return {
      bone("Hips", "", "Spine", 0.6f, 0.25f, JointDesc{}),
      bone("Spine", "Hips", "Head", 0.45f, 0.25f, cone(20, 20, 15)),
      bone("Head", "Spine", "", 0.45f, 0.08f, cone(30, 30, 30), true),
      bone("Arm.L", "Spine", "Forearm.L", 0.2f, 0.05f, cone(80, 80, 40)),
      bone("Forearm.L", "Arm.L", "Hand.L", 0.18f, 0.04f, hinge(-120, 0)),
      bone("Arm.R", "Spine", "Forearm.R", 0.2f, 0.05f, cone(80, 80, 40)),
      bone("Forearm.R", "Arm.R", "Hand.R", 0.18f, 0.04f, hinge(-120, 0)),
      bone("Leg.L", "Hips", "Shin.L", 0.2f, 0.1f, cone(60, 30, 20)),
      bone("Shin.L", "Leg.L", "Foot.L", 0.16f, 0.06f, hinge(-120, 0)),
      bone("Leg.R", "Hips", "Shin.R", 0.2f, 0.1f, cone(60, 30, 20)),
      bone("Shin.R", "Leg.R", "Foot.R", 0.16f, 0.06f, hinge(-120, 0)),
  };
}

// Built when first enabled: a ragdoll switched off in the scene (people who never fall) costs
// no bodies at all until something switches it on.
void Ragdoll::onEnable() {
  if (!built_) build();
}

void Ragdoll::build() {
  // Stays set when the component is disabled, so enabling it again adds no second set of
  // components and no duplicate entries in bodies_.
  built_ = true;
  if (bones_.empty()) bones_ = humanoidBones();
  // Written as a negation so that NaN falls back to the default too, along with zero and negative
  // masses.
  if (!(totalMass_ > 0)) totalMass_ = 20.0f;
  float shares = 0;
  for (const RagdollBone& b : bones_) shares += std::max(b.massShare, 0.0f);
  // Keeps the mass division below from dividing by zero when no bone has a positive share.
  if (shares <= 0) shares = 1;

  struct Built {
    SceneNode* node;
    Vec3 direction;  // world, from the bone's origin to its end
    float length;
  };
  // Runs parallel to bones_. A null node marks a bone that is missing or not reached yet.
  std::vector<Built> built(bones_.size(), Built{nullptr, Vec3(0), 0});
  auto indexOf = [&](const std::string& name) {
    for (std::size_t i = 0; i < bones_.size(); ++i)
      if (bones_[i].name == name) return static_cast<int>(i);
    return -1;
  };
  const Vec3 right = node().right();
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const RagdollBone& bone = bones_[i];
    SceneNode* n = findByName(node(), bone.name);
    if (!n) {
      Log::warning("Ragdoll on '" + node().path() + "': no bone named '" + bone.name + "'");
      continue;
    }
    const int parent = indexOf(bone.parent);
    // The parent must stand earlier in bones_ and have been found. Otherwise `up` is null, and the
    // bone gets no joint and can't borrow the parent's direction and length.
    const Built* up = parent >= 0 && built[parent].node ? &built[parent] : nullptr;
    Vec3 direction(0, 1, 0);
    float length = 0.3f;
    if (SceneNode* end = findByName(node(), bone.end)) {
      const Vec3 d = end->position() - n->position();
      length = glm::length(d);
      direction = normalizeSafe(d);
    } else if (up) {
      // A bone without an end node continues its parent: the Head takes the Spine's direction and
      // length. With neither end nor parent it keeps the defaults, 0.3 long and pointing up.
      direction = up->direction;
      length = up->length;
    }
    // An end node that sits on the bone's own origin would otherwise give a collider of no size.
    if (length < 1e-3f) length = 0.3f;
    built[i] = {n, direction, length};

    RigidBody* body = n->getComponent<RigidBody>();
    if (!body) {
      const float thickness = std::clamp(bone.thickness, 0.01f, 1.0f);
      const Vec3 centreWorld = n->position() + direction * (length * 0.5f);
      // A sphere's centre lies one radius along the bone, so its surface passes through the bone's
      // origin: length 0.4 and thickness 0.45 put it 0.18 along. A capsule is centred halfway.
      const Vec3 centre = n->inverseTransformPoint(bone.sphere ? n->position() + direction * (length * thickness) : centreWorld);
      if (bone.sphere) {
        auto& c = n->addComponent<SphereCollider>();
        c.setRadius(length * thickness);
        c.setCenter(centre);
        c.setTrigger(!live_);
      } else {
        auto& c = n->addComponent<CapsuleCollider>();
        // The cap keeps the diameter from exceeding the height. Hips of length 0.5 and thickness
        // 0.6 would get radius 0.3 and are held to 0.25.
        const float radius = std::min(length * thickness, length * 0.5f);
        c.setDirection(dominantAxis(*n, direction));
        c.setRadius(radius);
        c.setHeight(length);
        c.setCenter(centre);
        c.setTrigger(!live_);
      }
      body = &n->addComponent<RigidBody>();
      // The floor of 0.001 gives a bone with a zero or negative share a small positive mass.
      body->setMass(totalMass_ * std::max(bone.massShare, 0.001f) / shares);
      body->setKinematic(!live_);
    }
    bodies_.emplace_back(body);
    if (up && !n->getComponent<Joint>()) {
      JointDesc d = bone.joint;
      // The pivot is the bone node's own origin, where it meets its parent.
      d.anchor = Vec3(0);
      // A hinge bends about the character's right; a cone is centred on the bone.
      d.axis = normalizeSafe(n->inverseTransformDirection(d.type == JointType::Hinge ? right
                                                                                      : direction));
      auto& joint = n->addComponent<Joint>();
      // The joint reads its description and connected body when it is made, so both are set while
      // it is disabled, and enabling it then makes it with the final values.
      joint.setEnabled(false);
      joint.setDesc(d);
      joint.setConnectedBody(up->node->getComponent<RigidBody>());
      joint.setEnabled(true);
    }
  }
}

void Ragdoll::setLive(bool live) {
  // Stored first because, before the first enable, there are no bodies to switch; build() then
  // creates them in the state kept here.
  live_ = live;
  for (RigidBody* b : bodies()) {
    b->setKinematic(!live);
    for (Collider* c : b->node().getComponents<Collider>()) c->setTrigger(!live);
  }
}

// Acts on the bodies that exist now and stores nothing, so a call before build() has no effect on
// bodies made later.
void Ragdoll::setVelocity(const Vec3& velocity) {
  for (RigidBody* b : bodies()) b->setVelocity(velocity);
}

void Ragdoll::setUseGravity(bool gravity) {
  for (RigidBody* b : bodies()) b->setUseGravity(gravity);
}

std::vector<RigidBody*> Ragdoll::bodies() const {
  std::vector<RigidBody*> out;
  // Follows the order of bones_, leaving out references that no longer resolve and bodies whose
  // node is inactive. The setters above go through this list, so they skip those bodies as well.
  for (const auto& ref : bodies_)
    if (RigidBody* b = ref.get(); b && b->node().activeInHierarchy()) out.push_back(b);
  return out;
}

}  // namespace platform
