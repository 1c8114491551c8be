// Slip Away. Effects kit registration.
#include "kit/effects/register.h"

#include "kit/effects/cues/sound_cues.h"
#include "kit/effects/fx.h"
#include "kit/effects/pools.h"
#include "kit/effects/sounds.h"

namespace kit {

void registerEffectsComponents(platform::ComponentRegistry& registry) {
  registry.add<PoolManager>("PoolManager");
  registry.add<FXManager>("FXManager");
  registry.add<FXSpawner>("FXSpawner");
  registry.add<PlayFXOnCollision>("PlayFXOnCollision");
  registry.add<PlaySound>("PlaySound");
  registry.add<AudioClipList>("AudioClipList");
  registry.add<SoundManager>("SoundManager");
  // Every button the scenes place taps as it is pressed.
  SoundCues::InstallButtonHook();
}

}  // namespace kit
