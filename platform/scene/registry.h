// Slip Away. The component registry: each component type declares its scene-file fields once,
// and the scene loader sets them by name. Field values are read by FieldCodec<V>, which knows
// the basic types, vectors, colours, rotations, enums (EnumNames), structs with a describe(),
// and references to nodes and components by path (resolved after the whole file is built).
// A list or a reference read again (a prefab override) replaces the value read before, and
// the references that value was still waiting for.
//
// A component type describes itself with a static member:
//   static void describe(platform::Fields<MyComponent>& f) {
//     Base::describe(f);                       // inherit the base's fields
//     f.add("speed", &MyComponent::speed);
//   }
// and is registered with registry.add<MyComponent>("MyComponent").
// The same describe() names the methods a scene may call by name (scene events, see
// scene_event.h): f.method("PlayNow", &MyComponent::PlayNow); they take no arguments and any
// result is dropped.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_node.h"

namespace platform {

using Json = nlohmann::json;
class Scene;

// Text from a file as a message quotes it: cut to a readable length ("..." marks the cut).
std::string cutText(std::string_view text, std::size_t most = 80);
// A value as a message shows it: its JSON text, cut the same way.
std::string shown(const Json& j);

// The chain of node entries the loader is inside ("nodes[2] 'Crowd' children[0] 'Person'"),
// one link per level shared by everything read below it, so a deep tree costs linear memory.
struct LoadPlace {
  std::shared_ptr<const LoadPlace> outer;
  std::string step;  // this level's part: "nodes[2] 'Crowd'", " children[0] 'Person'"
  static std::string text(const LoadPlace* place);  // the whole chain, outermost first
};

// Where the loader is, for messages and for references still to be resolved.
struct LoadContext {
  // Messages kept for one load; later problems are only counted.
  static constexpr std::size_t kMaxMessages = 50;

  struct PendingRef {
    std::string path;
    std::string entry;  // below `place`
    SceneNode* base = nullptr;  // paths resolve below this node; null: from the scene's top
    std::function<std::string(SceneNode&)> bind;  // returns a problem, or empty on success
    std::string file;
    std::shared_ptr<const LoadPlace> place;
  };
  std::string file;
  std::shared_ptr<const LoadPlace> place;  // the node entry being read; null outside nodes
  std::string entry;                       // where below `place`: " components[1] (Probe).speed"
  Scene* scene = nullptr;
  SceneNode* base = nullptr;
  std::function<int(std::string_view)> layerByName;  // -1 when unknown
  std::vector<std::string> errors;  // the first kMaxMessages problems
  std::vector<PendingRef> refs;  // in the order queued; a dropped one has no bind

  // The problem, after the file and the entry; overlong problems are cut.
  void fail(const std::string& problem);
  // A whole message that already names its file and entry.
  void report(std::string message);
  bool ok() const { return errors.empty(); }
  std::size_t problemCount() const { return errors.size() + uncounted_; }
  // "file: entry" for a message about the entry `below` the node entry `at` of `file`.
  static std::string where(const std::string& file, const LoadPlace* at, std::string_view below);

  // Reads a value that replaces what it held (a reference, a list) through `read`. What the
  // value queued when it was read before is dropped first: a prefab override reads the field
  // again before anything resolves, and the old entries would write into storage it freed.
  template <class Read>
  void replace(const void* value, Read&& read) {
    if (auto it = queuedBy_.find(value); it != queuedBy_.end()) {
      for (std::size_t i = it->second.first; i < it->second.second; ++i) refs[i].bind = nullptr;
      queuedBy_.erase(it);
    }
    const std::size_t first = refs.size();
    read();
    if (refs.size() > first) queuedBy_[value] = {first, refs.size()};
  }
  // The references still to resolve, in the order they were queued, without the dropped ones.
  std::vector<PendingRef> takeRefs() {
    std::vector<PendingRef> live;
    for (auto& r : refs)
      if (r.bind) live.push_back(std::move(r));
    refs.clear();
    queuedBy_.clear();
    return live;
  }

 private:
  // The range of `refs` each replacing value queued, by the value's address. Entries of values
  // inside a replaced list stay behind, but their ranges lie within the list's, already dropped.
  std::unordered_map<const void*, std::pair<std::size_t, std::size_t>> queuedBy_;
  std::size_t uncounted_ = 0;  // problems past kMaxMessages
};

// Names of an enum's values in scene files. Specialise with PLATFORM_ENUM_NAMES.
template <class E>
struct EnumNames;

#define PLATFORM_ENUM_NAMES(E, ...)                                              \
  template <>                                                                    \
  struct platform::EnumNames<E> {                                                \
    static constexpr std::pair<E, std::string_view> values[] = {__VA_ARGS__};    \
  }

template <class V, class Enable = void>
struct FieldCodec;

template <class T>
class Fields {
 public:
  struct Field {
    std::string name;
    std::function<void(T&, const Json&, LoadContext&)> read;
  };
  template <class V, class Owner>
  Fields& add(std::string name, V Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>);
    fields_.push_back({std::move(name), [member](T& object, const Json& value, LoadContext& ctx) {
                         FieldCodec<V>::read(value, object.*member, ctx);
                       }});
    return *this;
  }
  // A field read through a custom function (for values that need checking or conversion).
  Fields& add(std::string name, std::function<void(T&, const Json&, LoadContext&)> read) {
    fields_.push_back({std::move(name), std::move(read)});
    return *this;
  }
  const Field* find(std::string_view name) const {
    for (auto& f : fields_)
      if (f.name == name) return &f;
    return nullptr;
  }
  const std::vector<Field>& all() const { return fields_; }

  struct Method {
    std::string name;
    std::function<void(T&)> call;
  };
  // A method that scene events may call by name.
  template <class R, class Owner>
  Fields& method(std::string name, R (Owner::*member)()) {
    static_assert(std::is_base_of_v<Owner, T>);
    methods_.push_back({std::move(name), [member](T& object) { (object.*member)(); }});
    return *this;
  }
  const Method* findMethod(std::string_view name) const {
    for (auto& m : methods_)
      if (m.name == name) return &m;
    return nullptr;
  }
  const std::vector<Method>& methods() const { return methods_; }

 private:
  std::vector<Field> fields_;
  std::vector<Method> methods_;
};

template <class T>
concept Describable = requires(Fields<T>& f) { T::describe(f); };

// Reads every key of `object` into `target` through `fields`; unknown keys are errors.
// Keys in `skip` are left to the caller.
template <class T>
void readFields(const Fields<T>& fields, const Json& object, T& target, LoadContext& ctx,
                std::initializer_list<std::string_view> skip = {}) {
  if (!object.is_object()) return ctx.fail("expected an object, got " + shown(object));
  const std::string outer = ctx.entry;
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool skipped = false;
    for (auto s : skip) skipped = skipped || s == it.key();
    if (skipped) continue;
    ctx.entry = outer + "." + it.key();
    if (const auto* f = fields.find(it.key())) {
      f->read(target, it.value(), ctx);
    } else {
      ctx.fail("unknown field '" + it.key() + "'");
    }
  }
  ctx.entry = outer;
}

template <class T>
const Fields<T>& fieldsOf() {
  static const Fields<T> fields = [] {
    Fields<T> f;
    if constexpr (Describable<T>) T::describe(f);
    return f;
  }();
  return fields;
}

// ---- Codecs -------------------------------------------------------------------------------

template <>
struct FieldCodec<bool> {
  static void read(const Json& j, bool& v, LoadContext& ctx) {
    if (!j.is_boolean()) return ctx.fail("expected true or false, got " + shown(j));
    v = j.get<bool>();
  }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
  static void read(const Json& j, V& v, LoadContext& ctx) {
    if (!j.is_number_integer()) return ctx.fail("expected an integer, got " + shown(j));
    bool fits = false;
    if (j.is_number_unsigned()) {
      fits = j.get<unsigned long long>() <=
             static_cast<unsigned long long>(std::numeric_limits<V>::max());
    } else {
      const long long wide = j.get<long long>();
      fits = wide >= static_cast<long long>(std::numeric_limits<V>::min()) &&
             (wide < 0 || static_cast<unsigned long long>(wide) <=
                              static_cast<unsigned long long>(std::numeric_limits<V>::max()));
    }
    if (!fits) return ctx.fail("integer out of range: " + shown(j));
    v = j.get<V>();
  }
};

// A number that fits the field's type: a float field refuses 1e300 instead of turning it into
// infinity.
bool numberFits(const Json& j, double most);

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
  static void read(const Json& j, V& v, LoadContext& ctx) {
    if (!j.is_number()) return ctx.fail("expected a number, got " + shown(j));
    if (!numberFits(j, static_cast<double>(std::numeric_limits<V>::max())))
      return ctx.fail("number out of range: " + shown(j));
    v = j.get<V>();
  }
};

template <>
struct FieldCodec<std::string> {
  static void read(const Json& j, std::string& v, LoadContext& ctx) {
    if (!j.is_string()) return ctx.fail("expected a string, got " + shown(j));
    v = j.get<std::string>();
  }
};

bool readFloats(const Json& j, float* out, std::size_t count, LoadContext& ctx);

template <>
struct FieldCodec<Vec2> {
  static void read(const Json& j, Vec2& v, LoadContext& ctx) { readFloats(j, &v.x, 2, ctx); }
};
template <>
struct FieldCodec<Vec3> {
  static void read(const Json& j, Vec3& v, LoadContext& ctx) { readFloats(j, &v.x, 3, ctx); }
};
// Three numbers: Euler angles in degrees; four: x, y, z, w.
template <>
struct FieldCodec<Quat> {
  static void read(const Json& j, Quat& v, LoadContext& ctx);
};
// [r, g, b], [r, g, b, a] or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Rgba> {
  static void read(const Json& j, Rgba& v, LoadContext& ctx);
};
// A layer number from a file: 0..31, or -1 for anything else.
int layerNumber(const Json& j);
// An integer bit mask, or a list of layer numbers or names.
template <>
struct FieldCodec<LayerSet> {
  static void read(const Json& j, LayerSet& v, LoadContext& ctx);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void read(const Json& j, E& v, LoadContext& ctx) {
    if (j.is_string()) {
      for (const auto& [value, name] : EnumNames<E>::values)
        if (name == j.get<std::string>()) {
          v = value;
          return;
        }
    } else if (j.is_number_integer()) {
      for (const auto& [value, name] : EnumNames<E>::values)
        if (static_cast<long long>(value) == j.get<long long>()) {
          v = value;
          return;
        }
    }
    std::string names;
    for (const auto& [value, name] : EnumNames<E>::values)
      names += (names.empty() ? "" : ", ") + std::string(name);
    ctx.fail("expected one of " + names + ", got " + shown(j));
  }
};

template <class V>
struct FieldCodec<std::vector<V>> {
  static void read(const Json& j, std::vector<V>& v, LoadContext& ctx) {
    if (!j.is_array()) return ctx.fail("expected a list, got " + shown(j));
    // A list read again (an override) replaces the whole list, entries and their references.
    ctx.replace(&v, [&] {
      v.clear();
      v.resize(j.size());  // sized once: references into it stay valid until resolved
      const std::string outer = ctx.entry;
      for (std::size_t i = 0; i < j.size(); ++i) {
        ctx.entry = outer + "[" + std::to_string(i) + "]";
        FieldCodec<V>::read(j[i], v[i], ctx);
      }
      ctx.entry = outer;
    });
  }
};

template <class S>
struct FieldCodec<S, std::enable_if_t<Describable<S> && !std::is_base_of_v<Component, S>>> {
  static void read(const Json& j, S& v, LoadContext& ctx) { readFields(fieldsOf<S>(), j, v, ctx); }
};

// A node or component by path from the file's top ("Managers/Level"); null leaves it empty.
template <class T>
struct FieldCodec<Ref<T>> {
  static void read(const Json& j, Ref<T>& ref, LoadContext& ctx) {
    if (!j.is_null() && !j.is_string()) return ctx.fail("expected a path, got " + shown(j));
    // An override's path (or null) replaces the prefab's, which must not bind after it.
    ctx.replace(&ref, [&] {
      ref.reset();
      if (j.is_null()) return;
      auto bind = [target = &ref](SceneNode& node) -> std::string {
        if constexpr (std::is_same_v<T, SceneNode>) {
          target->reset(&node);
        } else {
          T* c = node.getComponent<T>();
          if (!c) return "the node has no component of the referenced type";
          target->reset(c);
        }
        return {};
      };
      ctx.refs.push_back(
          {j.get<std::string>(), ctx.entry, ctx.base, std::move(bind), ctx.file, ctx.place});
    });
  }
};

// A prefab file by path under the assets folder; checked when the scene loads (it must read,
// and it must not include itself nor expand to more nodes than an instance may hold).
struct PrefabRef {
  std::string path;
  bool empty() const { return path.empty(); }
};
template <>
struct FieldCodec<PrefabRef> {
  static void read(const Json& j, PrefabRef& v, LoadContext& ctx);
};

// The name of a scene of the build list; a name not in the list is refused when the file loads.
struct SceneName {
  std::string name;
  SceneName() = default;
  SceneName(std::string n) : name(std::move(n)) {}  // NOLINT: reads like the string it holds
  SceneName(const char* n) : name(n) {}             // NOLINT
  operator const std::string&() const { return name; }  // NOLINT
  bool operator==(const SceneName&) const = default;
};
template <>
struct FieldCodec<SceneName> {
  static void read(const Json& j, SceneName& v, LoadContext& ctx);
};

// ---- The registry ---------------------------------------------------------------------------

// A method of a component, bound by name: call it with a component of the type it came from.
using ComponentMethod = std::function<void(Component&)>;

struct ComponentType {
  std::string name;
  std::type_index type = std::type_index(typeid(void));
  std::function<std::unique_ptr<Component>()> create;
  std::function<bool(const Component&)> isInstance;
  std::function<void(Component&, const Json&, LoadContext&)> readFields;
  // The first component on the node that is of this type or derives from it; null if none.
  std::function<Component*(SceneNode&)> findOn;
  // The method of that name a scene may call (empty when the type declares none by that name),
  // and the names it declares.
  std::function<ComponentMethod(std::string_view)> method;
  std::function<std::vector<std::string>()> methodNames;
};

class ComponentRegistry {
 public:
  template <class T>
  void add(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    ComponentType t;
    t.name = std::move(name);
    t.type = std::type_index(typeid(T));
    t.create = [] { return std::make_unique<T>(); };
    t.isInstance = [](const Component& c) { return typeid(c) == typeid(T); };
    t.readFields = [](Component& c, const Json& j, LoadContext& ctx) {
      readFields(fieldsOf<T>(), j, static_cast<T&>(c), ctx, {"type", "enabled"});
    };
    t.findOn = [](SceneNode& node) -> Component* { return node.getComponent<T>(); };
    t.method = [](std::string_view name) -> ComponentMethod {
      const auto* m = fieldsOf<T>().findMethod(name);
      if (!m) return {};
      return [call = m->call](Component& c) {
        if (T* object = dynamic_cast<T*>(&c)) call(*object);
      };
    };
    t.methodNames = [] {
      std::vector<std::string> names;
      for (const auto& m : fieldsOf<T>().methods()) names.push_back(m.name);
      return names;
    };
    put(std::move(t));
  }
  const ComponentType* find(std::string_view name) const;
  const ComponentType* find(std::type_index type) const;
  std::size_t size() const { return types_.size(); }

 private:
  void put(ComponentType type);
  std::vector<ComponentType> types_;
};

}  // namespace platform
