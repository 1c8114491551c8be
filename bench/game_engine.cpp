// Slip Away benchmarks. An engine as the program makes one.
#include "bench/game_engine.h"

#include "app/components.h"

namespace bench {

std::unique_ptr<platform::Engine> gameEngine() {
  auto engine = std::make_unique<platform::Engine>();
  app::registerGameComponents(engine->registry());
  (void)engine->scenes().loadBuildList(engine->assetsRoot() / "build.json");
  return engine;
}

}  // namespace bench
