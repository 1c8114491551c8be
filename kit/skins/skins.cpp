// Slip Away. Skins.
#include "kit/skins/skins.h"

#include <cmath>

#include "kit/core/save_manager.h"
#include "platform/core/log.h"
#include "platform/scene/scene_node.h"

namespace kit {

namespace {

// Whether an item's list can serve skin `index`; a list too short for it is named in a warning.
bool covers(std::size_t size, int index, const platform::Component& item, const char* kind) {
  if (index >= 0 && static_cast<std::size_t>(index) < size) return true;
  // A short list only costs this item its change: the caller skips it and goes on with the others.
  platform::Log::warning(std::string(kind) + " on '" + item.node().path() + "' has " +
                         std::to_string(size) + " entries, none for skin " + std::to_string(index));
  return false;
}

}  // namespace

// Levels are grouped by floor division and the groups repeat through the skins. With 3 levels per
// skin and 4 skins, level 7 is in group 2 and wears skin 2, while level 12 is in group 4 and wraps
// to skin 0. Level -1 falls in group -1, whose remainder -1 is lifted to skin 3.
int SkinManager::SkinOfLevel(int level, int levelsPerSkin, int count) {
  if (count < 1) return 0;
  const int per = std::max(1, levelsPerSkin);
  const long long q = static_cast<long long>(std::floor(static_cast<double>(level) / per));
  const long long m = q % count;
  return static_cast<int>(m < 0 ? m + count : m);
}

void SkinManager::onStart() {
  // Without replace-material items nothing is applied at all, even if the other lists are filled,
  // because the number of skins comes from here.
  if (skinItemsReplaceMaterialParam.empty()) return;
  const SkinItemReplaceMaterial* first = skinItemsReplaceMaterialParam.front().get();
  // The first item's material count sets the number of skins for every kind of item; lists shorter
  // than that are caught one by one in covers.
  differentColorsCount_ = first ? static_cast<int>(first->mats.size()) : 0;
  currentLevel_ = SaveManager::currentSave.level;
  if (!changeSkin) return;
  if (differentColorsCount_ < 1) {
    platform::Log::warning("SkinManager on '" + node().path() +
                           "': the first replace-material item lists no materials, so there is no skin to choose");
    return;
  }
  if (changeSkinEveryLevel < 1)
    platform::Log::warning("SkinManager on '" + node().path() + "': changeSkinEveryLevel " +
                           std::to_string(changeSkinEveryLevel) + " counts as 1");
  // With one level per skin and four materials, level 1 stores index 1 and applies it, then has
  // skin 0's values written over it; SkinModules still reads 1.
  SetSkins();
  // The first level always wears the first skin's values (the index chosen above stays).
  if (currentLevel_ == 1) SetSkins(0);
}

void SkinManager::SetSkins() {
  // Only this overload stores the index; SetSkins(int) applies values and leaves it alone.
  currentSkinIndex_ = SkinOfLevel(currentLevel_, changeSkinEveryLevel, differentColorsCount_);
  SetSkins(currentSkinIndex_);
}

void SkinManager::SetSkins(int i) {
  // While the count is still 0 this range test is skipped, and covers alone guards each list.
  if (differentColorsCount_ > 0 && (i < 0 || i >= differentColorsCount_)) {
    platform::Log::warning("SkinManager: there is no skin " + std::to_string(i) + " of " +
                           std::to_string(differentColorsCount_));
    return;
  }
  // The material is tested before the list, so an item without one is passed over with no warning.
  for (const auto& ref : skinItems)
    if (const SkinItemColor* item = ref.get(); item && item->mat && covers(item->skins.size(), i, *item, "SkinItemColor"))
      item->mat->setMainColor(item->skins[i]);
  // The item's param is held without its leading underscore: "Tint" sets "_Tint".
  for (const auto& ref : skinItemsCustomParam)
    if (const SkinItemCustomParam* item = ref.get();
        item && item->mat && covers(item->skins.size(), i, *item, "SkinItemCustomParam"))
      item->mat->setColor("_" + item->param, item->skins[i]);
  for (const auto& ref : skinItemsCustomHDRParam)
    if (const SkinItemCustomHDRParam* item = ref.get();
        item && item->mat && covers(item->skins.size(), i, *item, "SkinItemCustomHDRParam"))
      item->mat->setColor("_" + item->param, item->skins[i]);
  for (const auto& ref : skinItemsLightColor) {
    const SkinItemLightColor* item = ref.get();
    platform::Sun* sun = item ? item->lightItem.get() : nullptr;
    if (!sun) continue;
    // Colour and shadow strength are checked separately, so a short list for one does not block
    // the other.
    if (covers(item->skins.size(), i, *item, "SkinItemLightColor")) sun->color = item->skins[i];
    if (covers(item->shadowStrengths.size(), i, *item, "SkinItemLightColor shadowStrengths"))
      sun->shadowStrength = item->shadowStrengths[i];
  }
  // Properties are copied into the material already in use instead of swapping it, so its holders
  // need no change. An empty entry leaves it as it was.
  for (const auto& ref : skinItemsReplaceMaterialParam)
    if (const SkinItemReplaceMaterial* item = ref.get();
        item && item->currentMaterial && covers(item->mats.size(), i, *item, "SkinItemReplaceMaterial") &&
        item->mats[i])
      item->currentMaterial->copyPropertiesFrom(*item->mats[i]);
  for (const auto& ref : skinItemsReplaceTextureParam)
    if (const SkinItemReplaceTexture* item = ref.get();
        item && item->mat && covers(item->texs.size(), i, *item, "SkinItemReplaceTexture"))
      item->mat->setTexture("_MainTex", item->texs[i]);
}

// Every group is hidden at creation so that onStart has only one to turn on.
void SkinModules::onCreate() {
  for (const auto& p : parents)
    if (platform::SceneNode* n = p.get()) n->setActive(false);
}

void SkinModules::onStart() {
  const SkinManager* manager = SkinManager::Instance();
  // The index is read once, as it stands now. The manager picks it in its own onStart, which must
  // therefore have run first; with no manager the first group is shown.
  const int index = manager ? manager->CurrentSkinIndex() : 0;
  if (index < 0 || static_cast<std::size_t>(index) >= parents.size()) {
    // No fallback group is chosen here: they all stay hidden.
    platform::Log::warning("SkinModules on '" + node().path() + "' has no group for skin " + std::to_string(index));
    return;
  }
  if (platform::SceneNode* n = parents[index].get()) n->setActive(true);
}

}  // namespace kit
