// Slip Away. Scene nodes: hierarchy, activation and cached world transforms.
#include "platform/scene/scene_node.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace platform {

// Keeps the node tree and the state derived from it: who owns whom, which nodes are active, and
// where each stands in the world. A parent owns its children, while a node without a parent passes
// to and from its Scene through detach and adopt. Changes to the local transform go through
// markPoseDirty, and localToWorld rebuilds the cached matrix when it is next read. Changes to the
// active flag or the parent go through updateActiveInHierarchy, which lists the nodes that flipped
// so that the engine can run their steps.
SceneNode::SceneNode(Scene* scene, std::string name)
    : scene_(scene), name_(std::move(name)), life_(makeLifeToken()) {}

namespace {
unsigned layerChanges = 0, nodesDestroyed = 0, hierarchyChanges = 0;
}  // namespace

SceneNode::~SceneNode() { ++nodesDestroyed; }
unsigned SceneNode::nodesDestroyedEverywhere() { return nodesDestroyed; }
unsigned SceneNode::hierarchyChangesEverywhere() { return hierarchyChanges; }

SceneNode& SceneNode::createChild(std::string name) {
  // The constructor is private, so std::make_unique cannot reach it.
  auto owned = std::unique_ptr<SceneNode>(new SceneNode(scene_, std::move(name)));
  owned->parent_ = this;
  // Copied directly, without the engine: a new child has no components whose steps could run.
  owned->activeInHierarchy_ = activeInHierarchy_;
  children_.push_back(std::move(owned));
  return *children_.back();
}

bool SceneNode::setParent(SceneNode* parent, bool keepWorldPose) {
  if (parent == parent_) return true;
  settle();  // a node leaving the subtree that owes it a pose takes that pose along
  for (SceneNode* p = parent; p; p = p->parent_) {
    if (p == this) {
      Log::error("SceneNode::setParent: '" + path() + "' cannot move under its own descendant");
      return false;
    }
  }
  Vec3 worldPos = position();
  Quat worldRot = rotation();
  Vec3 worldScale = lossyScale();

  std::unique_ptr<SceneNode> self;
  if (parent_) {
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    self = std::move(*it);
    siblings.erase(it);
  } else {
    self = scene_->detach(*this);
  }
  ++hierarchyChanges;
  if (parent) {
    parent_ = parent;
    if (parent->scene_ != scene_) {
      std::vector<SceneNode*> stack{this};
      while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        n->scene_ = parent->scene_;
        for (auto& c : n->children_) stack.push_back(c.get());
      }
    }
    parent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    scene_->adopt(std::move(self));
  }
  if (keepWorldPose) {
    setPositionAndRotation(worldPos, worldRot);
    Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3(1);
    setLocalScale(worldScale / glm::max(glm::abs(parentScale), Vec3(1e-6f)) * glm::sign(parentScale));
  } else {
    markPoseDirty();
  }
  std::vector<SceneNode*> changed;
  updateActiveInHierarchy(changed);
  if (!changed.empty()) {
    if (activeInHierarchy_) Engine::current().activateTree(changed);
    else Engine::current().deactivateTree(changed);
  }
  return true;
}

// Takes the first child with a matching name at each level and never goes back to try a later one
// of the same name. "Body/Model" looks for "Body", then for "Model" under it.
SceneNode* SceneNode::find(std::string_view path) const {
  const SceneNode* node = this;
  while (!path.empty()) {
    std::string_view part = path.substr(0, path.find('/'));
    path = part.size() < path.size() ? path.substr(part.size() + 1) : std::string_view();
    const SceneNode* next = nullptr;
    for (auto& c : node->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    node = next;
  }
  return const_cast<SceneNode*>(node);
}

std::string SceneNode::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

int SceneNode::siblingIndex() const {
  if (!parent_) return 0;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return 0;
}

void SceneNode::updateActiveInHierarchy(std::vector<SceneNode*>& changed) {
  bool now = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  // If this node's state stands, so does that of its descendants, and the walk stops here.
  // Otherwise parents are listed before their children.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  changed.push_back(this);
  for (auto& c : children_) c->updateActiveInHierarchy(changed);
}

void SceneNode::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  std::vector<SceneNode*> changed;
  updateActiveInHierarchy(changed);
  // Empty when an ancestor is inactive: only the node's own flag changes, and it takes effect once
  // the ancestors are active.
  if (changed.empty()) return;
  if (active) Engine::current().activateTree(changed);
  else Engine::current().deactivateTree(changed);
}

void SceneNode::setLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::error("SceneNode::setLayer: layer " + std::to_string(layer) + " is not in 0..31");
    return;
  }
  if (layer_ == layer) return;
  layer_ = layer;
  ++layerVersion_;
  ++layerChanges;
}

unsigned SceneNode::layerChangesEverywhere() { return layerChanges; }

void SceneNode::markPoseDirty() {
  // localToWorld cleans the ancestors before the node, so below a dirty node there is never a
  // clean one.
  if (worldDirty_) {
    ++poseVersion_;
    return;  // descendants are already dirty
  }
  worldDirty_ = true;
  ++poseVersion_;
  for (auto& c : children_) c->markPoseDirty();
}

unsigned SceneNode::poseVersion() const {
  // A clean node's version is current; a dirty one was bumped when it became dirty.
  settle();
  return poseVersion_;
}

void SceneNode::settleOwed() const {
  // Cleared here as well as by the writer: a node moved out from under it keeps no mark.
  OwedPose* by = owedPose_;
  owedPose_ = nullptr;
  by->writeOwedPose();
}

bool SceneNode::markOwedBelow(OwedPose& by) { return markOwedFrom(by, false); }
bool SceneNode::markOwed(OwedPose& by) { return markOwedFrom(by, true); }

bool SceneNode::markOwedFrom(OwedPose& by, bool self) {
  // Depth first; on meeting another's mark, what was marked so far is cleared again.
  std::vector<SceneNode*> stack;
  if (self) stack.push_back(this);
  else for (auto& c : children_) stack.push_back(c.get());
  while (!stack.empty()) {
    SceneNode* n = stack.back();
    stack.pop_back();
    if (n->owedPose_ && n->owedPose_ != &by) {
      self ? clearOwed(by) : clearOwedBelow(by);
      return false;
    }
    n->owedPose_ = &by;
    for (auto& c : n->children_) stack.push_back(c.get());
  }
  return true;
}

void SceneNode::clearOwedBelow(const OwedPose& by) {
  for (auto& c : children_) c->clearOwed(by);
}

void SceneNode::clearOwed(const OwedPose& by) {
  if (owedPose_ == &by) owedPose_ = nullptr;
  clearOwedBelow(by);
}

// A pose set to what it is already changes nothing: its node and the nodes under it keep their
// world poses and versions (followers and agents standing still set theirs every frame).
void SceneNode::setLocalPosition(const Vec3& p) {
  settle();
  if (p == localPosition_) return;
  localPosition_ = p;
  markPoseDirty();
}
void SceneNode::setLocalRotation(const Quat& q) {
  settle();
  const Quat n = glm::normalize(q);
  if (n == localRotation_) return;
  localRotation_ = n;
  markPoseDirty();
}
void SceneNode::setLocalScale(const Vec3& s) {
  settle();
  if (s == localScale_) return;
  localScale_ = s;
  markPoseDirty();
}

const Mat4& SceneNode::localToWorld() const {
  settle();
  if (worldDirty_) {
    // The parent first: one owed a pose settles as it is asked for its own, and may write this.
    const Mat4* parentWorld = parent_ ? &parent_->localToWorld() : nullptr;
    Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1), localScale_);
    world_ = parentWorld ? *parentWorld * local : local;
    worldDirty_ = false;
  }
  return world_;
}

Mat4 SceneNode::worldToLocal() const { return glm::inverse(localToWorld()); }

Vec3 SceneNode::position() const {
  // At the top its matrix's last column is its local position (a zero made +0, as the matrix
  // product makes it), to the bit: no need to work out the rest.
  if (!parent_) return localPosition() + Vec3(0);
  return Vec3(localToWorld()[3]);
}

// (Poses owed anywhere up the chain are written before any of it is read: one may write a node
// below it.)
Quat SceneNode::rotation() const {
  for (const SceneNode* p = this; p; p = p->parent_) p->settle();
  Quat q = localRotation_;
  for (const SceneNode* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

Vec3 SceneNode::lossyScale() const {
  for (const SceneNode* p = this; p; p = p->parent_) p->settle();
  Vec3 s = localScale_;
  for (const SceneNode* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

void SceneNode::setPosition(const Vec3& p) {
  setLocalPosition(parent_ ? Vec3(parent_->worldToLocal() * Vec4(p, 1)) : p);
}

void SceneNode::setRotation(const Quat& q) {
  // Undoes the parent's rotation, because rotation() puts it to the left of the local one.
  setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void SceneNode::setPositionAndRotation(const Vec3& p, const Quat& q) {
  setPosition(p);
  setRotation(q);
}

Vec3 SceneNode::forward() const { return rotation() * axis::forward; }
Vec3 SceneNode::right() const { return rotation() * axis::right; }
Vec3 SceneNode::up() const { return rotation() * axis::up; }

Vec3 SceneNode::transformPoint(const Vec3& local) const {
  return Vec3(localToWorld() * Vec4(local, 1));
}
Vec3 SceneNode::inverseTransformPoint(const Vec3& world) const {
  return Vec3(worldToLocal() * Vec4(world, 1));
}
Vec3 SceneNode::transformDirection(const Vec3& local) const { return rotation() * local; }
Vec3 SceneNode::inverseTransformDirection(const Vec3& world) const {
  return glm::inverse(rotation()) * world;
}

void SceneNode::lookAt(const Vec3& target, const Vec3& upDir) {
  setRotation(lookRotation(target - position(), upDir));
}

Component& SceneNode::attach(std::unique_ptr<Component> component, bool runLifecycle) {
  Component& c = *component;
  // Set before registration and activation, so the component can reach its node from its first
  // step.
  c.node_ = this;
  components_.push_back(std::move(component));
  Engine& engine = Engine::current();
  engine.registerComponent(c);
  if (runLifecycle && activeInHierarchy_ && !pendingDestroy_) {
    engine.activateTree({this});
  }
  return c;
}

}  // namespace platform
