// Slip Away. Materials, the shared-material library and the material field codec.
#include "platform/render/material.h"

#include <algorithm>
#include <fstream>

#include "platform/core/log.h"

namespace platform {
namespace {

// Holds shader properties by name, and shares whole materials by name. A Material keeps separate
// lists for colours, numbers and texture names, searched in order and written through put(); its
// setters raise a version so that a change can be noticed. readMaterial fills a material from
// JSON, choosing the list by the form of the value, for library files and inline descriptions
// alike. Materials::add merges into an entry of the same name, so pointers handed out earlier stay
// current. The pointer findIn returns goes into the vector and may dangle after the next put().
template <class V>
const Material::Property<V>* findIn(const std::vector<Material::Property<V>>& list,
                                    std::string_view name) {
  for (auto& p : list)
    if (p.name == name) return &p;
  return nullptr;
}

// Overwrites in place, so a name occurs at most once per list. The same name can still stand in
// two lists, say as a number and as a colour.
template <class V>
void put(std::vector<Material::Property<V>>& list, std::string_view name, V value) {
  for (auto& p : list)
    if (p.name == name) {
      p.value = std::move(value);
      return;
    }
  list.push_back({std::string(name), std::move(value)});
}

// texture() returns a reference, so its answer for an unset property must outlive the call.
const std::string kNoTexture;

}  // namespace

Material::Material(std::string name, ShaderKind shader) : name_(std::move(name)), shader_(shader) {}

void Material::setShader(ShaderKind shader) {
  shader_ = shader;
  ++version_;
}

bool Material::transparent() const {
  if (transparent_ || shader_ == ShaderKind::Flag) return true;
  auto* c = findIn(colors_, "_Color");
  // The margin absorbs rounding: an alpha of 0.9995 still counts as opaque, 0.99 does not. Without
  // a "_Color" the material is opaque unless the flag or shader says otherwise.
  return c && c->value.w < 0.999f;
}

void Material::setTransparent(bool transparent) {
  transparent_ = transparent;
  ++version_;
}

bool Material::hasColor(std::string_view property) const { return findIn(colors_, property); }

Rgba Material::color(std::string_view property) const {
  const Vec4 v = vector(property);
  return {v.x, v.y, v.z, v.w};
}

void Material::setColor(std::string_view property, const Rgba& value) {
  setVector(property, Vec4(value.r, value.g, value.b, value.a));
}

// An unset property reads as all zeros, alpha included; hasColor() tells it from a stored zero.
Vec4 Material::vector(std::string_view property) const {
  auto* p = findIn(colors_, property);
  return p ? p->value : Vec4(0);
}

void Material::setVector(std::string_view property, const Vec4& value) {
  put(colors_, property, value);
  ++version_;
}

bool Material::hasFloat(std::string_view property) const { return findIn(floats_, property); }

float Material::getFloat(std::string_view property, float fallback) const {
  auto* p = findIn(floats_, property);
  return p ? p->value : fallback;
}

void Material::setFloat(std::string_view property, float value) {
  put(floats_, property, value);
  ++version_;
}

bool Material::hasTexture(std::string_view property) const { return findIn(textures_, property); }

const std::string& Material::texture(std::string_view property) const {
  auto* p = findIn(textures_, property);
  return p ? p->value : kNoTexture;
}

void Material::setTexture(std::string_view property, std::string pictureName) {
  put(textures_, property, std::move(pictureName));
  ++version_;
}

// The lists are replaced whole, so properties that `other` lacks disappear here. The name stays,
// and the version is raised instead of copied, so that it never steps back.
void Material::copyPropertiesFrom(const Material& other) {
  if (&other == this) return;
  shader_ = other.shader_;
  transparent_ = other.transparent_;
  colors_ = other.colors_;
  floats_ = other.floats_;
  textures_ = other.textures_;
  ++version_;
}

void readMaterial(const Json& j, Material& m, LoadContext& ctx) {
  if (!j.is_object()) return ctx.fail("expected a material description, got " + j.dump());
  const std::string outer = ctx.entry;
  for (auto it = j.begin(); it != j.end(); ++it) {
    // Errors name the full path, such as "Sky._Color1". The caller's entry is put back after the
    // loop.
    ctx.entry = outer + "." + it.key();
    const Json& v = it.value();
    if (it.key() == "shader") {
      ShaderKind kind = m.shader();
      FieldCodec<ShaderKind>::read(v, kind, ctx);
      m.setShader(kind);
    } else if (it.key() == "transparent") {
      bool t = false;
      FieldCodec<bool>::read(v, t, ctx);
      m.setTransparent(t);
    } else if (it.key().empty() || it.key()[0] != '_') {
      ctx.fail("unknown material key '" + it.key() + "' (properties start with '_')");
    } else if (v.is_number()) {
      // The form of the value decides the kind: a number is a float, an array or a string starting
      // with '#' is a colour, any other string is a picture name. A picture name therefore cannot
      // start with '#'.
      m.setFloat(it.key(), v.get<float>());
    } else if (v.is_array() || (v.is_string() && v.get<std::string>().starts_with("#"))) {
      Rgba c;
      FieldCodec<Rgba>::read(v, c, ctx);
      m.setColor(it.key(), c);
    } else if (v.is_string()) {
      m.setTexture(it.key(), v.get<std::string>());
    } else {
      ctx.fail("expected a colour, a number or a picture name, got " + v.dump());
    }
  }
  ctx.entry = outer;
}

Materials::Materials(Engine& engine) {
  // The built-in materials come before the folder, so a file can redefine them. It replaces all
  // their properties: a "Default" without "_OutlineColor" loses the outline colour.
  auto def = add("Default", ShaderKind::Toon);
  def->setColor("_Color", Rgba::white());
  def->setColor("_OutlineColor", Rgba(0.12f, 0.12f, 0.16f));
  auto sky = add("Sky", ShaderKind::Sky);
  sky->setColor("_Color1", Rgba(0.38f, 0.70f, 1.0f));
  sky->setColor("_Color3", Rgba(0.98f, 0.89f, 0.80f));
  loadFolder(engine.assetsRoot() / "materials");
}

void Materials::loadFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // A missing folder is no error; the built-in materials remain.
  if (!std::filesystem::is_directory(folder, ec)) return;
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory order is unspecified. Sorting makes the outcome repeatable when two files define the
  // same name: b.json wins over a.json.
  std::sort(files.begin(), files.end());
  for (auto& file : files) {
    std::ifstream in(file);
    // With exceptions turned off, bad JSON comes back as a discarded value, so one broken file
    // does not stop the others.
    Json j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      Log::error(file.string() + ": expected an object of material name -> description");
      continue;
    }
    LoadContext ctx;
    ctx.file = file.string();
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto m = std::make_shared<Material>(it.key());
      ctx.entry = it.key();
      readMaterial(it.value(), *m, ctx);
      // Added only once filled, because add() may copy its properties into an existing entry.
      // Errors do not keep a material out: it goes in with the keys that could be read.
      add(m);
    }
    for (auto& e : ctx.errors) Log::error(e);
  }
}

MaterialPtr Materials::find(std::string_view name) const {
  for (auto& m : materials_)
    if (m->name() == name) return m;
  return nullptr;
}

MaterialPtr Materials::add(std::string name, ShaderKind shader) {
  return add(std::make_shared<Material>(std::move(name), shader));
}

// Use the returned pointer, not the argument: when the name is taken they are different objects,
// and later changes to the argument do not reach the library.
MaterialPtr Materials::add(MaterialPtr material) {
  for (auto& m : materials_)
    if (m->name() == material->name()) {
      // Renderers already holding the old one see the new properties: it stays the same object.
      m->copyPropertiesFrom(*material);
      return m;
    }
  materials_.push_back(material);
  return material;
}

std::vector<std::string> Materials::names() const {
  std::vector<std::string> out;
  for (auto& m : materials_) out.push_back(m->name());
  return out;
}

// A name gives the shared library object, while an inline description gives a new material that
// stays out of the library. On an unknown name or a wrong type `v` is left as it was.
void FieldCodec<MaterialPtr>::read(const Json& j, MaterialPtr& v, LoadContext& ctx) {
  Engine* engine = Engine::currentOrNull();
  if (j.is_string()) {
    // Without an engine there is no library, so any name fails as unknown.
    MaterialPtr m = engine ? engine->system<Materials>().find(j.get<std::string>()) : nullptr;
    if (!m) return ctx.fail("unknown material '" + j.get<std::string>() + "'");
    v = m;
  } else if (j.is_object()) {
    auto m = std::make_shared<Material>(ctx.entry);
    readMaterial(j, *m, ctx);
    v = m;
  } else {
    ctx.fail("expected a material name or description, got " + j.dump());
  }
}

}  // namespace platform
