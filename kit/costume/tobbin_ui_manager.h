// Slip Away. The costume-changer panel for one model, Tobbin: arrow buttons step through
// dresses, shirts and pants (stopping at the ends), three toggles put on or take off the hat,
// the watch and the shoes. Every garment is a node of the model that the panel shows or hides.
// The Custom dress opens the shirt and pants rows; their choices stay while another dress is
// worn and come back with Custom. The panel keeps no saved state and talks to nothing else.
// The labels say what the scene calls each choice (the model's garments are the scene's, so
// are their names); a choice the scene leaves unnamed shows its enumeration name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/registry.h"
#include "platform/ui/events.h"
#include "platform/ui/ui.h"

namespace kit {

class TobbinUIManager : public platform::Component {
 public:
  enum class DressType { None = 0, DressA = 1, DressB = 2, Custom = 3, Count = 4 };
  enum class ShirtType { None = 0, ShirtA = 1, ShirtB = 2, ShirtC = 3, Count = 4 };
  enum class PantType { None = 0, PantA = 1, PantB = 2, PantC = 3, PantD = 4, Count = 5 };

  platform::Ref<platform::SceneNode> TobbinHatGO, TobbinShoesGO, TobbinWatchGO;
  platform::Ref<platform::SceneNode> TobbinDressA, TobbinDressB;
  platform::Ref<platform::SceneNode> TobbinPantA, TobbinPantB, TobbinPantC, TobbinPantD;
  platform::Ref<platform::SceneNode> TobbinShirtA, TobbinShirtB, TobbinShirtC;
  platform::Ref<platform::SceneNode> ShirtPanelGO, PantPanelGO;
  platform::Ref<platform::UiText> DressText, ShirtText, PantText;
  platform::Ref<platform::UiButton> DressLeftBtn, DressRightBtn, ShirtLeftBtn, ShirtRightBtn,
      PantLeftBtn, PantRightBtn;
  platform::Ref<platform::UiToggle> HatToggle, WatchToggle, ShoesToggle;
  // The labels' words for each value, in the enumeration's order, None first.
  std::vector<std::string> dressNames, shirtNames, pantNames;

  DressType CurDressType() const { return curDressType_; }
  ShirtType CurShirtType() const { return curShirtType_; }
  PantType CurPantType() const { return curPantType_; }

  static std::string_view NameOf(DressType v);
  static std::string_view NameOf(ShirtType v);
  static std::string_view NameOf(PantType v);
  // What the label shows for a value: its entry in the scene's list, else NameOf.
  std::string_view LabelOf(DressType v) const;
  std::string_view LabelOf(ShirtType v) const;
  std::string_view LabelOf(PantType v) const;

  static void describe(platform::Fields<TobbinUIManager>& f);

 protected:
  void onStart() override;
  void onDestroy() override;

 private:
  void ApplyDressTypeChange(int change);
  void ApplyShirtTypeChange(int change);
  void ApplyPantTypeChange(int change);
  void UpdateDressState();
  void UpdateTobbinHatState();
  void UpdateTobbinWatchState();
  void UpdateTobbinShoesState();
  void Subscribe(bool on);

  DressType curDressType_ = DressType::None;
  ShirtType curShirtType_ = ShirtType::None;
  PantType curPantType_ = PantType::None;
  bool subscribed_ = false;
  // The subscriptions' tokens, in the order of the six arrows and then the three toggles.
  platform::Signal<>::Token arrowTokens_[6] = {};
  platform::Signal<bool>::Token toggleTokens_[3] = {};
};

}  // namespace kit
