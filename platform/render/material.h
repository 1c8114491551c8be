// Slip Away. Materials: a shader kind and named properties ("_Color", "_OutlineColor",
// "_BaseColor", "_MainTex", "_EyeTexture", "_MouthTexture", "_Color1", "_Color3",
// "_SwipeOpacity", ...), the engine's library of shared materials, and the scene-file codec that
// names a shared material or writes one inline. Game code reads and writes properties by name;
// the renderer reads them every frame. No GL here: headless runs use materials the same way.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"

namespace platform {

// How a material is drawn.
//  Toon: banded diffuse from the sun, optional "_MainTex", outline in "_OutlineColor".
//  Unlit: flat "_Color" (times "_MainTex").
//  Face: "_Color" skin under "_EyeTexture" and "_MouthTexture", cut out where both are clear.
//  Sprite: "_MainTex" times "_Color", cut out at half alpha, unlit.
//  Flag: like Toon, blended with alpha "_Color".a times "_SwipeOpacity".
//  Sky: the gradient "_Color1" (top), "_Color2" (middle, optional), "_Color3" (bottom).
enum class ShaderKind { Toon, Unlit, Face, Sprite, Flag, Sky };
}  // namespace platform
PLATFORM_ENUM_NAMES(platform::ShaderKind, {platform::ShaderKind::Toon, "Toon"},
                    {platform::ShaderKind::Unlit, "Unlit"}, {platform::ShaderKind::Face, "Face"},
                    {platform::ShaderKind::Sprite, "Sprite"}, {platform::ShaderKind::Flag, "Flag"},
                    {platform::ShaderKind::Sky, "Sky"});
namespace platform {

class Material {
 public:
  explicit Material(std::string name = {}, ShaderKind shader = ShaderKind::Toon);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  ShaderKind shader() const { return shader_; }
  void setShader(ShaderKind shader);
  // Drawn blended after the opaque pass (also implied by a "_Color" alpha below 1).
  bool transparent() const;
  void setTransparent(bool transparent);

  // Colour and vector properties share one table (a vector is a colour of four floats).
  bool hasColor(std::string_view property) const;
  Rgba color(std::string_view property) const;  // clear (0, 0, 0, 0) when absent
  void setColor(std::string_view property, const Rgba& value);
  Vec4 vector(std::string_view property) const;
  void setVector(std::string_view property, const Vec4& value);
  // The main colour, "_Color".
  Rgba mainColor() const { return color("_Color"); }
  void setMainColor(const Rgba& value) { setColor("_Color", value); }

  bool hasFloat(std::string_view property) const;
  float getFloat(std::string_view property, float fallback = 0) const;
  void setFloat(std::string_view property, float value);

  // Texture properties hold picture names (see platform/ui/images.h); empty when absent.
  bool hasTexture(std::string_view property) const;
  const std::string& texture(std::string_view property) const;
  void setTexture(std::string_view property, std::string pictureName);

  // Takes the shader and every property of `other` (its name stays).
  void copyPropertiesFrom(const Material& other);
  // Increases on every change.
  unsigned version() const { return version_; }

  template <class V>
  struct Property {
    std::string name;
    V value;
  };
  const std::vector<Property<Vec4>>& colors() const { return colors_; }
  const std::vector<Property<float>>& floats() const { return floats_; }
  const std::vector<Property<std::string>>& textures() const { return textures_; }

 private:
  std::string name_;
  ShaderKind shader_;
  bool transparent_ = false;
  std::vector<Property<Vec4>> colors_;
  std::vector<Property<float>> floats_;
  std::vector<Property<std::string>> textures_;
  unsigned version_ = 1;
};

using MaterialPtr = std::shared_ptr<Material>;

// Reads a material description: {"shader": "Toon", "transparent": false, "_Color": "#ff8800",
// "_OutlineWidth": 1.5, "_MainTex": "Coin", ...}. Colours are "#rrggbb[aa]" or [r, g, b(, a)];
// numbers are floats; other strings are picture names. Problems go to `ctx`.
void readMaterial(const Json& j, Material& material, LoadContext& ctx);

// The engine's shared materials by name: every file assets/materials/*.json (an object of
// name -> description) is read when the library is first used, plus the built-ins "Default"
// (white toon, dark outline) and "Sky" (a day gradient). Changing a shared material changes
// every renderer that uses it, and the change outlives scene loads.
class Materials : public EngineSystem {
 public:
  explicit Materials(Engine& engine);
  MaterialPtr find(std::string_view name) const;  // null when unknown
  // Adds a shared material; one of the same name takes the new shader and properties instead
  // (and stays the object its users hold). Returns the material in the library.
  MaterialPtr add(std::string name, ShaderKind shader = ShaderKind::Toon);
  MaterialPtr add(MaterialPtr material);
  std::vector<std::string> names() const;

 private:
  void loadFolder(const std::filesystem::path& folder);
  std::vector<MaterialPtr> materials_;
};

// A shared material by name, or a material written inline (an object, see readMaterial).
template <>
struct FieldCodec<MaterialPtr> {
  static void read(const Json& j, MaterialPtr& v, LoadContext& ctx);
};

}  // namespace platform
