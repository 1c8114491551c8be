// Slip Away. Feedback sets and the screen fade.
#include "platform/fx/feedback.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/properties.h"
#include "platform/tween/tween_fields.h"

// Plays the effects listed in a FeedbackSet through one FeedbackSystem. A play call goes to
// schedule(), which fires an undelayed feedback at once and queues the others; afterLateSteps()
// counts the queue down, fires what is due and then advances the running fade and slow motion.
// There is one fade and one slow motion for the whole engine, so a new one takes over from the one
// running, whichever set started it. Owner pointers record which set began an effect, so that
// stop() and playing() touch only that set's.
PLATFORM_ENUM_NAMES(platform::FeedbackKind, {platform::FeedbackKind::Fade, "Fade"},
                    {platform::FeedbackKind::SlowMotion, "SlowMotion"},
                    {platform::FeedbackKind::PropertyFade, "PropertyFade"},
                    {platform::FeedbackKind::Haptic, "Haptic"});
PLATFORM_ENUM_NAMES(platform::FadeDirection, {platform::FadeDirection::In, "In"},
                    {platform::FadeDirection::Out, "Out"});
PLATFORM_ENUM_NAMES(platform::HapticType, {platform::HapticType::LightImpact, "LightImpact"},
                    {platform::HapticType::MediumImpact, "MediumImpact"},
                    {platform::HapticType::Success, "Success"},
                    {platform::HapticType::Failure, "Failure"});

namespace platform {

void Feedback::describe(Fields<Feedback>& f) {
  f.add("kind", &Feedback::kind);
  f.add("delay", &Feedback::delay);
  f.add("duration", [](Feedback& fb, const Json& j, LoadContext& ctx) {
    FieldCodec<float>::read(j, fb.duration, ctx);
    if (fb.duration < 0) ctx.fail("duration must not be negative");
  });
  f.add("realTime", &Feedback::realTime);
  f.add("direction", &Feedback::direction);
  f.add("ease", &Feedback::ease);
  f.add("timeScale", &Feedback::timeScale);
  f.add("target", &Feedback::target);
  f.add("property", &Feedback::property);
  f.add("from", &Feedback::from);
  f.add("to", &Feedback::to);
  f.add("haptic", &Feedback::haptic);
}

void FeedbackSet::describe(Fields<FeedbackSet>& f) { f.add("feedbacks", &FeedbackSet::feedbacks); }

// Feedbacks start in list order, so of two undelayed fades in one set the later one is what
// remains.
void FeedbackSet::play(const Vec3& position, float intensity) {
  for (std::size_t i = 0; i < feedbacks.size(); ++i) playFeedback(i, position, intensity);
}

void FeedbackSet::playFeedback(std::size_t index, const Vec3& position, float intensity) {
  if (index >= feedbacks.size()) {
    Log::warning("feedback set '" + node().name() + "' has no feedback " + std::to_string(index));
    return;
  }
  // Clamped here, once, so the formulas in fire() can count on an intensity from 0 to 1.
  Engine::current().system<FeedbackSystem>().schedule(*this, index, position,
                                                      std::clamp(intensity, 0.0f, 1.0f));
}

void FeedbackSet::stop() {
  if (Engine* e = Engine::currentOrNull())
    if (auto* system = e->findSystem<FeedbackSystem>()) system->stop(*this);
}

bool FeedbackSet::isPlaying() const {
  Engine* e = Engine::currentOrNull();
  auto* system = e ? e->findSystem<FeedbackSystem>() : nullptr;
  return system && system->playing(*this);
}

// The latest end, not the sum: delays 0 and 0.5 with durations 1 and 0.25 give 1. A haptic's
// duration counts too, though firing it doesn't use the value.
float FeedbackSet::totalDuration() const {
  float end = 0;
  for (const Feedback& f : feedbacks) end = std::max(end, f.delay + f.duration);
  return end;
}

// ---- The system ---------------------------------------------------------------------------------

void FeedbackSystem::schedule(const FeedbackSet& set, std::size_t index, const Vec3& position,
                              float intensity) {
  // The Ref tells whether the set still exists when the delay is over. The plain owner pointer is
  // an identity to compare with and is not dereferenced.
  Pending p{const_cast<FeedbackSet*>(&set), &set, index, position, intensity, 0};
  if (set.feedbacks[index].delay <= 0) return fire(p);
  pending_.push_back(std::move(p));
}

void FeedbackSystem::fire(const Pending& p) {
  FeedbackSet* set = p.set.get();
  // Checked again here because an earlier feedback fired in the same step may have removed the set
  // or shortened its list.
  if (!set || p.index >= set->feedbacks.size()) return;
  const Feedback& f = set->feedbacks[p.index];
  switch (f.kind) {
    case FeedbackKind::Fade: {
      fade_.center = p.position;
      fade_.direction = f.direction;
      fade_.duration = f.duration;
      fade_.elapsed = 0;
      // Closing starts from the present coverage, so an Out that interrupts an opening at 0.3 runs
      // from 0.3 to the intensity without a jump. Opening starts from the intensity and ends at 0.
      fadeFrom_ = f.direction == FadeDirection::In ? p.intensity : fade_.coverage;
      fadeTo_ = f.direction == FadeDirection::In ? 0.0f : p.intensity;
      fadeRealTime_ = f.realTime;
      fadeEase_ = f.ease;
      fadeOwner_ = set;
      // A fade without duration goes straight to its end value and is not advanced later.
      fade_.active = f.duration > 0;
      fade_.coverage = fade_.active ? fadeFrom_ : fadeTo_;
      break;
    }
    case FeedbackKind::SlowMotion: {
      // Saved only when no slow motion is running. A second one started at scale 0.25 would
      // otherwise save 0.25 as the scale to return to.
      if (!slow_.active) slow_.restore = Time::timeScale();
      // Intensity moves the scale from 1 towards the set value: 0.25 at intensity 0.5 gives 1 -
      // 0.75 * 0.5 = 0.625.
      slow_.applied = std::max(0.0f, 1.0f + (f.timeScale - 1.0f) * p.intensity);
      slow_.active = true;
      slow_.owner = set;
      slow_.left = f.duration;
      slow_.realTime = f.realTime;
      Time::setTimeScale(slow_.applied);
      break;
    }
    case FeedbackKind::PropertyFade: {
      SceneNode* target = f.target.get();
      Component* owner = nullptr;
      FloatProperty property =
          target ? findFloatProperty(*target, f.property, &owner) : FloatProperty{};
      if (!property) {
        Log::warning("feedback set '" + set->node().name() + "': " +
                     (target ? "node '" + target->name() + "' has no property '" + f.property + "'"
                             : std::string("the property fade has no target")));
        break;
      }
      // The tween gets a getter and an end value but no start value, so the start has to be
      // written first. The end is scaled by intensity: from 1 to 0 at 0.5 stops at 0.5.
      property.set(f.from);
      Tween t = Tweens::floatTo(*owner, property.get, property.set,
                                f.from + (f.to - f.from) * p.intensity, f.duration)
                    .setEase(f.ease)
                    .setRealTime(f.realTime);
      // Ended tweens are dropped at each new property fade, which keeps the list from growing with
      // every play.
      std::erase_if(propertyTweens_, [](auto& e) { return !e.second.valid(); });
      propertyTweens_.push_back({set, t});
      break;
    }
    case FeedbackKind::Haptic:
      if (p.intensity > 0) Haptics::play(f.haptic);
      break;
  }
}

void FeedbackSystem::afterLateSteps() {
  const float scaled = Time::deltaTime(), real = Time::unscaledDeltaTime();
  // Due feedbacks; firing may play more sets, so work on what was pending before.
  std::vector<Pending> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    FeedbackSet* set = it->set.get();
    if (!set || it->index >= set->feedbacks.size()) {
      it = pending_.erase(it);
      continue;
    }
    const Feedback& f = set->feedbacks[it->index];
    // Each entry waits on its own clock, so one set can mix feedbacks that pause with the game and
    // ones that don't.
    it->waited += f.realTime ? real : scaled;
    if (it->waited >= f.delay) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // Fired before the fade and slow motion advance, so one started here already uses up this
  // frame's time.
  for (const Pending& p : due) fire(p);

  if (fade_.active) {
    fade_.elapsed += fadeRealTime_ ? real : scaled;
    const float t = fade_.duration > 0
                        ? static_cast<float>(std::min(1.0, fade_.elapsed / fade_.duration))
                        : 1.0f;
    fade_.coverage = fadeFrom_ + (fadeTo_ - fadeFrom_) * evaluateEase(fadeEase_, t);
    // Coverage is left at its last value, so a screen closed by an Out stays covered until another
    // fade changes it.
    if (t >= 1) fade_.active = false;
  }
  if (slow_.active) {
    // On scaled time the slow-down stretches itself: 1 s at scale 0.25 lasts 4 s of real time.
    slow_.left -= slow_.realTime ? real : scaled;
    if (slow_.left <= 0) {
      slow_.active = false;
      // Someone else (a pause) may have changed the scale meanwhile; then it is theirs.
      if (Time::timeScale() == slow_.applied) Time::setTimeScale(slow_.restore);
    }
  }
}

// A stopped fade freezes at its present coverage rather than jumping to its end. The time scale
// goes back only if it is still the one applied here.
void FeedbackSystem::stop(const FeedbackSet& set) {
  std::erase_if(pending_, [&](const Pending& p) { return p.owner == &set; });
  if (fadeOwner_ == &set) fade_.active = false;
  if (slow_.active && slow_.owner == &set) {
    slow_.active = false;
    if (Time::timeScale() == slow_.applied) Time::setTimeScale(slow_.restore);
  }
  for (auto& [owner, tween] : propertyTweens_)
    if (owner == &set) tween.kill();
}

bool FeedbackSystem::playing(const FeedbackSet& set) const {
  for (const Pending& p : pending_)
    if (p.owner == &set) return true;
  // The owner stays recorded after a fade ends, so it says something only together with the active
  // flag. The same holds for the slow motion.
  if (fade_.active && fadeOwner_ == &set) return true;
  if (slow_.active && slow_.owner == &set) return true;
  for (const auto& [owner, tween] : propertyTweens_)
    if (owner == &set && tween.valid()) return true;
  return false;
}

}  // namespace platform
