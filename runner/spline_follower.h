// Slip Away. Keeps the runner's relation to the level's track: the track's centre line beside
// the character, its direction (in 3D and on the ground plane), and a marker on the ground under
// the character turned along the track. Answers the running ability's question: the velocity
// that runs along the track at a given speed and steering without leaving the track's strip.
#pragma once

#include "kit/characters/character_base.h"
#include "platform/math/math.h"

namespace platform {
class SplineComponent;
}

namespace runner {

class CharacterSplineFollower : public kit::CharacterAbility<kit::Character> {
 public:
  platform::Ref<platform::SceneNode> splineProjectedTarget;  // the marker on the ground
  platform::LayerSet groundMask;
  float directionAnticipation = 0.0115f;  // [Units: s] look-ahead along the track at the speed
  float _splineWidthMovingSpace = 7.5f;   // [Units: wu] full width of the steering strip

  platform::Vec3 SplineForward{0, 0, 1};
  platform::Vec3 SplineFlatForward{0, 0, 1};  // unit, on the ground plane
  platform::Vec3 SplineCenter{0};
  bool IsOnSpline = true;  // whether the last ground ray hit
  double SplinePercent = 0;  // where along the track the last projection fell (0..1)
  bool HasProjected = false;  // a projection has been made

  platform::SceneNode* SplineProjectedTarget() const { return splineProjectedTarget.get(); }
  float SplineWidthMovingSpace() const { return _splineWidthMovingSpace; }
  platform::SplineComponent* LevelSpline() const { return levelSpline.get(); }

  // Horizontal, of length `characterSpeed`; `rightSpeed` is the sideways ratio of this step,
  // limited so that the character eases onto the strip's edge and drifts back from beyond it.
  platform::Vec3 GetSplineClampedVelocity(float characterSpeed, float rightSpeed) const;
  // The sideways ratio that GetSplineClampedVelocity uses for `rightSpeed` where the character
  // stands now.
  float ClampSideRatio(float rightSpeed) const;

  void UpdateAbility() override;

  template <class T>
  static void describe(platform::Fields<T>& f) {
    CharacterAbility::describe(f);
    f.add("splineProjectedTarget", &T::splineProjectedTarget)
        .add("groundMask", &T::groundMask)
        .add("directionAnticipation", &T::directionAnticipation)
        .add("_splineWidthMovingSpace", &T::_splineWidthMovingSpace);
  }

 protected:
  void onStart() override;

 private:
  platform::Ref<platform::SplineComponent> levelSpline;
};

}  // namespace runner
