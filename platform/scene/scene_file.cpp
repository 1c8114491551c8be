// Slip Away. The scene-file loader: node entries, components and their fields, prefab
// instances with overrides, and references resolved once the whole file is built.
#include "platform/scene/scene_file.h"

#include <algorithm>
#include <unordered_map>

#include "platform/io/files.h"
#include "platform/scene/engine.h"

namespace platform {
namespace {

// Turns parsed scene and prefab JSON into nodes and components inside a Scene. Expansion first
// adds up the nodes the entries stand for, so oversized or self-including content is refused
// before the Builder creates anything. The Builder then walks the entries recursively, and one
// LoadContext carries the current position, the problems found and the references still to bind.
// References are bound only after the last node exists, since a path may lead to a later entry.
// Most problems are recorded and the walk goes on, and a build with any problem has its nodes
// destroyed at the end.
constexpr std::string_view kNodeKeys[] = {"name",   "active",     "tag",      "layer",
                                          "position", "rotation", "scale",    "components",
                                          "children", "prefab",   "overrides"};

// Stops at UINT64_MAX instead of wrapping. A wrapped sum could come out small and slip under
// kMaxNodes: UINT64_MAX - 1 plus 5 would give 3.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Counts the nodes a file's entries expand to before anything is built, so a few small prefabs
// placing many of each other are refused at once, and finds prefabs that include themselves.
// Each prefab is counted once: the work is linear in the sizes of the files, whatever they
// expand to.
class Expansion {
 public:
  explicit Expansion(Engine& engine) : engine_(engine) {}

  // The nodes the prefab's root expands to (saturating), or nothing with `error` set.
  std::optional<std::uint64_t> prefab(const std::string& path, std::string& error) {
    // Normalised as text, so "prefabs/./a.json" and "prefabs/a.json" share one count and a loop is
    // recognised whichever spelling closes it.
    const std::string key = std::filesystem::path(path).lexically_normal().generic_string();
    if (auto it = counted_.find(key); it != counted_.end()) return it->second;
    // The message starts at the first occurrence of the key, leaving out the prefabs that only
    // lead into the loop. With a, b, c on the chain and b placed again it reads "b -> c -> b".
    if (std::find(chain_.begin(), chain_.end(), key) != chain_.end()) {
      std::string loop;
      for (auto it = std::find(chain_.begin(), chain_.end(), key); it != chain_.end(); ++it)
        loop += cutText(*it) + " -> ";
      error = "prefab '" + cutText(path) + "' includes itself (" + loop + cutText(key) + ")";
      return std::nullopt;
    }
    if (static_cast<int>(chain_.size()) >= kMaxPrefabDepth) {
      error = "prefab '" + cutText(path) + "' is nested deeper than " +
              std::to_string(kMaxPrefabDepth);
      return std::nullopt;
    }
    std::string problem;
    const auto file = resolveUnder(engine_.assetsRoot(), path, problem);
    // The content is still being read while entry() goes into nested prefabs, which call content()
    // again, so a later read must not move or drop it.
    const Json* content = file ? engine_.scenes().content(*file, problem) : nullptr;
    if (!content) {
      error = "prefab '" + cutText(path) + "': " + problem;
      return std::nullopt;
    }
    chain_.push_back(key);
    auto n = entry(*content, error);
    // Popped on failure too, so the chain holds just the prefabs still open. Only a successful
    // count is stored; a failure ends the whole count and leaves its reason in `error`.
    chain_.pop_back();
    if (n) counted_[key] = *n;
    return n;
  }

  // The nodes one node entry expands to; entries the builder will refuse count nothing.
  std::optional<std::uint64_t> entry(const Json& j, std::string& error) {
    if (!j.is_object()) return 0;
    std::uint64_t n = 1;
    if (auto p = j.find("prefab"); p != j.end() && p->is_string()) {
      auto inside = prefab(p->get<std::string>(), error);
      if (!inside) return std::nullopt;
      // The prefab's root takes the place of this entry's own node, so the 1 is replaced, not
      // added to. A prefab of 5 nodes placed with two plain children counts 7.
      n = *inside;
    }
    if (auto c = j.find("children"); c != j.end() && c->is_array()) {
      auto more = list(*c, error);
      if (!more) return std::nullopt;
      n = saturatingAdd(n, *more);
    }
    return n;
  }

  // The nodes a list of entries expands to; the same prefab placed many times is counted once.
  std::optional<std::uint64_t> list(const Json& entries, std::string& error) {
    std::uint64_t n = 0;
    for (const Json& e : entries) {
      auto one = entry(e, error);
      if (!one) return std::nullopt;
      n = saturatingAdd(n, *one);
    }
    return n;
  }

 private:
  Engine& engine_;
  // Normalised path to the full node count of that prefab, nested ones included. It lives as long
  // as the Expansion, so entries counted with the same object share it.
  std::unordered_map<std::string, std::uint64_t> counted_;
  std::vector<std::string> chain_;  // the prefabs being counted, outermost first
};

// UINT64_MAX is where saturatingAdd stops, so the true number is unknown and the text can only say
// "more than".
std::string tooMany(std::uint64_t n) {
  return "expands to " + (n == UINT64_MAX ? std::string("more than 18446744073709551615")
                                          : std::to_string(n)) +
         " nodes with its prefabs, more than the " + std::to_string(kMaxNodes) + " allowed";
}

// Builds nodes for one scene file or one instantiated prefab. The file, place, entry and base in
// ctx_ describe where the walk is now; a method that changes them for nested work puts them back,
// or later problems and references would be filed under the wrong entry.
class Builder {
 public:
  Builder(Engine& engine, Scene& scene) : engine_(engine), scene_(scene) {
    ctx_.scene = &scene;
    ctx_.layerByName = [&engine](std::string_view name) { return engine.layerIndex(name); };
  }

  LoadContext& ctx() { return ctx_; }

  // Builds one node entry (and its subtree) under `parent`, or at the top of the scene. `step`
  // names the entry within its list ("nodes[3]", " children[0]").
  SceneNode* node(const Json& j, SceneNode* parent, const std::string& step) {
    const std::shared_ptr<const LoadPlace> outer = ctx_.place;
    const std::string outerEntry = std::move(ctx_.entry);
    // Each place links to the one around it, forming a chain back to the file's top. Queued
    // references share ownership of their place, so it can still be named after this call has
    // returned.
    ctx_.place = std::make_shared<const LoadPlace>(LoadPlace{outer, step});
    ctx_.entry.clear();
    SceneNode* n = nodeHere(j, parent, outer, step);
    ctx_.place = outer;
    ctx_.entry = outerEntry;
    return n;
  }

  // A prefab instance: the file's root with its own references resolved inside it.
  SceneNode* prefab(const std::string& path, SceneNode* parent) {
    // depth_ counts the prefab instances open around this one, so it is 0 for a prefab placed
    // directly by a scene file, and the 17th level is refused.
    if (depth_ >= kMaxPrefabDepth) {
      ctx_.fail("prefab '" + cutText(path) + "' is nested deeper than " +
                std::to_string(kMaxPrefabDepth) + " (does a prefab contain itself?)");
      return nullptr;
    }
    std::string error;
    const auto prefabFile = resolveUnder(engine_.assetsRoot(), path, error);
    const Json* content = prefabFile ? engine_.scenes().content(*prefabFile, error) : nullptr;
    if (!content) {
      ctx_.fail("prefab '" + cutText(path) + "': " + error);
      return nullptr;
    }
    const std::string file = ctx_.file, entry = ctx_.entry;
    const std::shared_ptr<const LoadPlace> place = ctx_.place;
    SceneNode* base = ctx_.base;
    ctx_.file = prefabFile->string();
    // Inside the prefab, places and paths start afresh. A null base marks the references this file
    // queues until its root exists to serve as their base.
    ctx_.place = nullptr;
    ctx_.entry.clear();
    ctx_.base = nullptr;
    ++depth_;
    // References before this index belong to files further out. Those queued by nested prefabs lie
    // after it but carry their own file name, so the loop below leaves them alone.
    std::size_t firstRef = ctx_.refs.size();
    SceneNode* root = node(*content, parent, "root");
    --depth_;
    if (root) {
      // The prefab's own paths start at its root; pending ones made above were queued with the
      // outer base, so re-base the ones this file queued.
      for (std::size_t i = firstRef; i < ctx_.refs.size(); ++i)
        if (ctx_.refs[i].file == ctx_.file && ctx_.refs[i].base == nullptr) ctx_.refs[i].base = root;
    }
    // Put back only after the loop above, which compares each reference with the prefab's own file
    // name.
    ctx_.file = file;
    ctx_.place = place;
    ctx_.entry = entry;
    ctx_.base = base;
    return root;
  }

  void resolveReferences() {
    // Paths from the top start at a top-level node found by name: an index, so that a scene
    // of many top-level nodes with references resolves in linear time.
    std::unordered_map<std::string_view, SceneNode*> tops;
    // Runs from last to first so that the earliest node of a name is written last and wins, as in
    // Scene::find. With tops A, B, A the name A ends up at index 0. The keys are views of the
    // nodes' names, so no top-level node may be renamed or destroyed while the index is in use.
    for (std::size_t i = scene_.rootCount(); i-- > 0;) tops[scene_.root(i)->name()] = scene_.root(i);
    for (auto& r : ctx_.takeRefs()) {
      SceneNode* target = nullptr;
      if (r.base) {
        // An instance's root is its own starting point, so an empty path or "." means the root
        // itself and other paths are looked up below it.
        target = (r.path == "." || r.path.empty()) ? r.base : r.base->find(r.path);
      } else {
        const std::string_view path = r.path;
        // "Managers/Level" looks up "Managers" in the index and asks that node for "Level"; a path
        // without a slash is the top-level node itself.
        const std::string_view first = path.substr(0, path.find('/'));
        auto top = tops.find(first);
        if (top != tops.end())
          target = first.size() < path.size() ? top->second->find(path.substr(first.size() + 1))
                                              : top->second;
      }
      // The context's own position has moved on by now, so the message is placed with what the
      // reference carried from when it was queued.
      auto where = [&] { return LoadContext::where(r.file, r.place.get(), r.entry); };
      if (!target) {
        ctx_.report(where() + ": reference '" + cutText(r.path) + "' resolves to nothing");
        continue;
      }
      std::string problem = r.bind(*target);
      if (!problem.empty()) ctx_.report(where() + ": reference '" + cutText(r.path) + "': " + problem);
    }
  }

 private:
  SceneNode* nodeHere(const Json& j, SceneNode* parent,
                      const std::shared_ptr<const LoadPlace>& outer, const std::string& step) {
    if (!j.is_object()) {
      ctx_.fail("expected a node object, got " + shown(j));
      return nullptr;
    }
    // An unknown key is recorded but the node is still built, so one load can show further
    // problems. A new node key has to be added to kNodeKeys, which overrides() also uses to tell
    // node properties from component types.
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (std::find(std::begin(kNodeKeys), std::end(kNodeKeys), it.key()) == std::end(kNodeKeys))
        ctx_.fail("unknown node key '" + cutText(it.key()) + "'");
    }
    SceneNode* n = nullptr;
    if (j.contains("prefab")) {
      if (!j["prefab"].is_string()) {
        ctx_.fail("\"prefab\" must be a path, got " + shown(j["prefab"]));
        return nullptr;
      }
      // The instance is complete, with its own fields and children, before this entry's name,
      // properties and overrides are applied, so the entry's values win.
      n = prefab(j["prefab"].get<std::string>(), parent);
      if (!n) return nullptr;
    } else {
      std::string name = "Node";
      if (j.contains("name")) {
        if (j["name"].is_string()) name = j["name"].get<std::string>();
        else ctx_.fail("\"name\" must be a string");
      }
      n = parent ? &parent->createChild(name) : &scene_.createNode(name);
    }
    // Matters for a prefab, whose root arrives with the name from its own file; a plain node
    // already has this name.
    if (j.contains("name") && j["name"].is_string()) n->setName(j["name"].get<std::string>());
    // The place is made again now that the name is known, so problems and references from here on
    // read like "nodes[3] 'Runner'".
    ctx_.place = std::make_shared<const LoadPlace>(LoadPlace{outer, step + " '" + cutText(n->name()) + "'"});
    nodeProperties(j, *n);
    if (j.contains("components")) components(j["components"], *n);
    // Comes after the components, so an override can change one this entry has just added, and
    // before the children, so override paths cannot reach nodes listed in this entry's "children".
    if (j.contains("overrides")) overrides(j["overrides"], *n);
    if (j.contains("children")) {
      const Json& children = j["children"];
      if (!children.is_array()) {
        ctx_.fail("\"children\" must be a list");
      } else {
        for (std::size_t i = 0; i < children.size(); ++i)
          node(children[i], n, " children[" + std::to_string(i) + "]");
      }
    }
    return n;
  }

  // Serves both node entries and override objects. Only keys that are present are applied, so an
  // override leaves the prefab's other values as they were.
  void nodeProperties(const Json& j, SceneNode& n) {
    const std::string outer = ctx_.entry;
    // Points the entry at the key before its value is read, so a problem names it. It returns a
    // copy of the value, which the const references below keep alive.
    auto field = [&](const char* key) {
      ctx_.entry = outer + "." + key;
      return j[key];
    };
    if (j.contains("position")) {
      Vec3 p{0};
      FieldCodec<Vec3>::read(field("position"), p, ctx_);
      n.setLocalPosition(p);
    }
    if (j.contains("rotation")) {
      Quat q = identity();
      FieldCodec<Quat>::read(field("rotation"), q, ctx_);
      n.setLocalRotation(q);
    }
    if (j.contains("scale")) {
      const Json& s = field("scale");
      Vec3 v{1};
      // A single number scales all three axes: 2 gives (2, 2, 2).
      if (s.is_number()) {
        float one = 1;
        FieldCodec<float>::read(s, one, ctx_);
        v = Vec3(one);
      } else {
        FieldCodec<Vec3>::read(s, v, ctx_);
      }
      n.setLocalScale(v);
    }
    if (j.contains("tag")) {
      std::string tag;
      FieldCodec<std::string>::read(field("tag"), tag, ctx_);
      n.setTag(tag);
    }
    if (j.contains("layer")) {
      const Json& l = field("layer");
      // A value that is neither an integer nor a string leaves -1 here and meets the same refusal
      // as a number outside 0 to 31.
      int layer = -1;
      if (l.is_number_integer()) layer = layerNumber(l);
      else if (l.is_string()) layer = engine_.layerIndex(l.get<std::string>());
      if (layer < 0 || layer > 31) ctx_.fail("unknown layer " + shown(l));
      else n.setLayer(layer);
    }
    if (j.contains("active")) {
      bool active = true;
      FieldCodec<bool>::read(field("active"), active, ctx_);
      // Only ever switched off while building: nothing is running yet.
      if (!active) n.setActive(false);
    }
    ctx_.entry = outer;
  }

  void components(const Json& list, SceneNode& n) {
    const std::string outer = ctx_.entry;
    if (!list.is_array()) return ctx_.fail("\"components\" must be a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& c = list[i];
      ctx_.entry = outer + " components[" + std::to_string(i) + "]";
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
        ctx_.fail("a component needs a \"type\" naming a registered component");
        continue;
      }
      const std::string type = c["type"].get<std::string>();
      ctx_.entry += " (" + cutText(type) + ")";
      const ComponentType* t = engine_.registry().find(type);
      if (!t) {
        ctx_.fail("unknown component type '" + cutText(type) + "'");
        continue;
      }
      // Attached first and filled in place, so the component stays on the node even when one of
      // its fields is refused.
      Component& component = n.attachUnstarted(t->create());
      readComponent(*t, component, c);
    }
    ctx_.entry = outer;
  }

  // Used for new components and for overrides, so "enabled" is touched only when given. The whole
  // object goes on to readFields, with "type" and "enabled" still in it, so that call has to let
  // those keys pass.
  void readComponent(const ComponentType& t, Component& component, const Json& fields) {
    if (fields.contains("enabled")) {
      bool enabled = true;
      const std::string outer = ctx_.entry;
      ctx_.entry += ".enabled";
      FieldCodec<bool>::read(fields["enabled"], enabled, ctx_);
      ctx_.entry = outer;
      component.setEnabled(enabled);
    }
    t.readFields(component, fields, ctx_);
  }

  void overrides(const Json& map, SceneNode& root) {
    if (!map.is_object()) return ctx_.fail("\"overrides\" must map node paths to changes");
    const std::string outer = ctx_.entry;
    for (auto it = map.begin(); it != map.end(); ++it) {
      ctx_.entry = outer + " overrides['" + cutText(it.key()) + "']";
      SceneNode* target = it.key().empty() || it.key() == "." ? &root : root.find(it.key());
      if (!target) {
        ctx_.fail("no node '" + cutText(it.key()) + "' in the prefab");
        continue;
      }
      if (!it.value().is_object()) {
        ctx_.fail("expected an object of changes");
        continue;
      }
      const std::string here = ctx_.entry;
      for (auto ch = it.value().begin(); ch != it.value().end(); ++ch) {
        // Node properties are left for nodeProperties() after the loop; the remaining keys must
        // name component types.
        if (std::find(std::begin(kNodeKeys), std::end(kNodeKeys), ch.key()) != std::end(kNodeKeys))
          continue;
        ctx_.entry = here + " (" + cutText(ch.key()) + ")";
        const ComponentType* t = engine_.registry().find(ch.key());
        if (!t) {
          ctx_.fail("'" + cutText(ch.key()) + "' is neither a node property nor a component type");
          continue;
        }
        Component* found = nullptr;
        // Takes the first component that is an instance of the type, so with two of the same type
        // on a node the second cannot be overridden.
        for (std::size_t i = 0; i < target->componentCount() && !found; ++i)
          if (t->isInstance(target->componentAt(i))) found = &target->componentAt(i);
        if (!found) {
          ctx_.fail("the node has no " + cutText(ch.key()) + " to override");
          continue;
        }
        readComponent(*t, *found, ch.value());
      }
      // The loop leaves the last component's name on the entry; without this reset, node property
      // problems would be reported under that component.
      ctx_.entry = here;
      nodeProperties(it.value(), *target);
    }
    ctx_.entry = outer;
  }

  Engine& engine_;
  Scene& scene_;
  LoadContext ctx_;
  int depth_ = 0;
};

}  // namespace

namespace {

// The message of a failed load: the first problem, and how many more there were.
std::string summary(const LoadContext& ctx) {
  // Call only after a problem was recorded, as front() needs a non-empty list. Three problems give
  // the first one and "(and 2 more problems)".
  std::string message = ctx.errors.front();
  if (ctx.problemCount() > 1)
    message += " (and " + std::to_string(ctx.problemCount() - 1) + " more problems)";
  return message;
}

// Empties a scene that failed to build, newest node first.
void clear(Engine& engine, Scene& scene) {
  while (scene.rootCount() > 0) engine.destroyNow(*scene.root(scene.rootCount() - 1));
}

}  // namespace

namespace {

// Each component's own check of what the built file gave it (Component::checkLoaded).
void checkLoaded(const Scene& scene, LoadContext& ctx) {
  // An explicit stack of nodes with their paths, so the depth of the tree does not use up the call
  // stack.
  std::vector<std::pair<const SceneNode*, std::string>> open;
  for (std::size_t i = 0; i < scene.rootCount(); ++i) open.emplace_back(scene.root(i), scene.root(i)->name());
  while (!open.empty()) {
    // Copied out on purpose: a reference to the back element would dangle after pop_back().
    auto [node, path] = open.back();
    open.pop_back();
    for (std::size_t c = 0; c < node->componentCount(); ++c)
      if (auto problem = node->componentAt(c).checkLoaded())
        ctx.report(ctx.file + ": node '" + cutText(path) + "': " + *problem);
    for (std::size_t c = node->childCount(); c-- > 0;)
      open.emplace_back(node->child(c), path + "/" + node->child(c)->name());
  }
}

}  // namespace

std::optional<std::string> buildSceneFile(Engine& engine, Scene& scene,
                                          const std::filesystem::path& file) {
  std::string error;
  const Json* content = engine.scenes().content(file, error);
  if (!content) return error;
  Builder b(engine, scene);
  b.ctx().file = file.string();
  b.ctx().entry = "scene";
  if (!content->is_object() || !content->contains("nodes") || !(*content)["nodes"].is_array()) {
    b.ctx().fail("expected an object with a list \"nodes\"");
    // This return and the one in the counting loop need no clean-up, since no node has been built
    // yet.
    return summary(b.ctx());
  }
  for (auto it = content->begin(); it != content->end(); ++it)
    if (it.key() != "nodes") b.ctx().fail("unknown key '" + cutText(it.key()) + "'");
  const Json& nodes = (*content)["nodes"];
  // Counted first: a file that would expand past the limit, or whose prefabs include
  // themselves, builds nothing at all. The message names the entry that crosses the limit.
  Expansion expansion(engine);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    auto count = expansion.entry(nodes[i], error);
    if (count) total = saturatingAdd(total, *count);
    // Exactly kMaxNodes passes. With three entries of 100000 nodes each, the total reaches 300000
    // at nodes[2], and that entry is named.
    if (!count || total > kMaxNodes) {
      b.ctx().entry = "nodes[" + std::to_string(i) + "]";
      if (count) {
        error = "the scene " + tooMany(total);
        if (*count > 1) error += " (this entry places " + std::to_string(*count) + ")";
      }
      b.ctx().fail(error);
      return summary(b.ctx());
    }
  }
  b.ctx().entry.clear();
  for (std::size_t i = 0; i < nodes.size(); ++i) b.node(nodes[i], nullptr, "nodes[" + std::to_string(i) + "]");
  b.resolveReferences();
  // Runs only when fields and references all went in without a problem, so components are not
  // asked to judge a half-filled state.
  if (b.ctx().ok()) checkLoaded(scene, b.ctx());
  if (b.ctx().ok()) return std::nullopt;
  // Removes every top-level node, including those present before the call, so the scene passed in
  // should be a fresh one.
  clear(engine, scene);
  return summary(b.ctx());
}

std::optional<std::string> checkPrefab(Engine& engine, const std::string& prefab) {
  std::string error;
  // A new Expansion for each call, so the chain starts empty and no count is carried over from an
  // earlier check.
  auto count = Expansion(engine).prefab(prefab, error);
  if (!count) return error;
  if (*count > kMaxNodes) return "it " + tooMany(*count);
  return std::nullopt;
}

SceneNode* buildPrefab(Engine& engine, Scene& scene, SceneNode* parent, const std::string& prefab,
                       std::string& error) {
  Builder b(engine, scene);
  // Stand in for a file and entry in problems found before the prefab's own file is opened.
  b.ctx().file = "instantiate";
  b.ctx().entry = "'" + cutText(prefab) + "'";
  if (auto problem = checkPrefab(engine, prefab)) {
    b.ctx().fail(*problem);
    error = summary(b.ctx());
    return nullptr;
  }
  SceneNode* root = b.prefab(prefab, parent);
  b.resolveReferences();
  if (b.ctx().ok()) return root;
  // Destroys only the new instance, because the scene may hold other nodes that must stay.
  if (root) engine.destroyNow(*root);
  error = summary(b.ctx());
  return nullptr;
}

}  // namespace platform
