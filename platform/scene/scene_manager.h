// Slip Away. The scene manager: the build list, loading scenes by name or build index (single
// mode replaces every loaded scene, additive adds), and the scene-loaded notification.
// A load asked for during a frame completes at the start of the next frame; loads asked for by
// the creation steps of a scene that is loading join that batch, so a boot scene that asks for
// its level sees the level's components created before any start step runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/signal.h"
#include "platform/scene/scene.h"

namespace platform {

class Engine;
using Json = nlohmann::json;

enum class LoadMode { Single, Additive };

class SceneManager {
 public:
  explicit SceneManager(Engine& engine) : engine_(engine) {}
  ~SceneManager();

  // The build list: "scenes" in assets/build.json; index 0 is the game scene.
  std::optional<std::string> loadBuildList(const std::filesystem::path& file);
  void setBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
  const std::vector<std::string>& buildList() const { return buildList_; }
  int buildIndexOf(std::string_view name) const;  // -1 when not in the list

  // Asks for a scene; it arrives at the start of the next frame. A name or index not in the
  // build list is refused with an error in the log.
  bool load(std::string_view name, LoadMode mode);
  bool load(int buildIndex, LoadMode mode);
  // Loads at once (the program's first scene, tests). Returns the loader's message on failure.
  std::optional<std::string> loadNow(std::string_view name, LoadMode mode);
  bool hasPending() const { return !pending_.empty(); }
  // A new empty scene, loaded at once (build index -1); the active scene if none is. For scenes
  // built in code: tests, tools.
  Scene& createScene(std::string name);

  // Loaded scenes, in load order.
  int loadedCount() const { return static_cast<int>(loaded_.size()); }
  Scene* loaded(int index) const { return loaded_[static_cast<std::size_t>(index)].get(); }
  Scene* find(std::string_view name) const;
  // Where nodes made at run time go: the scene of the latest single-mode load.
  Scene* activeScene() const;

  // Raised for each scene once its creation and enabled steps have run.
  Signal<Scene&, LoadMode> onSceneLoaded;

  // Builds every scene of the build list without running any component, to catch bad content
  // at start-up. Returns one message per broken scene.
  std::vector<std::string> validateAll();

  // [Limit: bytes] the largest scene, prefab or settings file read.
  static constexpr std::uintmax_t kMaxContentBytes = std::uintmax_t{64} << 20;
  // The parsed content of a scene or prefab file, cached; null with `error` set when it is not a
  // regular file, is larger than kMaxContentBytes, is not JSON or nests deeper than 200 levels.
  const Json* content(const std::filesystem::path& file, std::string& error);
  std::filesystem::path scenePath(std::string_view name) const;
  // Drops a file's parsed content, so the next read sees the file as it is now (a tool that
  // rewrites content while the engine runs).
  void forget(const std::filesystem::path& file) { cache_.erase(file); }

  // Engine side.
  void completePending();
  void unloadAll();

 private:
  struct Request {
    std::string name;
    LoadMode mode;
  };
  std::optional<std::string> loadOne(const Request& request);
  void unload(Scene& scene);

  Engine& engine_;
  std::vector<std::string> buildList_;
  std::vector<std::unique_ptr<Scene>> loaded_;
  std::vector<Request> pending_;
  std::map<std::filesystem::path, Json> cache_;
  Scene* active_ = nullptr;
  bool loading_ = false;
};

}  // namespace platform
