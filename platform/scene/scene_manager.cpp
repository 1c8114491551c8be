// Slip Away. Scene loading: requests, batches, single and additive modes, validation.
#include "platform/scene/scene_manager.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"

namespace platform {

// Destroys the members and nothing more; the unloading notices and the newest-first order come
// from unloadAll().
SceneManager::~SceneManager() = default;

std::optional<std::string> SceneManager::loadBuildList(const std::filesystem::path& file) {
  std::string error;
  const Json* j = content(file, error);
  if (!j) return error;
  if (!j->is_object() || !j->contains("scenes") || !(*j)["scenes"].is_array())
    return file.string() + ": expected an object with a list \"scenes\"";
  // Gathered apart and moved into place at the end, so a faulty file leaves the current build list
  // unchanged.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < (*j)["scenes"].size(); ++i) {
    const Json& n = (*j)["scenes"][i];
    if (!n.is_string() || n.get<std::string>().empty())
      return file.string() + ": scenes[" + std::to_string(i) + "]: expected a scene name, got " +
             shown(n);
    names.push_back(n.get<std::string>());
  }
  // The first scene is the one the game opens.
  if (names.empty())
    return file.string() + ": the list \"scenes\" is empty; it needs the game scene first";
  buildList_ = std::move(names);
  return std::nullopt;
}

// The position in the list is the build index. A name listed twice gives the lower index, and -1
// means it is not listed.
int SceneManager::buildIndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i] == name) return static_cast<int>(i);
  return -1;
}

bool SceneManager::load(std::string_view name, LoadMode mode) {
  if (buildIndexOf(name) < 0) {
    Log::error("Scene '" + std::string(name) +
               "' couldn't be loaded because it is not in the build list");
    return false;
  }
  // Queued, not loaded: completePending() does the work later. True means the name is listed, not
  // that its file will load.
  pending_.push_back({std::string(name), mode});
  return true;
}

bool SceneManager::load(int buildIndex, LoadMode mode) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    Log::error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded because it is not in the build list");
    return false;
  }
  // The index becomes a name here, so replacing the build list afterwards does not change which
  // scene was asked for.
  pending_.push_back({buildList_[static_cast<std::size_t>(buildIndex)], mode});
  return true;
}

std::optional<std::string> SceneManager::loadNow(std::string_view name, LoadMode mode) {
  if (buildIndexOf(name) < 0)
    return "Scene '" + std::string(name) + "' is not in the build list";
  // Goes ahead of requests already queued; they follow in completePending() if this load succeeds,
  // and stay queued if it fails.
  auto error = loadOne({std::string(name), mode});
  // Whatever its creation steps asked for belongs to the same batch.
  if (!error) completePending();
  return error;
}

Scene& SceneManager::createScene(std::string name) {
  // Has build index -1, as it comes from no listed file. Scenes are held by pointer, so the
  // returned reference survives growth of the list.
  loaded_.push_back(std::make_unique<Scene>(std::move(name), -1));
  if (!active_) active_ = loaded_.back().get();
  return *loaded_.back();
}

void SceneManager::completePending() {
  // A call made while a batch is running returns at once. The outer loop tests the queue again
  // after each load, so requests made in between are still served, in order.
  if (loading_) return;
  loading_ = true;
  while (!pending_.empty()) {
    // Copied out and removed before loading, because a load may add requests and move the queue's
    // storage.
    Request r = pending_.front();
    pending_.erase(pending_.begin());
    if (auto error = loadOne(r)) engine_.reportFatal(*error);
  }
  loading_ = false;
}

std::optional<std::string> SceneManager::loadOne(const Request& request) {
  if (request.mode == LoadMode::Single) {
    // Everything loaded goes, newest first, before the new scene is built.
    while (!loaded_.empty()) unload(*loaded_.back());
    active_ = nullptr;
  }
  // Held here until it is built. If that fails, the scene goes away without having been listed,
  // and in Single mode the earlier scenes are already unloaded.
  auto scene = std::make_unique<Scene>(request.name, buildIndexOf(request.name));
  if (auto error = buildSceneFile(engine_, *scene, scenePath(request.name))) return error;
  // Moving the unique_ptr hands over ownership but does not move the Scene, so this reference
  // stays valid.
  Scene& s = *scene;
  loaded_.push_back(std::move(scene));
  // Set before activation, so code started below already finds the right active scene. An additive
  // load takes over only when there is none.
  if (request.mode == LoadMode::Single || !active_) active_ = &s;
  if (request.mode == LoadMode::Single) Time::state().sceneLoadTime = Time::state().time;

  std::vector<SceneNode*> nodes;
  // Lists parents before their children and leaves out an inactive node with everything under it.
  // For A with children B and inactive C, then a root D, the list is A, B, D. It is complete
  // before activation begins, so the walk is not disturbed by nodes that activation creates.
  std::function<void(SceneNode&)> collect = [&](SceneNode& n) {
    if (!n.activeInHierarchy()) return;
    nodes.push_back(&n);
    for (std::size_t i = 0; i < n.childCount(); ++i) collect(*n.child(i));
  };
  for (std::size_t i = 0; i < s.rootCount(); ++i) collect(*s.root(i));
  engine_.activateTree(nodes);
  engine_.notifySceneLoaded(s);
  onSceneLoaded.raise(s, request.mode);
  return std::nullopt;
}

void SceneManager::unload(Scene& scene) {
  // Told first, while the scene's nodes still exist.
  engine_.notifySceneUnloading(scene);
  while (scene.rootCount() > 0) engine_.destroyNow(*scene.root(scene.rootCount() - 1));
  if (active_ == &scene) active_ = nullptr;
  // Destroys the Scene itself, so `scene` must not be used after this line.
  std::erase_if(loaded_, [&](auto& s) { return s.get() == &scene; });
}

void SceneManager::unloadAll() {
  // Drops requests still queued, so a later completePending() does not load them.
  pending_.clear();
  while (!loaded_.empty()) unload(*loaded_.back());
}

// Goes from oldest to newest, so when a name is loaded twice the older scene is returned.
Scene* SceneManager::find(std::string_view name) const {
  for (auto& s : loaded_)
    if (s->name() == name) return s.get();
  return nullptr;
}

Scene* SceneManager::activeScene() const {
  if (active_) return active_;
  // With no active scene chosen, for example after it was unloaded, the oldest loaded one stands
  // in; null means nothing is loaded.
  return loaded_.empty() ? nullptr : loaded_.front().get();
}

namespace {

constexpr int kMaxNesting = 200;

// How deep lists and objects nest, walked without recursion.
int nestingDepth(const Json& root) {
  // A lone number or string counts 0, and {"nodes": [{}]} counts 3.
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> todo{{&root, 1}};
  while (!todo.empty()) {
    auto [j, depth] = todo.back();
    todo.pop_back();
    if (!j->is_structured()) continue;
    deepest = std::max(deepest, depth);
    // Stops as soon as the limit is passed, so a larger depth is reported as 201 and the rest is
    // not walked.
    if (deepest > kMaxNesting) return deepest;
    for (const Json& child : *j) todo.push_back({&child, depth + 1});
  }
  return deepest;
}

}  // namespace

std::filesystem::path SceneManager::scenePath(std::string_view name) const {
  return engine_.assetsRoot() / "scenes" / (std::string(name) + ".json");
}

const Json* SceneManager::content(const std::filesystem::path& file, std::string& error) {
  // Keyed by the path as given. A hit returns without touching the disk, while a failure is not
  // stored, so a file that was missing can be read on a later call.
  auto it = cache_.find(file);
  if (it != cache_.end()) return &it->second;
  // Only a regular file: opening a pipe would wait for a writer forever, and a folder or a
  // device is no content.
  std::error_code ec;
  // The error_code form reports trouble through `ec` instead of throwing; status() also follows
  // symbolic links, so a link to a regular file is accepted.
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = file.string() + ": cannot be read (no such file)";
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = file.string() + ": cannot be read (not a regular file)";
    return nullptr;
  }
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxContentBytes) {
    error = file.string() + ": cannot be read (" +
            (ec ? ec.message() : std::to_string(size) + " bytes, more than the " +
                                     std::to_string(kMaxContentBytes >> 20) +
                                     " MB a content file may hold") +
            ")";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot be read";
    return nullptr;
  }
  // At most the limit, even if the file grew since it was measured.
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cuts the text to what was really read, so a file that shrank leaves no trailing zero bytes for
  // the parser.
  text.resize(static_cast<std::size_t>(in.gcount()));
  // The last two arguments ask for a discarded value instead of an exception, and for comments to
  // be skipped. The second parse must skip comments as well, or it would complain of a comment
  // rather than the real error.
  Json j = Json::parse(text, nullptr, false, true);
  if (j.is_discarded()) {
    // Parse again with exceptions only to learn where it broke.
    try {
      Json again = Json::parse(text, nullptr, true, true);
      (void)again;
    } catch (const Json::exception& e) {
      // A syntax error, or a number too large for a double (an out-of-range error).
      error = file.string() + ": not valid JSON (" + cutText(e.what(), 300) + ")";
      return nullptr;
    }
    error = file.string() + ": not valid JSON";
    return nullptr;
  }
  // Deeper nesting than any scene needs would overflow the stack of whatever walks it later.
  if (nestingDepth(j) > kMaxNesting) {
    error = file.string() + ": nested deeper than " + std::to_string(kMaxNesting) + " levels";
    return nullptr;
  }
  // Callers hold this pointer while nested prefabs add more files, so the cache must keep its
  // entries at the same address as it grows.
  return &cache_.emplace(file, std::move(j)).first->second;
}

// Builds each listed scene and throws it away, giving one message per scene that fails; an empty
// result means all of them built. The scratch scenes do not join `loaded_`, and none of their
// nodes are passed to activateTree().
std::vector<std::string> SceneManager::validateAll() {
  std::vector<std::string> problems;
  for (const std::string& name : buildList_) {
    Scene scratch(name, buildIndexOf(name));
    if (auto error = buildSceneFile(engine_, scratch, scenePath(name))) problems.push_back(*error);
    while (scratch.rootCount() > 0) engine_.destroyNow(*scratch.root(scratch.rootCount() - 1));
  }
  return problems;
}

}  // namespace platform
