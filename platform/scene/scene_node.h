// Slip Away. Scene nodes: the transform hierarchy, the active flag, tag and layer, and the
// components attached. Nodes belong to a Scene, which owns them; the engine runs their lifecycle.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/component.h"

namespace platform {

class Scene;

// Something that owes nodes a pose it has not written yet: an animator the nodes under it (its
// bones, nothing has looked at them since its update), a follower its own node and what is under
// it (nothing has read them since its late step). Reading or writing the transform of a node it
// owes, or of anything under that node, has it written first, so nobody ever sees the
// difference; the writer clears what it marked as it writes.
class OwedPose {
 public:
  virtual void writeOwedPose() = 0;

 protected:
  virtual ~OwedPose() = default;
};

class SceneNode {
 public:
  ~SceneNode();
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  Scene* scene() const { return scene_; }
  const LifeToken& lifeToken() const { return life_; }
  bool isBeingDestroyed() const { return pendingDestroy_; }

  // Hierarchy.
  SceneNode* parent() const { return parent_; }
  std::size_t childCount() const { return children_.size(); }
  SceneNode* child(std::size_t index) const { return children_[index].get(); }
  // A new child (created active, with no components yet). Its lifecycle runs as its
  // components are added.
  SceneNode& createChild(std::string name);
  // Moves this node under `parent` (null: to the top of its scene). Keeps the world pose when
  // `keepWorldPose` is set. Moving a node under one of its own descendants is refused.
  bool setParent(SceneNode* parent, bool keepWorldPose = true);
  // A descendant by a path of names separated by '/' ("Body/Model"); empty path is this node.
  SceneNode* find(std::string_view path) const;
  // Names from the scene root down to this node, separated by '/'.
  std::string path() const;
  int siblingIndex() const;

  // Active flag.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  int layer() const { return layer_; }
  // Layer in 0..31; physics picks the change up on its next step.
  void setLayer(int layer);
  // Set by modules that mirror the layer elsewhere (physics): counts layer changes.
  unsigned layerVersion() const { return layerVersion_; }
  // Counts the layer changes of every node in the process: while it stands still, a module
  // that mirrors layers need not look at each node's.
  static unsigned layerChangesEverywhere();
  // Counts the nodes destroyed in the process: while it stands still, pointers to nodes that
  // were alive when it was read still are.
  static unsigned nodesDestroyedEverywhere();
  // Counts the nodes moved to another parent (or to the top of a scene) in the process.
  static unsigned hierarchyChangesEverywhere();

  // Transform, local to the parent.
  const Vec3& localPosition() const {
    settle();
    return localPosition_;
  }
  const Quat& localRotation() const {
    settle();
    return localRotation_;
  }
  const Vec3& localScale() const {
    settle();
    return localScale_;
  }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& q);
  void setLocalScale(const Vec3& s);
  Vec3 localEulerAngles() const { return toEuler(localRotation()); }
  void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(fromEuler(degrees)); }

  // Transform in the world.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void setPosition(const Vec3& p);
  void setRotation(const Quat& q);
  void setPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 eulerAngles() const { return toEuler(rotation()); }
  void setEulerAngles(const Vec3& degrees) { setRotation(fromEuler(degrees)); }
  const Mat4& localToWorld() const;
  Mat4 worldToLocal() const;
  Vec3 forward() const;
  Vec3 right() const;
  Vec3 up() const;
  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;
  Vec3 transformDirection(const Vec3& local) const;  // rotation only
  Vec3 inverseTransformDirection(const Vec3& world) const;
  void translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }
  void lookAt(const Vec3& worldTarget, const Vec3& up = axis::up);
  // Increases whenever this node's world pose may have changed (its own or an ancestor's).
  unsigned poseVersion() const;

  // Marks every node under this one (not this one) as owed a pose by `by`: until cleared,
  // touching the transform of any of them calls `by` first. False, with nothing marked, when
  // one of them is owed a pose by another already (then `by` must write its pose at once).
  bool markOwedBelow(OwedPose& by);
  // Clears the marks `by` made under this node.
  void clearOwedBelow(const OwedPose& by);
  // As markOwedBelow and clearOwedBelow, this node included (one that owes the node its own
  // pose: a follower).
  bool markOwed(OwedPose& by);
  void clearOwed(const OwedPose& by);
  OwedPose* owedPose() const { return owedPose_; }
  // For a cache fetch ahead: where the local position and scale lie, from the node's address
  // alone (nothing is read: the node may be gone).
  static const void* transformAddress(const SceneNode* n) { return &n->localPosition_; }
  static const void* scaleAddress(const SceneNode* n) { return &n->localScale_; }

  // Components. Adding runs the component's creation and enabled steps at once when the node
  // is active in the hierarchy.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    attach(std::move(owned), true);
    return ref;
  }
  // For loaders: attaches without running any step (the loader runs the lifecycle after).
  Component& attachUnstarted(std::unique_ptr<Component> component) {
    return attach(std::move(component), false);
  }
  std::size_t componentCount() const { return components_.size(); }
  Component& componentAt(std::size_t index) const { return *components_[index]; }

  template <class T> T* getComponent() const {
    for (auto& c : components_)
      if (!c->pendingDestroy_)
        if (T* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T> std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->pendingDestroy_)
        if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This node first, then its parent chain. Inactive nodes are skipped unless asked for.
  template <class T> T* getComponentInParent(bool includeInactive = false) const {
    for (const SceneNode* n = this; n; n = n->parent_)
      if (includeInactive || n->activeInHierarchy_)
        if (T* t = n->getComponent<T>()) return t;
    return nullptr;
  }
  // This node and its subtree in hierarchy order (depth first, children in order).
  template <class T> T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (auto& c : children_)
      if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }

 private:
  friend class Scene;
  friend class Engine;
  SceneNode(Scene* scene, std::string name);
  Component& attach(std::unique_ptr<Component> component, bool runLifecycle);
  void markPoseDirty();
  // A pose owed to this node is written before its transform is read or written.
  void settle() const {
    if (owedPose_) [[unlikely]] settleOwed();
  }
  void settleOwed() const;
  bool markOwedFrom(OwedPose& by, bool self);
  void updateActiveInHierarchy(std::vector<SceneNode*>& changed);
  template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (!c->pendingDestroy_)
        if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& c : children_) c->collectInChildren<T>(out, includeInactive);
  }

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  unsigned layerVersion_ = 0;
  SceneNode* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneNode>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool pendingDestroy_ = false;
  LifeToken life_;

  mutable OwedPose* owedPose_ = nullptr;  // beside the transform it guards
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  mutable Mat4 world_{1};
  mutable bool worldDirty_ = true;
  mutable unsigned poseVersion_ = 1;
};

template <class T> T* Component::getComponent() const { return node_->getComponent<T>(); }
template <class T> T* Component::getComponentInParent() const {
  return node_->getComponentInParent<T>();
}
template <class T> T* Component::getComponentInChildren() const {
  return node_->getComponentInChildren<T>();
}

}  // namespace platform
