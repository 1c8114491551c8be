// Slip Away. The component registry and the codecs that need more than a line.
#include "platform/scene/registry.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_file.h"

namespace platform {

// A text over the limit gives up three bytes for the dots: with the default 80, an 81-byte text
// keeps at most 77 bytes plus "...". The limit counts bytes, not characters.
std::string cutText(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  // When the first dropped byte is a continuation byte, the cut falls inside a character, so the
  // loop below steps back to that character's lead byte and drops it whole.
  std::size_t keep = most > 3 ? most - 3 : 0;
  // Never end inside a UTF-8 sequence.
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return std::string(text.substr(0, keep)) + "...";
}

std::string shown(const Json& j) {
  // Invalid UTF-8 in a string is shown replaced, not thrown about.
  return cutText(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string LoadPlace::text(const LoadPlace* place) {
  std::vector<const std::string*> steps;
  // The links only point outwards, so the steps are gathered innermost first and joined in
  // reverse. A null place gives an empty string.
  for (const LoadPlace* p = place; p; p = p->outer.get()) steps.push_back(&p->step);
  std::string out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += **it;
  return out;
}

std::string LoadContext::where(const std::string& file, const LoadPlace* at,
                               std::string_view below) {
  return file + ": " + LoadPlace::text(at) + std::string(below);
}

// The place and entry are taken as they stand at the call, so readers must set `entry` before they
// read a value. From the 51st problem on only the count grows, which keeps problemCount() exact.
void LoadContext::fail(const std::string& problem) {
  if (errors.size() >= kMaxMessages) {
    ++uncounted_;
    return;
  }
  errors.push_back(where(file, place.get(), entry) + ": " + cutText(problem, 400));
}

void LoadContext::report(std::string message) {
  if (errors.size() >= kMaxMessages) {
    ++uncounted_;
    return;
  }
  errors.push_back(std::move(message));
}

bool numberFits(const Json& j, double most) {
  if (!j.is_number_float()) return true;  // any integer fits a float, if not exactly
  const double d = j.get<double>();
  return std::isfinite(d) && std::abs(d) <= most;
}

// Floats are refused even when whole, so 3.0 gives -1. Unsigned values are compared unsigned,
// because a huge one read as signed could wrap to a negative number.
int layerNumber(const Json& j) {
  if (!j.is_number_integer()) return -1;
  if (j.is_number_unsigned()) return j.get<unsigned long long>() <= 31 ? j.get<int>() : -1;
  const long long n = j.get<long long>();
  return n >= 0 && n <= 31 ? static_cast<int>(n) : -1;
}

// All elements are checked before the first is written, so a refused list leaves `out` as it was.
// `out` must have room for `count` floats.
bool readFloats(const Json& j, float* out, std::size_t count, LoadContext& ctx) {
  auto refuse = [&] {
    ctx.fail("expected a list of " + std::to_string(count) + " numbers, got " + shown(j));
    return false;
  };
  if (!j.is_array() || j.size() != count) return refuse();
  for (std::size_t i = 0; i < count; ++i) {
    if (!j[i].is_number()) return refuse();
    if (!numberFits(j[i], std::numeric_limits<float>::max())) {
      ctx.fail("number out of range: " + shown(j[i]));
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = j[i].get<float>();
  return true;
}

void FieldCodec<Quat>::read(const Json& j, Quat& v, LoadContext& ctx) {
  if (j.is_array() && j.size() == 4) {
    float q[4];
    // The file lists x, y, z, w but the constructor takes w first, hence q[3] in front: [0, 0, 0,
    // 1] is no rotation.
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
      // Alpha starts at 1 for the six-digit form. Each pair of digits fills one slot, i = 1, 3, 5,
      // 7 going to 0, 1, 2, 3, so "#ff8000" reads as 1, about 0.502, 0, 1.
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
    return ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got " + shown(j));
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
    // Signed and unsigned values are tested apart, so -1 is refused rather than becoming a mask
    // with all bits set.
    const bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= 0xFFFFFFFFull
                                             : j.get<long long>() >= 0 && j.get<long long>() <= 0xFFFFFFFFll;
    if (!fits) return ctx.fail("layer mask out of range: " + shown(j));
    const long long bits = j.get<long long>();
    v.bits = static_cast<std::uint32_t>(bits);
    return;
  }
  if (!j.is_array()) return ctx.fail("expected a layer mask or a list of layers, got " + shown(j));
  // Built aside and assigned at the end, so one unknown layer leaves the old mask in place. [0, 3]
  // gives bits 1 | 8 = 9, repeats change nothing, and an empty list gives an empty mask.
  LayerSet out;
  for (const Json& l : j) {
    int layer = -1;
    if (l.is_number_integer()) layer = layerNumber(l);
    else if (l.is_string() && ctx.layerByName) layer = ctx.layerByName(l.get<std::string>());
    // Also catches a name when no `layerByName` is set, and keeps the shift below within 32 bits.
    if (layer < 0 || layer > 31) return ctx.fail("unknown layer " + shown(l));
    out.bits |= 1u << layer;
  }
  v = out;
}

void FieldCodec<PrefabRef>::read(const Json& j, PrefabRef& v, LoadContext& ctx) {
  if (j.is_null()) {
    v.path.clear();
    return;
  }
  if (!j.is_string()) return ctx.fail("expected a prefab path, got " + shown(j));
  // The check runs before the assignment, so a prefab that fails it leaves the previous path
  // standing.
  if (auto problem = checkPrefab(Engine::current(), j.get<std::string>()))
    return ctx.fail("prefab " + shown(j) + ": " + *problem);
  v.path = j.get<std::string>();
}

void FieldCodec<SceneName>::read(const Json& j, SceneName& v, LoadContext& ctx) {
  if (!j.is_string()) return ctx.fail("expected a scene name, got " + shown(j));
  const std::string name = j.get<std::string>();
  const SceneManager& scenes = Engine::current().scenes();
  // Before a build list is known (a tool, a test) any name is taken.
  if (!scenes.buildList().empty() && scenes.buildIndexOf(name) < 0)
    return ctx.fail("scene '" + name + "' is not in the build list");
  v.name = name;
}

// The pointer leads into `types_`, so registering another type may invalidate it; look it up again
// rather than keeping it.
const ComponentType* ComponentRegistry::find(std::string_view name) const {
  for (auto& t : types_)
    if (t.name == name) return &t;
  return nullptr;
}

// Matches the exact type, not a base. A type registered under two names yields the one registered
// first.
const ComponentType* ComponentRegistry::find(std::type_index type) const {
  for (auto& t : types_)
    if (t.type == type) return &t;
  return nullptr;
}

void ComponentRegistry::put(ComponentType type) {
  for (auto& t : types_) {
    if (t.name == type.name) {
      // Replaced in place, so the entry keeps its position and names stay unique.
      t = std::move(type);  // registering again replaces (tests re-register freely)
      return;
    }
  }
  types_.push_back(std::move(type));
}

}  // namespace platform
