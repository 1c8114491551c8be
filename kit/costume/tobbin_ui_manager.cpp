// Slip Away. The costume-changer panel.
#include "kit/costume/tobbin_ui_manager.h"

#include <algorithm>

#include "platform/scene/scene_node.h"

namespace kit {

namespace {

// Steps three bounded choices (dress, shirt, pants) from arrow clicks and repaints the model from
// them. Each arrow handler clamps its choice and calls UpdateDressState, which derives the labels,
// rows and garments from the three fields, so no handler has to undo the previous garment. The
// hat, watch and shoes bypass that path: their handlers copy a toggle's state to one node. onStart
// paints before it subscribes, and onDestroy drops the subscriptions, whose handlers capture this.
void show(const platform::Ref<platform::SceneNode>& node, bool on) {
  if (platform::SceneNode* n = node.get()) n->setActive(on);
}

void say(const platform::Ref<platform::UiText>& text, std::string_view value) {
  if (platform::UiText* t = text.get()) t->setText(std::string(value));
}

// The scene's word for the value at `index`; an empty or missing entry gives `fallback`.
std::string_view named(const std::vector<std::string>& names, int index, std::string_view fallback) {
  // The result views the list's own string, so it holds only while that list is unchanged; say
  // copies it at once. With two entries in dressNames, DressB (index 2) gets the fallback
  // "DressB".
  if (index >= 0 && index < static_cast<int>(names.size()) && !names[index].empty()) return names[index];
  return fallback;
}

}  // namespace

std::string_view TobbinUIManager::NameOf(DressType v) {
  switch (v) {
    case DressType::DressA: return "DressA";
    case DressType::DressB: return "DressB";
    case DressType::Custom: return "Custom";
    default: return "None";
  }
}

std::string_view TobbinUIManager::NameOf(ShirtType v) {
  switch (v) {
    case ShirtType::ShirtA: return "ShirtA";
    case ShirtType::ShirtB: return "ShirtB";
    case ShirtType::ShirtC: return "ShirtC";
    default: return "None";
  }
}

std::string_view TobbinUIManager::NameOf(PantType v) {
  switch (v) {
    case PantType::PantA: return "PantA";
    case PantType::PantB: return "PantB";
    case PantType::PantC: return "PantC";
    case PantType::PantD: return "PantD";
    default: return "None";
  }
}

std::string_view TobbinUIManager::LabelOf(DressType v) const {
  return named(dressNames, static_cast<int>(v), NameOf(v));
}
std::string_view TobbinUIManager::LabelOf(ShirtType v) const {
  return named(shirtNames, static_cast<int>(v), NameOf(v));
}
std::string_view TobbinUIManager::LabelOf(PantType v) const {
  return named(pantNames, static_cast<int>(v), NameOf(v));
}

void TobbinUIManager::describe(platform::Fields<TobbinUIManager>& f) {
  using T = TobbinUIManager;
  f.add("TobbinHatGO", &T::TobbinHatGO).add("TobbinShoesGO", &T::TobbinShoesGO).add("TobbinWatchGO", &T::TobbinWatchGO);
  f.add("TobbinDressA", &T::TobbinDressA).add("TobbinDressB", &T::TobbinDressB);
  f.add("TobbinPantA", &T::TobbinPantA).add("TobbinPantB", &T::TobbinPantB);
  f.add("TobbinPantC", &T::TobbinPantC).add("TobbinPantD", &T::TobbinPantD);
  f.add("TobbinShirtA", &T::TobbinShirtA).add("TobbinShirtB", &T::TobbinShirtB).add("TobbinShirtC", &T::TobbinShirtC);
  f.add("ShirtPanelGO", &T::ShirtPanelGO).add("PantPanelGO", &T::PantPanelGO);
  f.add("DressText", &T::DressText).add("ShirtText", &T::ShirtText).add("PantText", &T::PantText);
  f.add("DressLeftBtn", &T::DressLeftBtn).add("DressRightBtn", &T::DressRightBtn);
  f.add("ShirtLeftBtn", &T::ShirtLeftBtn).add("ShirtRightBtn", &T::ShirtRightBtn);
  f.add("PantLeftBtn", &T::PantLeftBtn).add("PantRightBtn", &T::PantRightBtn);
  f.add("HatToggle", &T::HatToggle).add("WatchToggle", &T::WatchToggle).add("ShoesToggle", &T::ShoesToggle);
  f.add("dressNames", &T::dressNames).add("shirtNames", &T::shirtNames).add("pantNames", &T::pantNames);
}

void TobbinUIManager::onStart() {
  // The pointer is always visible and free here: the game never hides or locks it.
  UpdateDressState();
  // The first paint covers dresses, shirts and pants only; the hat, watch and shoes keep the state
  // the scene gave them until their toggle reports a change.
  Subscribe(true);
}

void TobbinUIManager::onDestroy() { Subscribe(false); }

void TobbinUIManager::Subscribe(bool on) {
  // A second subscribe would overwrite the tokens and leave the first handlers impossible to
  // remove; an onDestroy without an earlier onStart has nothing to undo.
  if (on == subscribed_) return;
  subscribed_ = on;
  // A row's position here is also its index in arrowTokens_, so the subscribing and unsubscribing
  // passes rely on the same order.
  const std::pair<platform::Ref<platform::UiButton>*, std::function<void()>> arrows[6] = {
      {&DressLeftBtn, [this] { ApplyDressTypeChange(-1); }}, {&DressRightBtn, [this] { ApplyDressTypeChange(+1); }},
      {&ShirtLeftBtn, [this] { ApplyShirtTypeChange(-1); }}, {&ShirtRightBtn, [this] { ApplyShirtTypeChange(+1); }},
      {&PantLeftBtn, [this] { ApplyPantTypeChange(-1); }},   {&PantRightBtn, [this] { ApplyPantTypeChange(+1); }}};
  for (int i = 0; i < 6; ++i) {
    platform::UiButton* b = arrows[i].first->get();
    if (!b) continue;
    if (on) arrowTokens_[i] = b->onClick.subscribe(arrows[i].second);
    else b->onClick.unsubscribe(arrowTokens_[i]);
  }
  // The value an event carries is not used: each handler reads its toggle.
  const std::pair<platform::Ref<platform::UiToggle>*, std::function<void(bool)>> toggles[3] = {
      {&HatToggle, [this](bool) { UpdateTobbinHatState(); }},
      {&WatchToggle, [this](bool) { UpdateTobbinWatchState(); }},
      {&ShoesToggle, [this](bool) { UpdateTobbinShoesState(); }}};
  for (int i = 0; i < 3; ++i) {
    platform::UiToggle* t = toggles[i].first->get();
    if (!t) continue;
    if (on) toggleTokens_[i] = t->onValueChanged.subscribe(toggles[i].second);
    else t->onValueChanged.unsubscribe(toggleTokens_[i]);
  }
}

void TobbinUIManager::ApplyDressTypeChange(int change) {
  // The upper bound is the last real value, Custom (3), so Count is never stored. A right click on
  // Custom gives clamp(4, 0, 3) = 3, and a left click on None gives clamp(-1, 0, 3) = 0. A dress
  // added to the enumeration needs this bound raised.
  curDressType_ = static_cast<DressType>(std::clamp(static_cast<int>(curDressType_) + change, 0, 3));
  UpdateDressState();
}

void TobbinUIManager::ApplyShirtTypeChange(int change) {
  curShirtType_ = static_cast<ShirtType>(std::clamp(static_cast<int>(curShirtType_) + change, 0, 3));
  UpdateDressState();
}

void TobbinUIManager::ApplyPantTypeChange(int change) {
  // Pants have one choice more than shirts, hence 4: a right click on PantC (3) reaches PantD (4),
  // and another stays there.
  curPantType_ = static_cast<PantType>(std::clamp(static_cast<int>(curPantType_) + change, 0, 4));
  UpdateDressState();
}

void TobbinUIManager::UpdateDressState() {
  // Stepping from Custom to DressB makes this false, which hides both rows and the separate
  // garments without touching curShirtType_ or curPantType_.
  const bool custom = curDressType_ == DressType::Custom;
  show(ShirtPanelGO, custom);
  show(PantPanelGO, custom);
  say(DressText, LabelOf(curDressType_));
  say(ShirtText, LabelOf(curShirtType_));
  say(PantText, LabelOf(curPantType_));
  // Each garment is set on or off at every call, so the old one goes as the new one comes; None
  // matches no test and leaves its group hidden.
  show(TobbinDressA, curDressType_ == DressType::DressA);
  show(TobbinDressB, curDressType_ == DressType::DressB);
  show(TobbinShirtA, custom && curShirtType_ == ShirtType::ShirtA);
  show(TobbinShirtB, custom && curShirtType_ == ShirtType::ShirtB);
  show(TobbinShirtC, custom && curShirtType_ == ShirtType::ShirtC);
  show(TobbinPantA, custom && curPantType_ == PantType::PantA);
  show(TobbinPantB, custom && curPantType_ == PantType::PantB);
  show(TobbinPantC, custom && curPantType_ == PantType::PantC);
  show(TobbinPantD, custom && curPantType_ == PantType::PantD);
}

void TobbinUIManager::UpdateTobbinHatState() {
  // Copying the toggle's state, rather than flipping the node, makes repeated events harmless.
  if (const platform::UiToggle* t = HatToggle.get()) show(TobbinHatGO, t->isOn());
}
void TobbinUIManager::UpdateTobbinWatchState() {
  if (const platform::UiToggle* t = WatchToggle.get()) show(TobbinWatchGO, t->isOn());
}
void TobbinUIManager::UpdateTobbinShoesState() {
  if (const platform::UiToggle* t = ShoesToggle.get()) show(TobbinShoesGO, t->isOn());
}

}  // namespace kit
