// Slip Away. The scene-file loader: node entries, components and their fields, prefab
// instances with overrides, and references resolved once the whole file is built.
#include "platform/scene/scene_file.h"

#include <algorithm>

#include "platform/scene/engine.h"

namespace platform {
namespace {

constexpr int kMaxPrefabDepth = 16;
constexpr std::string_view kNodeKeys[] = {"name",   "active",     "tag",      "layer",
                                          "position", "rotation", "scale",    "components",
                                          "children", "prefab",   "overrides"};

class Builder {
 public:
  Builder(Engine& engine, Scene& scene) : engine_(engine), scene_(scene) {
    ctx_.scene = &scene;
    ctx_.layerByName = [&engine](std::string_view name) { return engine.layerIndex(name); };
  }

  LoadContext& ctx() { return ctx_; }

  // Builds one node entry (and its subtree) under `parent`, or at the top of the scene.
  SceneNode* node(const Json& j, SceneNode* parent) {
    if (!j.is_object()) {
      ctx_.fail("expected a node object, got " + j.dump());
      return nullptr;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (std::find(std::begin(kNodeKeys), std::end(kNodeKeys), it.key()) == std::end(kNodeKeys))
        ctx_.fail("unknown node key '" + it.key() + "'");
    }
    SceneNode* n = nullptr;
    if (j.contains("prefab")) {
      if (!j["prefab"].is_string()) {
        ctx_.fail("\"prefab\" must be a path, got " + j["prefab"].dump());
        return nullptr;
      }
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
    if (j.contains("name") && j["name"].is_string()) n->setName(j["name"].get<std::string>());
    const std::string where = ctx_.entry;
    ctx_.entry = where + " '" + n->name() + "'";
    nodeProperties(j, *n);
    if (j.contains("components")) components(j["components"], *n);
    if (j.contains("overrides")) overrides(j["overrides"], *n);
    if (j.contains("children")) {
      const Json& children = j["children"];
      if (!children.is_array()) {
        ctx_.fail("\"children\" must be a list");
      } else {
        const std::string outer = ctx_.entry;
        for (std::size_t i = 0; i < children.size(); ++i) {
          ctx_.entry = outer + " children[" + std::to_string(i) + "]";
          node(children[i], n);
        }
        ctx_.entry = outer;
      }
    }
    ctx_.entry = where;
    return n;
  }

  // A prefab instance: the file's root with its own references resolved inside it.
  SceneNode* prefab(const std::string& path, SceneNode* parent) {
    if (depth_ >= kMaxPrefabDepth) {
      ctx_.fail("prefab '" + path + "' is nested deeper than " + std::to_string(kMaxPrefabDepth) +
                " (does a prefab contain itself?)");
      return nullptr;
    }
    std::string error;
    const Json* content = engine_.scenes().content(engine_.assetsRoot() / path, error);
    if (!content) {
      ctx_.fail("prefab '" + path + "': " + error);
      return nullptr;
    }
    const std::string file = ctx_.file, entry = ctx_.entry;
    SceneNode* base = ctx_.base;
    ctx_.file = (engine_.assetsRoot() / path).string();
    ctx_.entry = "root";
    ctx_.base = nullptr;
    ++depth_;
    std::size_t firstRef = ctx_.refs.size();
    SceneNode* root = node(*content, parent);
    --depth_;
    if (root) {
      // The prefab's own paths start at its root; pending ones made above were queued with the
      // outer base, so re-base the ones this file queued.
      for (std::size_t i = firstRef; i < ctx_.refs.size(); ++i)
        if (ctx_.refs[i].file == ctx_.file && ctx_.refs[i].base == nullptr) ctx_.refs[i].base = root;
    }
    ctx_.file = file;
    ctx_.entry = entry;
    ctx_.base = base;
    return root;
  }

  void resolveReferences() {
    for (auto& r : ctx_.takeRefs()) {
      SceneNode* target = nullptr;
      if (r.base) {
        target = (r.path == "." || r.path.empty()) ? r.base : r.base->find(r.path);
      } else {
        target = scene_.find(r.path);
      }
      if (!target) {
        ctx_.errors.push_back(r.file + ": " + r.entry + ": reference '" + r.path +
                              "' resolves to nothing");
        continue;
      }
      std::string problem = r.bind(*target);
      if (!problem.empty())
        ctx_.errors.push_back(r.file + ": " + r.entry + ": reference '" + r.path + "': " + problem);
    }
  }

 private:
  void nodeProperties(const Json& j, SceneNode& n) {
    const std::string outer = ctx_.entry;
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
      if (s.is_number()) v = Vec3(s.get<float>());
      else FieldCodec<Vec3>::read(s, v, ctx_);
      n.setLocalScale(v);
    }
    if (j.contains("tag")) {
      std::string tag;
      FieldCodec<std::string>::read(field("tag"), tag, ctx_);
      n.setTag(tag);
    }
    if (j.contains("layer")) {
      const Json& l = field("layer");
      int layer = -1;
      if (l.is_number_integer()) layer = l.get<int>();
      else if (l.is_string()) layer = engine_.layerIndex(l.get<std::string>());
      if (layer < 0 || layer > 31) ctx_.fail("unknown layer " + l.dump());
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
      ctx_.entry += " (" + type + ")";
      const ComponentType* t = engine_.registry().find(type);
      if (!t) {
        ctx_.fail("unknown component type '" + type + "'");
        continue;
      }
      Component& component = n.attachUnstarted(t->create());
      readComponent(*t, component, c);
    }
    ctx_.entry = outer;
  }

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
      ctx_.entry = outer + " overrides['" + it.key() + "']";
      SceneNode* target = it.key().empty() || it.key() == "." ? &root : root.find(it.key());
      if (!target) {
        ctx_.fail("no node '" + it.key() + "' in the prefab");
        continue;
      }
      if (!it.value().is_object()) {
        ctx_.fail("expected an object of changes");
        continue;
      }
      const std::string here = ctx_.entry;
      for (auto ch = it.value().begin(); ch != it.value().end(); ++ch) {
        if (std::find(std::begin(kNodeKeys), std::end(kNodeKeys), ch.key()) != std::end(kNodeKeys))
          continue;
        ctx_.entry = here + " (" + ch.key() + ")";
        const ComponentType* t = engine_.registry().find(ch.key());
        if (!t) {
          ctx_.fail("'" + ch.key() + "' is neither a node property nor a component type");
          continue;
        }
        Component* found = nullptr;
        for (std::size_t i = 0; i < target->componentCount() && !found; ++i)
          if (t->isInstance(target->componentAt(i))) found = &target->componentAt(i);
        if (!found) {
          ctx_.fail("the node has no " + ch.key() + " to override");
          continue;
        }
        readComponent(*t, *found, ch.value());
      }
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
  } else {
    for (auto it = content->begin(); it != content->end(); ++it)
      if (it.key() != "nodes") b.ctx().fail("unknown key '" + it.key() + "'");
    const Json& nodes = (*content)["nodes"];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      b.ctx().entry = "nodes[" + std::to_string(i) + "]";
      b.node(nodes[i], nullptr);
    }
    b.resolveReferences();
  }
  if (b.ctx().ok()) return std::nullopt;
  while (scene.rootCount() > 0) engine.destroyNow(*scene.root(scene.rootCount() - 1));
  std::string message = b.ctx().errors.front();
  if (b.ctx().errors.size() > 1)
    message += " (and " + std::to_string(b.ctx().errors.size() - 1) + " more problems)";
  return message;
}

SceneNode* buildPrefab(Engine& engine, Scene& scene, SceneNode* parent, const std::string& prefab,
                       std::string& error) {
  Builder b(engine, scene);
  b.ctx().file = "instantiate";
  b.ctx().entry = "'" + prefab + "'";
  SceneNode* root = b.prefab(prefab, parent);
  b.resolveReferences();
  if (b.ctx().ok()) return root;
  if (root) engine.destroyNow(*root);
  error = b.ctx().errors.front();
  return nullptr;
}

}  // namespace platform
