// Slip Away. Restarting effects, and the two components that spawn them.
#include "kit/effects/fx.h"

#include "kit/effects/pools.h"
#include "platform/core/log.h"
#include "platform/fx/particles.h"

namespace kit {

using platform::SceneNode;

// Restarts the particle systems of an effect node and supplies that step with pooled or fixed
// nodes. A spawner call or a trigger hit picks the node, PoolManager places it if it is pooled,
// and PlayFXOrWarn hands it to the FXManager instance. A null node ends the path silently in
// PlayFXOrWarn, since the step that could not supply a pooled copy has already logged why.
void FXManager::PlayFX(SceneNode& fx) {
  auto restart = [](platform::ParticleSystem& system) {
    system.stop(true);
    system.play(true);
  };
  if (auto* system = fx.getComponent<platform::ParticleSystem>()) return restart(*system);
  for (std::size_t i = 0; i < fx.childCount(); ++i)
    if (auto* system = fx.child(i)->getComponent<platform::ParticleSystem>()) restart(*system);
}

void PlayFXOrWarn(SceneNode* fx, const char* who) {
  if (!fx) return;
  if (FXManager* manager = FXManager::Instance()) return manager->PlayFX(*fx);
  platform::Log::warning(std::string(who) + ": no FXManager is loaded; '" + fx->name() +
                         "' is not played.");
}

void FXSpawner::describe(platform::Fields<FXSpawner>& f) {
  f.add("spawnFromPool", &FXSpawner::spawnFromPool)
      .add("tag", &FXSpawner::tag)
      .add("fxInstance", &FXSpawner::fxInstance)
      .method("SpawnAndPlay", &FXSpawner::SpawnAndPlay)
      .method("Spawn", &FXSpawner::Spawn);
}

SceneNode* FXSpawner::Spawn() {
  // The fixed instance is returned where it stands; only a pooled copy is moved to this node's
  // pose.
  if (!spawnFromPool) return fxInstance.get();
  PoolManager* pools = PoolManager::Instance();
  if (!pools) {
    platform::Log::warning("FXSpawner on '" + node().name() + "': no PoolManager is loaded.");
    return nullptr;
  }
  return pools->SpawnFromPool(tag, node().position(), node().rotation());
}

void FXSpawner::SpawnAndPlay() { PlayFXOrWarn(Spawn(), "FXSpawner"); }

void PlayFXOnCollision::describe(platform::Fields<PlayFXOnCollision>& f) {
  f.add("fxName", &PlayFXOnCollision::fxName);
}

void PlayFXOnCollision::onCreate() { col = getComponent<platform::Collider>(); }

void PlayFXOnCollision::onTriggerEnter(platform::Collider& other) {
  // Measured from the other node's position, not from a contact point; without a collider the
  // effect appears at this node's own position.
  const platform::Vec3 at = col ? col->closestPointOnBounds(other.node().position()) : node().position();
  PoolManager* pools = PoolManager::Instance();
  if (!pools) {
    platform::Log::warning("PlayFXOnCollision on '" + node().name() + "': no PoolManager is loaded.");
    return;
  }
  PlayFXOrWarn(pools->SpawnFromPool(fxName, at, platform::identity()), "PlayFXOnCollision");
}

}  // namespace kit
