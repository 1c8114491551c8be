// Slip Away. Pictures by name for sprites, material textures and particles: built-in drawings
// made procedurally on first use (icons, emojis, face parts, particle shapes) and PNG files
// under assets/textures/ (the name is the path below that folder without ".png").
// The UI and the renderer ask for them; no GL here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/registry.h"

namespace platform {

// Straight (not premultiplied) RGBA, 8 bits a channel, the top row first.
struct Image {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  Rgba pixel(int x, int y) const;  // (0, 0) is the top-left corner
};

class Images {
 public:
  // The picture of that name, made or loaded on first use; null (and one warning) when there is
  // no such built-in and no such file. Pictures live until the program ends.
  static const Image* find(std::string_view name);
  static bool exists(std::string_view name);
  // The built-in drawings:
  //   shapes (white, to be tinted): White, Circle, SoftCircle, Ring, RoundedSquare, Confetti,
  //     Spark, Shine, Check, Arrow, Cross
  //   icons: Coin, Star, StarEmpty, Key, KeyDark, Heart, Chest, ChestOpen, Lock, CupGold,
  //     CupSilver, CupBronze, Alert, Hand
  //   emojis: EmojiHappy, EmojiCool, EmojiSpy, EmojiAngry, EmojiSurprised, EmojiLove
  //   faces (eyes in the upper half, mouth in the lower half, clear elsewhere): EyesOpen,
  //     EyesClosed, EyesWink, MouthNeutral, MouthSmile
  static const std::vector<std::string>& builtinNames();
};

// A picture name in a scene file; an unknown name is rejected when the scene loads.
struct PictureRef {
  std::string name;
  bool empty() const { return name.empty(); }
  const Image* image() const { return name.empty() ? nullptr : Images::find(name); }
  friend bool operator==(const PictureRef&, const PictureRef&) = default;
};
template <>
struct FieldCodec<PictureRef> {
  static void read(const Json& j, PictureRef& v, LoadContext& ctx);
};

}  // namespace platform
