// Slip Away. The first officer's hint: on the level that teaches hiding, as the first officer
// comes into view a short line ("HIDE IN A CROWD!") pops up over the crowd nearest him, with an
// arrow down at it, and fades after a few seconds. It shows once per attempt: a new attempt
// (the game manager's start) arms it again.
//
// It lives on a HUD element (a canvas child): its own node follows the crowd on screen, the
// label and the arrow are its children, its CanvasGroup fades it in and out.
#pragma once

#include "kit/core/game_manager_base.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/ui/ui.h"

namespace game {

class PoliceNPC;
class CrowdTrigger;

class OfficerHint : public platform::Component {
 public:
  int level = 1;              // the level it teaches on; others never show it
  float viewDistance = 55;    // [Units: wu] an officer on screen and this near the runner is in view
  float showFor = 3.5f;       // [Units: s] on screen, fades included
  float fade = 0.25f;         // [Units: s] in and out
  float aboveCrowd = 3.2f;    // [Units: wu] the arrow's tip points this far above the crowd's feet
  float screenMargin = 0.08f; // [Range: 0-0.5] of the screen kept clear at its edges
  float hudClear = 0.2f;      // [Range: 0-0.5] of the screen's height at the top left to the HUD
  platform::Ref<platform::CanvasGroup> group;  // fades the whole hint

  static void describe(platform::Fields<OfficerHint>& f) {
    f.add("level", &OfficerHint::level)
        .add("viewDistance", &OfficerHint::viewDistance)
        .add("showFor", &OfficerHint::showFor)
        .add("fade", &OfficerHint::fade)
        .add("aboveCrowd", &OfficerHint::aboveCrowd)
        .add("screenMargin", &OfficerHint::screenMargin)
        .add("hudClear", &OfficerHint::hudClear)
        .add("group", &OfficerHint::group);
  }

  // On screen now (fading in or out counts).
  bool Showing() const { return showing_; }
  // How many times it has come up in this attempt (0 or 1).
  int TimesShown() const { return timesShown_; }
  // The crowd it points at while showing.
  const CrowdTrigger* PointedCrowd() const { return crowd_.get(); }

 protected:
  void onStart() override;
  void onDestroy() override;
  void onUpdate() override;

 private:
  void GameManager_OnGameStart();
  // The officer on screen and within viewDistance of the runner, if any.
  const PoliceNPC* officerInView() const;
  // The crowd nearest the officer along the track that is not behind the runner.
  CrowdTrigger* crowdFor(const PoliceNPC& officer) const;
  void follow();
  void setAlpha(float alpha);

  bool armed_ = false;
  bool showing_ = false;
  int timesShown_ = 0;
  float shownFor_ = 0;  // [Units: s]
  platform::Ref<CrowdTrigger> crowd_;
  platform::Ref<kit::GameManagerBase> gameManager_;
};

}  // namespace game
