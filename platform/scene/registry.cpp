// Slip Away. The component registry and the codecs that need more than a line.
#include "platform/scene/registry.h"

#include <filesystem>

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace platform {

bool readFloats(const Json& j, float* out, std::size_t count, LoadContext& ctx) {
  if (!j.is_array() || j.size() != count) {
    ctx.fail("expected a list of " + std::to_string(count) + " numbers, got " + j.dump());
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!j[i].is_number()) {
      ctx.fail("expected a list of " + std::to_string(count) + " numbers, got " + j.dump());
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = j[i].get<float>();
  return true;
}

void FieldCodec<Quat>::read(const Json& j, Quat& v, LoadContext& ctx) {
  if (j.is_array() && j.size() == 4) {
    float q[4];
    if (readFloats(j, q, 4, ctx)) v = glm::normalize(Quat(q[3], q[0], q[1], q[2]));
    return;
  }
  Vec3 e{0};
  if (readFloats(j, &e.x, 3, ctx)) v = fromEuler(e);
}

void FieldCodec<Rgba>::read(const Json& j, Rgba& v, LoadContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (s.size() == 7 || s.size() == 9) {
      float parts[4] = {0, 0, 0, 1};
      bool ok = s[0] == '#';
      for (std::size_t i = 1; ok && i < s.size(); i += 2) {
        int hi = hex(s[i]), lo = hex(s[i + 1]);
        ok = hi >= 0 && lo >= 0;
        if (ok) parts[(i - 1) / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) {
        v = {parts[0], parts[1], parts[2], parts[3]};
        return;
      }
    }
    return ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got " + j.dump());
  }
  if (j.is_array() && j.size() == 3) {
    float c[3];
    if (readFloats(j, c, 3, ctx)) v = {c[0], c[1], c[2], 1};
    return;
  }
  float c[4];
  if (readFloats(j, c, 4, ctx)) v = {c[0], c[1], c[2], c[3]};
}

void FieldCodec<LayerSet>::read(const Json& j, LayerSet& v, LoadContext& ctx) {
  if (j.is_number_unsigned() || j.is_number_integer()) {
    long long bits = j.get<long long>();
    if (bits < 0 || bits > 0xFFFFFFFFll) return ctx.fail("layer mask out of range: " + j.dump());
    v.bits = static_cast<std::uint32_t>(bits);
    return;
  }
  if (!j.is_array()) return ctx.fail("expected a layer mask or a list of layers, got " + j.dump());
  LayerSet out;
  for (const Json& l : j) {
    int layer = -1;
    if (l.is_number_integer()) layer = l.get<int>();
    else if (l.is_string() && ctx.layerByName) layer = ctx.layerByName(l.get<std::string>());
    if (layer < 0 || layer > 31) return ctx.fail("unknown layer " + l.dump());
    out.bits |= 1u << layer;
  }
  v = out;
}

void FieldCodec<PrefabRef>::read(const Json& j, PrefabRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v.path.clear();
    return;
  }
  if (!j.is_string()) return ctx.fail("expected a prefab path, got " + j.dump());
  Engine& engine = Engine::current();
  std::string error;
  if (!engine.scenes().content(engine.assetsRoot() / j.get<std::string>(), error))
    return ctx.fail("prefab " + j.dump() + ": " + error);
  v.path = j.get<std::string>();
}

void FieldCodec<SceneName>::read(const Json& j, SceneName& v, LoadContext& ctx) {
  if (!j.is_string()) return ctx.fail("expected a scene name, got " + j.dump());
  const std::string name = j.get<std::string>();
  const SceneManager& scenes = Engine::current().scenes();
  // Before a build list is known (a tool, a test) any name is taken.
  if (!scenes.buildList().empty() && scenes.buildIndexOf(name) < 0)
    return ctx.fail("scene '" + name + "' is not in the build list");
  v.name = name;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
  for (auto& t : types_)
    if (t.name == name) return &t;
  return nullptr;
}

const ComponentType* ComponentRegistry::find(std::type_index type) const {
  for (auto& t : types_)
    if (t.type == type) return &t;
  return nullptr;
}

void ComponentRegistry::put(ComponentType type) {
  for (auto& t : types_) {
    if (t.name == type.name) {
      t = std::move(type);  // registering again replaces (tests re-register freely)
      return;
    }
  }
  types_.push_back(std::move(type));
}

}  // namespace platform
