// Slip Away. Skin registration.
#include "kit/skins/register.h"

#include "kit/skins/skins.h"

namespace kit {

// Adds the manager, the item kinds it walks when a skin is applied, and the per-skin node groups
// to the caller's registry, each under a literal name independent of the C++ identifier.
void registerSkinComponents(platform::ComponentRegistry& registry) {
  registry.add<SkinManager>("SkinManager");
  registry.add<SkinItemColor>("SkinItemColor");
  registry.add<SkinItemCustomParam>("SkinItemCustomParam");
  registry.add<SkinItemCustomHDRParam>("SkinItemCustomHDRParam");
  registry.add<SkinItemLightColor>("SkinItemLightColor");
  registry.add<SkinItemReplaceMaterial>("SkinItemReplaceMaterial");
  registry.add<SkinItemReplaceTexture>("SkinItemReplaceTexture");
  registry.add<SkinModules>("SkinModules");
}

}  // namespace kit
