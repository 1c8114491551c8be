// Slip Away. Feedback sets: named lists of effects played together at a position with an
// intensity (a circular screen wipe, slow motion, a property fade such as a flag's, a haptic).
// Scene data holds the sets; game code plays them; the UI pass draws the screen fade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fx/haptics.h"
#include "platform/math/math.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"
#include "platform/tween/tween.h"

namespace platform {

enum class FeedbackKind { Fade, SlowMotion, PropertyFade, Haptic };
// In: the picture opens from covered to clear. Out: it closes to covered.
enum class FadeDirection { In, Out };

struct Feedback {
  FeedbackKind kind = FeedbackKind::Fade;
  float delay = 0;       // [Units: s] after the set is played
  float duration = 1;    // [Units: s] [Limit: >= 0]
  bool realTime = true;  // timing in real time (goes on at any time scale)
  // Fade: a circular wipe centred on the play position.
  FadeDirection direction = FadeDirection::In;
  Ease ease = Ease::InOutQuad;
  // SlowMotion: the time scale for the duration (in real time), then back to what it was.
  float timeScale = 0.25f;  // [Limit: >= 0]
  // PropertyFade: a float property of a component on `target` (see tween/properties.h).
  Ref<SceneNode> target;
  std::string property = "alpha";
  float from = 1, to = 0;
  // Haptic.
  HapticType haptic = HapticType::LightImpact;

  static void describe(Fields<Feedback>& f);
};

class FeedbackSet : public Component {
 public:
  std::vector<Feedback> feedbacks;

  static void describe(Fields<FeedbackSet>& f);

  // Plays every feedback. `intensity` (0..1) scales how far each goes: the fade's cover, the
  // property's change, the slow-down; a haptic plays when it is above 0.
  void play(const Vec3& position, float intensity = 1);
  void play() { play(node().position()); }
  void playFeedback(std::size_t index, const Vec3& position, float intensity = 1);
  // Drops this set's feedbacks that have not fired yet; what runs (a fade, a slow motion) ends.
  void stop();
  bool isPlaying() const;

  std::size_t feedbackCount() const { return feedbacks.size(); }
  const Feedback& feedback(std::size_t index) const { return feedbacks.at(index); }
  float totalDuration() const;  // [Units: s] the latest end of delay plus duration
};

// The screen fade as the UI pass draws it: black outside a circle centred on the projection of
// `center`, whose radius runs from the whole screen (coverage 0) to nothing (coverage 1).
struct ScreenFade {
  Vec3 center{0};
  float coverage = 0;   // 0..1, eased
  bool active = false;  // moving now
  FadeDirection direction = FadeDirection::In;
  float duration = 0;  // [Units: s] of the fade that is or was running
  double elapsed = 0;  // [Units: s] summed in double: sixty 1/60 s frames make 1 s
};

// Runs the played feedbacks and holds the screen fade and the slow motion; advanced after the
// late steps. Lives as long as the engine, so a fade outlasts a scene reload.
class FeedbackSystem final : public EngineSystem {
 public:
  explicit FeedbackSystem(Engine&) {}
  void afterLateSteps() override;

  const ScreenFade& fade() const { return fade_; }
  bool slowMotionActive() const { return slow_.active; }

  // Engine side, for FeedbackSet.
  void schedule(const FeedbackSet& set, std::size_t index, const Vec3& position, float intensity);
  void stop(const FeedbackSet& set);
  bool playing(const FeedbackSet& set) const;

 private:
  struct Pending {
    Ref<FeedbackSet> set;
    const void* owner = nullptr;
    std::size_t index = 0;
    Vec3 position{0};
    float intensity = 1;
    double waited = 0;
  };
  void fire(const Pending& p);
  std::vector<Pending> pending_;
  ScreenFade fade_;
  const void* fadeOwner_ = nullptr;
  float fadeFrom_ = 0, fadeTo_ = 0;
  bool fadeRealTime_ = true;
  Ease fadeEase_ = Ease::InOutQuad;
  struct Slow {
    bool active = false;
    const void* owner = nullptr;
    double left = 0;  // [Units: s]
    bool realTime = true;
    float applied = 1, restore = 1;
  } slow_;
  std::vector<std::pair<const void*, Tween>> propertyTweens_;
};

}  // namespace platform
