// Slip Away fuzzing. The scene and prefab loader with every component type of the game: the
// input is a scene file, and after a line "===" a prefab file, "input/prefab.json". The scene
// is built as the program checks its scenes at start (nothing runs), and the prefab is built as
// an instance. Either may place the other, the game's prefabs (prefabs/...) and this target's
// own small prefabs (fuzz/...), which place "input/prefab.json" in turn, so loops through
// other prefabs, deep nesting and references into instances are a few bytes away.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/components.h"
#include "fuzz/fuzz_support.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_file.h"

namespace {

const std::filesystem::path& assets() {
  static const std::filesystem::path root = [] {
    auto r = fuzzing::linkedAssets({"scenes"}, FUZZ_SOURCE_DIR "/scene_assets");
    std::filesystem::create_directories(r / "scenes");
    std::filesystem::create_directories(r / "input");
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Log::setSink([](platform::LogLevel, std::string_view) {});
  assets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find("\n===\n");
  const std::string_view scene = input.substr(0, cut);
  const std::string_view prefab = cut == std::string_view::npos ? "" : input.substr(cut + 5);
  fuzzing::writeText(assets() / "scenes/Fuzz.json", scene);
  fuzzing::writeText(assets() / "input/prefab.json", prefab);

  // One engine for the process: the game's own files stay parsed, the input's are read anew.
  static platform::Engine& engine = [] () -> platform::Engine& {
    static platform::Engine e(assets());
    app::registerGameComponents(e.registry());
    (void)e.scenes().loadBuildList(assets() / "build.json");
    std::vector<std::string> names = e.scenes().buildList();
    names.push_back("Fuzz");
    e.scenes().setBuildList(names);
    return e;
  }();
  engine.scenes().forget(assets() / "scenes/Fuzz.json");
  engine.scenes().forget(assets() / "input/prefab.json");

  platform::Scene built("Fuzz", static_cast<int>(engine.scenes().buildList().size()) - 1);
  (void)platform::buildSceneFile(engine, built, assets() / "scenes/Fuzz.json");
  std::string error;
  (void)platform::buildPrefab(engine, built, nullptr, "input/prefab.json", error);
  while (built.rootCount() > 0) engine.destroyNow(*built.root(built.rootCount() - 1));
  return 0;
}
