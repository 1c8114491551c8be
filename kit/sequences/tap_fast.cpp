// Slip Away. The tap-fast sequence.
#include "kit/sequences/tap_fast.h"

#include <algorithm>

#include "kit/sequences/tap_input.h"
#include "kit/ui/ui_utils.h"
#include "platform/core/time.h"
#include "platform/fx/haptics.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_tweens.h"

namespace kit {

// ---- TapFastSequence -------------------------------------------------------------------------

void TapFastSequence::onCreate() { instance_ = this; }

void TapFastSequence::onDestroy() {
  // If a newer instance has already taken the slot, destroying the older one must not clear it.
  if (instance_ == this) instance_ = nullptr;
}

void TapFastSequence::StartSequence() {
  Sequence::StartSequence();
  // Looked up afresh on each start, so the latest display created is used; with none, the gauge
  // still runs but nothing draws it.
  tapSequenceUI = TapFastSequenceUI::Instance();
  // The qualified call runs the base version directly. It does not bring up the hand and gauge;
  // that is left to OnHUDStartDisplay.
  if (TapFastSequenceUI* ui = tapSequenceUI.get()) ui->Sequence::StartSequence();
  if (platform::VirtualCamera* cam = vCamTapFast.get()) cam->node().setActive(true);
}

void TapFastSequence::StopSequence() {
  Sequence::StopSequence();
  if (TapFastSequenceUI* ui = tapSequenceUI.get()) ui->StopSequence();
  if (platform::VirtualCamera* cam = vCamTapFast.get()) cam->node().setActive(false);
}

float TapFastSequence::Step(float percent, bool tapped, float deltaTime, float bonus, float drain,
                            float drainAtFull) {
  // The bonus is per tap and not scaled by time, while both drains are. From 0.5 with the default
  // rates, a tap and a 0.1 s frame give 0.6, then 0.59 after the constant drain, then about 0.572
  // after the extra one.
  if (tapped) percent += bonus;
  float p = percent - drain * deltaTime;
  // Clamped before it scales the drain: a tap past full counts as full, and a fill pushed below
  // zero cannot turn the drain into a gain. At full the defaults drain 0.1 + 0.3 = 0.4 per second,
  // which four taps a second make up.
  p -= drainAtFull * std::clamp(p, 0.0f, 1.0f) * deltaTime;
  return std::clamp(p, 0.0f, 1.0f);
}

void TapFastSequence::onUpdate() {
  if (!IsSequenceStarted()) return;
  const bool tapped = TapBeganThisFrame();
  if (tapped) platform::Haptics::play(platform::HapticType::MediumImpact);
  currentTapPercent_ = Step(currentTapPercent_, tapped, platform::Time::deltaTime(), tapBonusPercent,
                            decceleration, deccelerationMajoration);
  if (TapFastSequenceUI* ui = tapSequenceUI.get()) ui->UpdateUI(currentTapPercent_);
}

// ---- TapFastSequenceUI -----------------------------------------------------------------------

void TapFastSequenceUI::onCreate() { instance_ = this; }

void TapFastSequenceUI::onDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void TapFastSequenceUI::onStart() { UpdateUI(0); }

void TapFastSequenceUI::UpdateUI(float percent) {
  if (platform::UiImage* fill = img_filled.get()) fill->fillAmount = std::clamp(percent, 0.0f, 1.0f);
}

void TapFastSequenceUI::OnHUDStartDisplay() {
  if (platform::SceneNode* container = tapFastContainer.get()) container->setActive(true);
  // A fade-out still running from the last stop would put the container away under the new show.
  for (platform::CanvasGroup* g : {groupHand.get(), groupGauge.get()})
    if (g) platform::Tweens::killTarget(*g);
  // The new fades start only after the old ones are killed; in the other order the kill would take
  // these too.
  if (platform::CanvasGroup* g = groupHand.get()) UIUtils::DisplayCanvasGroup(*g, 1.2f);
  if (platform::CanvasGroup* g = groupGauge.get()) UIUtils::DisplayCanvasGroup(*g, 1.2f);
  if (platform::UiImage* hand = img_hand.get()) {
    platform::Tweens::killTarget(hand->node());  // the last show's endless pulse
    UIUtils::BumpImage(*hand, 0.5f, 0.25f, -1);
  }
}

void TapFastSequenceUI::StopSequence() {
  Sequence::StopSequence();
  // The callback captures copies of these references instead of `this`, so it does not depend on
  // this component outliving the fade; each reference is checked again when it runs.
  platform::Ref<platform::SceneNode> container = tapFastContainer;
  platform::Ref<platform::UiImage> hand = img_hand;
  if (platform::CanvasGroup* g = groupHand.get()) {
    platform::UiTweens::alpha(*g, 0.0f, 0.3f).onComplete([container, hand] {
      // The pulse has no end of its own, so it is stopped here, once the hand has faded, and
      // before its container is hidden.
      if (platform::UiImage* h = hand.get()) platform::Tweens::killTarget(h->node());
      if (platform::SceneNode* c = container.get()) c->setActive(false);
    });
  } else if (platform::SceneNode* c = container.get()) {
    // With no hand group there is no fade to wait for, so the container goes at once.
    c->setActive(false);
  }
  // Lasts as long as the hand's fade, whose end hides the container for both.
  if (platform::CanvasGroup* g = groupGauge.get()) platform::UiTweens::alpha(*g, 0.0f, 0.3f);
}

}  // namespace kit
