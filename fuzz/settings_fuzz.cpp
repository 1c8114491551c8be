// Slip Away fuzzing. The project settings: the input is assets/project.json. The engine reads
// its layer names; the physics world and the navigation system read their sections; and a
// prefab that names layers (the treasure) is built against them.
#include <cstddef>
#include <cstdint>

#include "app/components.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/log.h"
#include "platform/nav/navigation.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"

namespace {

const std::filesystem::path& assets() {
  static const std::filesystem::path root = fuzzing::linkedAssets({"project.json"});
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Log::setSink([](platform::LogLevel, std::string_view) {});
  assets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::writeBytes(assets() / "project.json", data, size);
  platform::Engine engine(assets());
  if (engine.fatalError()) return 0;  // the program stops here, exit 2
  app::registerGameComponents(engine.registry());
  engine.system<platform::PhysicsWorld>();
  engine.system<platform::NavigationSystem>();
  platform::Scene scene("Settings", 0);
  std::string error;
  (void)platform::buildPrefab(engine, scene, nullptr, "prefabs/treasure.json", error);
  while (scene.rootCount() > 0) engine.destroyNow(*scene.root(scene.rootCount() - 1));
  return 0;
}
