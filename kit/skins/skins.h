// Slip Away. Skins: every few levels the shared materials, the sun and optional scene groups
// switch to the next of a fixed number of palettes, cycling. Skin items hold one value per skin
// for one material property or light; the SkinManager (in the base scene, loaded with every
// level) writes the chosen skin into them in its start step. SkinModules shows one group per skin.
//
// The number of skins is the length of the first replace-material item's list; every item
// must hold at least that many entries (one that holds fewer is left out, with a warning).
// The SkinManager's start step must run before any SkinModules' (the base scene loads before
// the level, so its components start first); otherwise the groups of skin 0 show.
#pragma once

#include <string>
#include <vector>

#include "kit/core/singleton.h"
#include "platform/render/components.h"
#include "platform/render/material.h"

namespace kit {

// The material's main colour "_Color".
class SkinItemColor : public platform::Component {
 public:
  platform::MaterialPtr mat;
  std::vector<platform::Rgba> skins;
  static void describe(platform::Fields<SkinItemColor>& f) {
    f.add("mat", &SkinItemColor::mat);
    f.add("skins", &SkinItemColor::skins);
  }
};

// The colour property "_" + param (a param of Color1 addresses "_Color1").
class SkinItemCustomParam : public platform::Component {
 public:
  platform::MaterialPtr mat;
  std::string param;
  std::vector<platform::Rgba> skins;
  static void describe(platform::Fields<SkinItemCustomParam>& f) {
    f.add("mat", &SkinItemCustomParam::mat);
    f.add("param", &SkinItemCustomParam::param);
    f.add("skins", &SkinItemCustomParam::skins);
  }
};

// The same with colours whose components may exceed 1.
class SkinItemCustomHDRParam : public platform::Component {
 public:
  platform::MaterialPtr mat;
  std::string param;
  std::vector<platform::Rgba> skins;
  static void describe(platform::Fields<SkinItemCustomHDRParam>& f) {
    f.add("mat", &SkinItemCustomHDRParam::mat);
    f.add("param", &SkinItemCustomHDRParam::param);
    f.add("skins", &SkinItemCustomHDRParam::skins);
  }
};

// The light's colour and shadow strength.
class SkinItemLightColor : public platform::Component {
 public:
  platform::Ref<platform::Sun> lightItem;
  std::vector<platform::Rgba> skins;
  std::vector<float> shadowStrengths;
  static void describe(platform::Fields<SkinItemLightColor>& f) {
    f.add("lightItem", &SkinItemLightColor::lightItem);
    f.add("skins", &SkinItemLightColor::skins);
    f.add("shadowStrengths", &SkinItemLightColor::shadowStrengths);
  }
};

// Every property of mats[i] copied into currentMaterial. The list holds materials of its own:
// one that is currentMaterial itself would be overwritten by the first other skin.
class SkinItemReplaceMaterial : public platform::Component {
 public:
  platform::MaterialPtr currentMaterial;
  std::vector<platform::MaterialPtr> mats;
  static void describe(platform::Fields<SkinItemReplaceMaterial>& f) {
    f.add("currentMaterial", &SkinItemReplaceMaterial::currentMaterial);
    f.add("mats", &SkinItemReplaceMaterial::mats);
  }
};

// The material's texture "_MainTex" := texs[i] (picture names).
class SkinItemReplaceTexture : public platform::Component {
 public:
  platform::MaterialPtr mat;
  std::vector<std::string> texs;
  static void describe(platform::Fields<SkinItemReplaceTexture>& f) {
    f.add("mat", &SkinItemReplaceTexture::mat);
    f.add("texs", &SkinItemReplaceTexture::texs);
  }
};

class SkinManager : public Singleton<SkinManager> {
 public:
  int CurrentSkinIndex() const { return currentSkinIndex_; }
  int DifferentColorsCount() const { return differentColorsCount_; }
  int CurrentLevel() const { return currentLevel_; }

  // Writes skin `skinIndex` into every item, kind by kind in the declared order. For editor
  // buttons and tests: the chosen index stays as it is. An index outside 0..count-1 is refused.
  void SetSkins(int skinIndex);
  void SetSkin0() { SetSkins(0); }
  void SetSkin1() { SetSkins(1); }
  void SetSkin2() { SetSkins(2); }
  void SetSkin3() { SetSkins(3); }

  // The skin of a level: floor(level / levelsPerSkin) mod count (levelsPerSkin below 1 counts
  // as 1; a count below 1 gives 0).
  static int SkinOfLevel(int level, int levelsPerSkin, int count);

  std::vector<platform::Ref<SkinItemColor>> skinItems;
  std::vector<platform::Ref<SkinItemCustomParam>> skinItemsCustomParam;
  std::vector<platform::Ref<SkinItemCustomHDRParam>> skinItemsCustomHDRParam;
  std::vector<platform::Ref<SkinItemLightColor>> skinItemsLightColor;
  std::vector<platform::Ref<SkinItemReplaceMaterial>> skinItemsReplaceMaterialParam;
  std::vector<platform::Ref<SkinItemReplaceTexture>> skinItemsReplaceTextureParam;
  bool changeSkin = false;        // whether the skin follows the level at all
  int changeSkinEveryLevel = 5;   // [Limit: >= 1] levels per skin

  static void describe(platform::Fields<SkinManager>& f) {
    f.add("skinItems", &SkinManager::skinItems);
    f.add("skinItemsCustomParam", &SkinManager::skinItemsCustomParam);
    f.add("skinItemsCustomHDRParam", &SkinManager::skinItemsCustomHDRParam);
    f.add("skinItemsLightColor", &SkinManager::skinItemsLightColor);
    f.add("skinItemsReplaceMaterialParam", &SkinManager::skinItemsReplaceMaterialParam);
    f.add("skinItemsReplaceTextureParam", &SkinManager::skinItemsReplaceTextureParam);
    f.add("changeSkin", &SkinManager::changeSkin);
    f.add("changeSkinEveryLevel", &SkinManager::changeSkinEveryLevel);
    f.method("SetSkin0", &SkinManager::SetSkin0);
    f.method("SetSkin1", &SkinManager::SetSkin1);
    f.method("SetSkin2", &SkinManager::SetSkin2);
    f.method("SetSkin3", &SkinManager::SetSkin3);
  }

 protected:
  void onStart() override;

 private:
  void SetSkins();  // the level's skin, chosen and applied
  int currentLevel_ = 0;
  int differentColorsCount_ = 0;
  int currentSkinIndex_ = 0;
};

// One scene group per skin: all hidden when created, the current skin's shown at start.
class SkinModules : public platform::Component {
 public:
  std::vector<platform::Ref<platform::SceneNode>> parents;
  static void describe(platform::Fields<SkinModules>& f) { f.add("parents", &SkinModules::parents); }

 protected:
  void onCreate() override;
  void onStart() override;
};

}  // namespace kit
