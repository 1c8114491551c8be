// Slip Away benchmarks. An engine as the program makes one.
#include "bench/game_engine.h"

#include "app/components.h"

namespace bench {

// Makes an engine that knows the game's components, then loads two scenes into it and plays them
// in.
std::unique_ptr<platform::Engine> gameEngine() {
  auto engine = std::make_unique<platform::Engine>();
  app::registerGameComponents(engine->registry());
  (void)engine->scenes().loadBuildList(engine->assetsRoot() / "build.json");
  return engine;
}

std::string startStealthLoad(platform::Engine& engine) {
  // Base loads alone and the second scene joins it; the first error returns before a frame runs.
  if (auto e = engine.scenes().loadNow("Base", platform::LoadMode::Single)) return *e;
  if (auto e = engine.scenes().loadNow("Bench_Stealth", platform::LoadMode::Additive)) return *e;
  for (int i = 0; i < 120; ++i) engine.frame(1.0f / 60.0f);
  return {};
}

}  // namespace bench
