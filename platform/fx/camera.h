// Slip Away. Virtual cameras and the brain that shows one of them: each VirtualCamera describes
// a view (follow a node with an offset, look at a node, field of view, priority); the CameraBrain
// on the main camera's node takes the live one's pose, blending when the live one changes.
// Game code switches views by activating and deactivating virtual cameras' nodes; the renderer's
// camera reads the brain on its node.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/tween/tween.h"

namespace platform {

// How the follow offset is read: in world axes, in the followed node's axes, or in its axes
// turned about world up only (the default: a tumbling target does not spin the camera).
enum class OffsetSpace { World, Target, TargetYaw };

struct CameraPose {
  Vec3 position{0};
  Quat rotation = identity();
  float fieldOfView = 60;  // [Units: degrees] vertical
};

class VirtualCamera : public Component {
 public:
  Ref<SceneNode> follow;        // empty: the camera stays where its node is
  Vec3 followOffset{0, 3, -6};  // [Units: wu]
  OffsetSpace offsetSpace = OffsetSpace::TargetYaw;
  Ref<SceneNode> lookAt;    // empty: the node's own rotation
  Vec3 lookAtOffset{0};     // [Units: wu] world axes, added to the look-at point
  float fieldOfView = 60;   // [Units: degrees] [Limit: 1..179]
  int priority = 10;        // the highest active one is live
  float followDamping = 0;  // [Units: s] time constant of the position; 0: rigid
  float lookDamping = 0;    // [Units: s] time constant of the rotation; 0: rigid

  static void describe(Fields<VirtualCamera>& f);

  // The pose of this view as of its last update.
  CameraPose pose() const;
  // Counts up each time a virtual camera becomes active; the latest wins a tie of priority.
  std::uint64_t activationOrder() const { return activation_; }

  // Engine side: moves the node to the view's pose.
  void updatePose(float dt);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  std::uint64_t activation_ = 0;
  bool snapped_ = false;  // the first update after activation takes the pose without damping
};

class CameraBrain : public Component {
 public:
  float blendTime = 0.8f;  // [Units: s] [Limit: >= 0] 0 cuts
  Ease blendEase = Ease::InOutSine;
  bool ignoreTimeScale = false;  // true: blends in real time

  static void describe(Fields<CameraBrain>& f);

  // The view shown now; null before any virtual camera was active.
  VirtualCamera* liveCamera() const { return live_.get(); }
  bool isBlending() const { return blending_; }
  float blendProgress() const {  // 0..1
    return blending_ ? static_cast<float>(blendElapsed_ / blendTime) : 1.0f;
  }
  const CameraPose& pose() const { return pose_; }
  float fieldOfView() const { return pose_.fieldOfView; }

  // Engine side: shows `best` (the system's choice) and writes this node's pose.
  void update(VirtualCamera* best, float scaledDt, float realDt);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  Ref<VirtualCamera> live_;
  Ref<VirtualCamera> from_;  // the camera blended from while it stays active
  CameraPose fromPose_;      // its last pose, or the pose at the switch
  bool blending_ = false;
  bool hasPose_ = false;
  double blendElapsed_ = 0;  // [Units: s] summed in double: sixty 1/60 s frames make 1 s
  CameraPose pose_;
};

// Keeps the virtual cameras and brains and updates them after the late steps (followed nodes
// have moved by then), cameras first.
class CameraSystem final : public EngineSystem {
 public:
  explicit CameraSystem(Engine&) {}
  void afterLateSteps() override;

  void add(VirtualCamera& camera);
  void remove(VirtualCamera& camera);
  void add(CameraBrain& brain);
  void remove(CameraBrain& brain);
  std::uint64_t nextActivation() { return ++activations_; }
  const std::vector<VirtualCamera*>& cameras() const { return cameras_; }
  // The active camera that a brain would show: highest priority, latest activation on a tie.
  VirtualCamera* best() const;

 private:
  std::vector<VirtualCamera*> cameras_;  // active and enabled
  std::vector<CameraBrain*> brains_;
  std::uint64_t activations_ = 0;
};

}  // namespace platform
