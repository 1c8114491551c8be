// Slip Away. The tap-fast sequence: a gauge that every tap fills by a fixed amount and that
// drains all the time, faster the fuller it is, while its own virtual camera frames the scene
// and a pulsing hand asks for taps. TapFastSequence holds the fill; TapFastSequenceUI shows the
// hand and the gauge. Nothing in the game starts it: a scene (the showcase) does.
#pragma once

#include "kit/core/sequence.h"
#include "platform/fx/camera.h"
#include "platform/ui/ui.h"

namespace kit {

class TapFastSequenceUI;

class TapFastSequence : public Sequence {
 public:
  static TapFastSequence* Instance() { return instance_; }

  platform::Ref<platform::VirtualCamera> vCamTapFast;  // live while the sequence runs
  float tapBonusPercent = 0.1f;          // [Limit: 0..1] fill added per tap
  float decceleration = 0.1f;            // [Units: 1/s] constant drain
  float deccelerationMajoration = 0.3f;  // [Units: 1/s] extra drain at a full gauge, times the fill
  platform::Ref<TapFastSequenceUI> tapSequenceUI;  // taken when the sequence starts

  float CurrentTapPercent() const { return currentTapPercent_; }  // 0..1

  void StartSequence() override;
  void StopSequence() override;

  // One frame of the gauge: `tapped` adds the bonus, then the drain over `deltaTime`; the
  // result is clamped to 0..1 (a tap beyond a full gauge is lost in the same frame).
  static float Step(float percent, bool tapped, float deltaTime, float bonus, float drain,
                    float drainAtFull);

  static void describe(platform::Fields<TapFastSequence>& f) {
    Sequence::describe(f);
    f.add("vCamTapFast", &TapFastSequence::vCamTapFast);
    f.add("tapBonusPercent", &TapFastSequence::tapBonusPercent);
    f.add("decceleration", &TapFastSequence::decceleration);
    f.add("deccelerationMajoration", &TapFastSequence::deccelerationMajoration);
    f.method("StartSequence", &TapFastSequence::StartSequence);
    f.method("StopSequence", &TapFastSequence::StopSequence);
  }

 protected:
  void onCreate() override;
  void onDestroy() override;
  void onUpdate() override;

 private:
  static inline TapFastSequence* instance_ = nullptr;
  float currentTapPercent_ = 0;
};

class TapFastSequenceUI : public Sequence {
 public:
  static TapFastSequenceUI* Instance() { return instance_; }

  platform::Ref<platform::SceneNode> tapFastContainer;  // holds the hand and the gauge
  platform::Ref<platform::CanvasGroup> groupHand;
  platform::Ref<platform::CanvasGroup> groupGauge;
  platform::Ref<platform::UiImage> img_hand;    // pulsed
  platform::Ref<platform::UiImage> img_filled;  // the gauge's fill (fill amount 0..1)

  // Shows the hand and the gauge (grow and fade in) and pulses the hand without end.
  void OnHUDStartDisplay();
  // Fades both out; the container goes once the hand has faded.
  void StopSequence() override;
  void UpdateUI(float percent);

  static void describe(platform::Fields<TapFastSequenceUI>& f) {
    Sequence::describe(f);
    f.add("tapFastContainer", &TapFastSequenceUI::tapFastContainer);
    f.add("groupHand", &TapFastSequenceUI::groupHand);
    f.add("groupGauge", &TapFastSequenceUI::groupGauge);
    f.add("img_hand", &TapFastSequenceUI::img_hand);
    f.add("img_filled", &TapFastSequenceUI::img_filled);
    f.method("OnHUDStartDisplay", &TapFastSequenceUI::OnHUDStartDisplay);
  }

 protected:
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

 private:
  static inline TapFastSequenceUI* instance_ = nullptr;
};

}  // namespace kit
