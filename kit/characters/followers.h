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
class PhaseFollower : public platform::Component {
 public:
  FollowUpdateMode updateMode = FollowUpdateMode::Frame;
  bool canUpdate = true;

  void StopUpdating() { canUpdate = false; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("updateMode", &T::updateMode).add("canUpdate", &T::canUpdate);
  }

 protected:
  // One follow step, in the chosen phase, while following is on.
  virtual void Follow() = 0;
  void onFixedUpdate() override { run(FollowUpdateMode::PhysicsStep); }
  void onUpdate() override { run(FollowUpdateMode::Frame); }
  void onLateUpdate() override { run(FollowUpdateMode::LateFrame); }

 private:
  void run(FollowUpdateMode phase) {
    if (phase == updateMode && canUpdate) Follow();
  }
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
