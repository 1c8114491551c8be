// Slip Away. Plain followers for cameras and props: copy another node's position (per axis,
// with the offset found at start) or rotation in a chosen phase, and a controller that glides
// its node between view points. The water trigger can stop the two followers for good.
#pragma once

#include <vector>

#include "platform/scene/engine.h"

namespace kit {

// The followers' own phase numbering (not the abilities').
enum class FollowUpdateMode : int { PhysicsStep = 0, Frame = 1, LateFrame = 2 };

// What both followers share: the phase they follow in and the switch that stops them for good.
//
// A late follow that depends on nothing but where its target stands waits until its node (or
// anything under it) is read. The readers that matter (drawing) come after the late steps, when
// the target stands where it stood at them, so they see what following at once would have left;
// a follower that nobody reads (a headless run's officer's cap) neither follows nor has its
// target's bones written. Two followers of one node owe it together, and follow in their order.
class PhaseFollower : public platform::Component, private platform::OwedPose {
 public:
  FollowUpdateMode updateMode = FollowUpdateMode::Frame;
  bool canUpdate = true;

  // Stops following for good, where the last follow left the node.
  void StopUpdating();

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("updateMode", &T::updateMode).add("canUpdate", &T::canUpdate);
  }

  ~PhaseFollower() override;

 protected:
  // One follow step, in the chosen phase, while following is on.
  virtual void Follow() = 0;
  // Whether the follow reads nothing but the target and the node (no time step, nothing
  // carried from one follow to the next), so that it may wait until the node is read.
  virtual bool followsWhenRead() const = 0;
  void onFixedUpdate() override { run(FollowUpdateMode::PhysicsStep); }
  void onUpdate() override { run(FollowUpdateMode::Frame); }
  void onLateUpdate() override { run(FollowUpdateMode::LateFrame); }
  void onDisable() override { settle(); }

 private:
  void run(FollowUpdateMode phase);
  bool owe();     // the follow waits for a reader; false: follow now
  void settle();  // what it owes, followed now
  void writeOwedPose() override;
  void forget();  // gone with a follow owed: nothing points here any more

  PhaseFollower* lead_ = nullptr;  // while a follow is owed: who marked the node (maybe this)
  PhaseFollower* next_ = nullptr;  // the next follower owed with the lead, in order
};

class FollowTarget : public PhaseFollower {
 public:
  platform::Ref<platform::SceneNode> target;
  bool xAxis = true, yAxis = true, zAxis = true;
  platform::Vec3 startOffset{0};

  template <class T>
  static void describe(platform::Fields<T>& f) {
    PhaseFollower::describe(f);
    f.add("target", &T::target).add("xAxis", &T::xAxis).add("yAxis", &T::yAxis).add("zAxis", &T::zAxis);
  }

 protected:
  void onStart() override;
  void Follow() override;
  bool followsWhenRead() const override { return true; }
};

class FollowTargetRotation : public PhaseFollower {
 public:
  platform::Ref<platform::SceneNode> target;  // required
  bool smoothing = false;
  float smoothSpeed = 15;  // [Units: 1/s]

  template <class T>
  static void describe(platform::Fields<T>& f) {
    PhaseFollower::describe(f);
    f.add("target", &T::target).add("smoothing", &T::smoothing).add("smoothSpeed", &T::smoothSpeed);
  }

 protected:
  void Follow() override;
  bool followsWhenRead() const override { return !smoothing; }
};

// Keeps its node facing the way the main camera faces (sprites, labels).
class FollowCameraRotation : public platform::Component {
 public:
  template <class T>
  static void describe(platform::Fields<T>&) {}

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  platform::Ref<platform::SceneNode> mainCam;
};

// Glides its node towards the current view point after every frame: an exponential approach.
class CameraController : public platform::Component {
 public:
  std::vector<platform::Ref<platform::SceneNode>> view;  // 0: the normal view, 1: the close view
  float transitionSpeed = 0;                             // [Units: 1/s] no default in content
  platform::Ref<platform::SceneNode> currentView;

  void ZoomIn();   // towards view 1 (needs two view points; otherwise it stays put)
  void ZoomOut();  // towards view 0

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("view", &T::view).add("transitionSpeed", &T::transitionSpeed);
  }

 protected:
  void onStart() override;
  void onLateUpdate() override;
};

}  // namespace kit

PLATFORM_ENUM_NAMES(kit::FollowUpdateMode, {kit::FollowUpdateMode::PhysicsStep, "PhysicsStep"},
                    {kit::FollowUpdateMode::Frame, "Frame"},
                    {kit::FollowUpdateMode::LateFrame, "LateFrame"});
