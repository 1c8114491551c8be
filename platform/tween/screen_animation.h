// Slip Away. Screen animation sets and the star reveal: tween recipes written in scene data and
// played as a set (a screen's intro and exit) with a completion callback, and a row of stars
// that pop in one after another. Screens play them; the UI components supply the named
// properties ("alpha", "color", "fill") through TweenableProperties.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/signal.h"
#include "platform/scene/component.h"
#include "platform/scene/registry.h"
#include "platform/tween/tween.h"

namespace platform {

// One to four numbers: a uniform or full scale, a position, Euler angles, a float, a colour.
// Scene data: a number, a list of numbers, or a colour written "#rrggbb".
struct TweenValue {
  int count = 0;
  float v[4] = {0, 0, 0, 0};
};
template <>
struct FieldCodec<TweenValue> {
  static void read(const Json& j, TweenValue& v, LoadContext& ctx);
};

// Scale, LocalPosition and Rotation (local Euler degrees) act on the node; Alpha, Fill and
// Color on a component of the node that has that named property; Float and NamedColor on the
// property named by `propertyName` (a material's "_Color", say).
enum class RecipeProperty { Scale, LocalPosition, Rotation, Alpha, Fill, Color, Float, NamedColor };

struct TweenRecipe {
  std::string path;  // the node, below the set's node; empty: the node itself
  RecipeProperty property = RecipeProperty::Scale;
  std::string propertyName;        // for Float and NamedColor
  std::optional<TweenValue> from;  // set when the set starts; none: the value at the recipe's start
  std::optional<TweenValue> to;    // none: the value as placed (before any set played)
  bool relative = false;           // from and to are offsets from the value as placed
  float duration = 0.3f;           // [Units: s] [Limit: >= 0]
  float delay = 0;                 // [Units: s] after the set starts
  Ease ease = kDefaultEase;
  float overshoot = kDefaultOvershoot;
  int loops = 1;  // [Limit: >= 1] sets always end
  LoopMode loopMode = LoopMode::Restart;
  bool punch = false;  // scale, position or rotation: a punch by `to`
  int vibrato = 10;
  float elasticity = 1;
  static void describe(Fields<TweenRecipe>& f);
};

class ScreenAnimation : public Component {
 public:
  std::vector<TweenRecipe> intro, exit;
  bool playIntroOnEnable = true;  // screens shown by activation animate in by themselves
  bool realTime = true;           // UI time: runs while the game is paused

  static void describe(Fields<ScreenAnimation>& f);

  // Plays a set; `onDone` runs once when its last recipe has ended (on the next tween update for
  // an empty set). A set that is playing is stopped first, without its callback.
  void playIntro(std::function<void()> onDone = {});
  void playExit(std::function<void()> onDone = {});
  void stop();  // where it is, no callback
  bool isPlaying() const { return running_.valid(); }
  float introDuration() const;  // [Units: s] the latest end of a recipe
  float exitDuration() const;

  // Raised as each set ends, after its callback (for hooks bound in scene data).
  Signal<> introFinished, exitFinished;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  struct Rest {
    std::string path;
    Vec3 position{0}, scale{1}, euler{0};
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, Rgba>> colors;
  };
  void play(const std::vector<TweenRecipe>& set, std::function<void()> onDone, bool isIntro);
  Tween start(const TweenRecipe& recipe, SceneNode& target, Rest& rest);
  Rest& restOf(const std::string& path, SceneNode& target);
  std::vector<Rest> rest_;
  Sequence running_;
};

// Reveals the first `starCount` children of its stars node one after another, each popping from
// nothing to its placed scale; the others stay hidden (inactive).
class StarReveal : public Component {
 public:
  int starCount = 3;         // [Limit: 0..number of stars]
  std::string starsPath;     // the node whose children are the stars; empty: this node
  float startDelay = 0.2f;   // [Units: s] before the first star
  float interval = 0.35f;    // [Units: s] between stars
  float popDuration = 0.4f;  // [Units: s]
  float overshoot = 3;       // of the out-back pop
  bool realTime = true;
  bool playOnEnable = false;

  static void describe(Fields<StarReveal>& f);

  void setStarCount(int count) { starCount = count; }
  // Hides every star and reveals `starCount` of them again from the start.
  void reset();
  int revealedCount() const { return revealed_; }
  bool isPlaying() const { return running_.valid(); }

  Signal<int> starRevealed;  // with the number of stars shown so far
  Signal<> finished;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  std::vector<SceneNode*> stars();
  std::vector<Vec3> restScales_;
  bool captured_ = false;
  int revealed_ = 0;
  Sequence running_;
};

}  // namespace platform

PLATFORM_ENUM_NAMES(platform::RecipeProperty, {platform::RecipeProperty::Scale, "Scale"},
                    {platform::RecipeProperty::LocalPosition, "LocalPosition"},
                    {platform::RecipeProperty::Rotation, "Rotation"},
                    {platform::RecipeProperty::Alpha, "Alpha"},
                    {platform::RecipeProperty::Fill, "Fill"},
                    {platform::RecipeProperty::Color, "Color"},
                    {platform::RecipeProperty::Float, "Float"},
                    {platform::RecipeProperty::NamedColor, "NamedColor"});
