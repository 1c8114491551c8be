// Slip Away. Screen animation sets and the star reveal.
#include "platform/tween/screen_animation.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/properties.h"
#include "platform/tween/tween_fields.h"

namespace platform {

// Reads tween recipes from scene data and plays them as one sequence, and pops a row of stars in
// one by one. ScreenAnimation records how each node and property was placed before it writes
// anything, then turns each recipe into a tween measured against that record, so replays and
// interrupted sets still end at the placed values. StarReveal likewise keeps the stars' scales
// from its first reset. Both hold their sequence in `running_`, kill it before building another
// one, and kill it when disabled.
void FieldCodec<TweenValue>::read(const Json& j, TweenValue& v, LoadContext& ctx) {
  if (j.is_number()) {
    v.count = 1;
    v.v[0] = j.get<float>();
    return;
  }
  if (j.is_string()) {
    Rgba c;
    FieldCodec<Rgba>::read(j, c, ctx);
    // A colour string fills all four numbers, so its alpha counts as given; a list of three leaves
    // alpha to asColor, which uses 1.
    v = {4, {c.r, c.g, c.b, c.a}};
    return;
  }
  if (!j.is_array() || j.empty() || j.size() > 4)
    return ctx.fail("expected a number, a list of 1 to 4 numbers or a colour, got " + j.dump());
  v.count = static_cast<int>(j.size());
  readFloats(j, v.v, j.size(), ctx);
}

void TweenRecipe::describe(Fields<TweenRecipe>& f) {
  f.add("path", &TweenRecipe::path);
  f.add("property", &TweenRecipe::property);
  f.add("propertyName", &TweenRecipe::propertyName);
  // `from` and `to` go through a local value because the fields are optional: having the key in
  // the data is what makes them set, and start() treats an unset one as the placed value.
  f.add("from", [](TweenRecipe& r, const Json& j, LoadContext& ctx) {
    TweenValue v;
    FieldCodec<TweenValue>::read(j, v, ctx);
    r.from = v;
  });
  f.add("to", [](TweenRecipe& r, const Json& j, LoadContext& ctx) {
    TweenValue v;
    FieldCodec<TweenValue>::read(j, v, ctx);
    r.to = v;
  });
  f.add("relative", &TweenRecipe::relative);
  f.add("duration", [](TweenRecipe& r, const Json& j, LoadContext& ctx) {
    FieldCodec<float>::read(j, r.duration, ctx);
    if (r.duration < 0) ctx.fail("duration must not be negative");
  });
  f.add("delay", &TweenRecipe::delay);
  f.add("ease", &TweenRecipe::ease);
  f.add("overshoot", &TweenRecipe::overshoot);
  f.add("loops", [](TweenRecipe& r, const Json& j, LoadContext& ctx) {
    FieldCodec<int>::read(j, r.loops, ctx);
    // A negative count means endless to Tween::setLoops, and the sequence would then have no end
    // at which to run its callback.
    if (r.loops < 1) ctx.fail("an animation set must end: loops must be 1 or more");
  });
  f.add("loopMode", &TweenRecipe::loopMode);
  f.add("punch", &TweenRecipe::punch);
  f.add("vibrato", &TweenRecipe::vibrato);
  f.add("elasticity", &TweenRecipe::elasticity);
}

void ScreenAnimation::describe(Fields<ScreenAnimation>& f) {
  f.add("intro", &ScreenAnimation::intro);
  f.add("exit", &ScreenAnimation::exit);
  f.add("playIntroOnEnable", &ScreenAnimation::playIntroOnEnable);
  f.add("realTime", &ScreenAnimation::realTime);
}

namespace {

// Scales: one number is uniform, two leave z at 1. Positions and angles: missing axes are 0.
Vec3 asScale(const TweenValue& v) {
  // One number spreads over all axes: 0.5 gives (0.5, 0.5, 0.5), while the list 0.5, 2 gives (0.5,
  // 2, 1).
  if (v.count == 1) return Vec3(v.v[0]);
  return {v.v[0], v.v[1], v.count == 2 ? 1.0f : v.v[2]};
}
Vec3 asOffset(const TweenValue& v) {
  return {v.v[0], v.count >= 2 ? v.v[1] : 0.0f, v.count >= 3 ? v.v[2] : 0.0f};
}
// One number is an opaque grey: 0.5 gives (0.5, 0.5, 0.5, 1). Alpha is taken from the value only
// when there are four numbers.
Rgba asColor(const TweenValue& v) {
  if (v.count == 1) return {v.v[0], v.v[0], v.v[0], 1};
  if (v.count == 3) return {v.v[0], v.v[1], v.v[2], 1};
  return {v.v[0], v.v[1], v.v[2], v.count == 4 ? v.v[3] : 1.0f};
}

// The default case returns a pointer into the recipe's own string, so it is valid only while the
// recipe lives unchanged; the callers copy it into a std::string at once.
const char* propertyName(const TweenRecipe& r) {
  switch (r.property) {
    case RecipeProperty::Alpha:
      return "alpha";
    case RecipeProperty::Fill:
      return "fill";
    case RecipeProperty::Color:
      return "color";
    default:
      return r.propertyName.c_str();
  }
}
bool isFloat(RecipeProperty p) {
  return p == RecipeProperty::Alpha || p == RecipeProperty::Fill || p == RecipeProperty::Float;
}
bool isColor(RecipeProperty p) {
  return p == RecipeProperty::Color || p == RecipeProperty::NamedColor;
}

}  // namespace

// Finds the record for a path, or makes one from the node's present pose. An existing record is
// returned as it is, so the pose is read only the first time a path is seen. The reference points
// into `rest_` and may dangle once a new path is added; play() therefore finishes with one record
// before asking for the next.
ScreenAnimation::Rest& ScreenAnimation::restOf(const std::string& path, SceneNode& target) {
  for (Rest& r : rest_)
    if (r.path == path) return r;
  Rest r;
  r.path = path;
  r.position = target.localPosition();
  r.scale = target.localScale();
  r.euler = target.localEulerAngles();
  rest_.push_back(std::move(r));
  return rest_.back();
}

void ScreenAnimation::playIntro(std::function<void()> onDone) {
  play(intro, std::move(onDone), true);
}
void ScreenAnimation::playExit(std::function<void()> onDone) {
  play(exit, std::move(onDone), false);
}

void ScreenAnimation::stop() { running_.kill(); }

void ScreenAnimation::onEnable() {
  if (playIntroOnEnable) playIntro();
}

void ScreenAnimation::onDisable() { stop(); }

void ScreenAnimation::play(const std::vector<TweenRecipe>& set, std::function<void()> onDone,
                           bool isIntro) {
  // The old sequence has to go first, or it would keep writing to the same nodes while the new set
  // places its `from` values.
  stop();
  // The values as placed, taken once for every node and property either set touches.
  for (const auto* list : {&intro, &exit})
    for (const TweenRecipe& r : *list) {
      // Both sets are recorded before either one writes. If an intro fades alpha from 0 and the
      // exit were recorded only when played, an interrupted intro could leave 0.4 as the "placed"
      // alpha; here it stays at the value seen before the first play.
      SceneNode* target = node().find(r.path);
      if (!target) continue;
      Rest& rest = restOf(r.path, *target);
      const std::string name = propertyName(r);
      // A name already recorded is skipped, so a later play, or a second recipe on the same
      // property, cannot replace the placed value with an animated one.
      if (isFloat(r.property) && std::none_of(rest.floats.begin(), rest.floats.end(),
                                              [&](auto& e) { return e.first == name; }))
        if (FloatProperty p = findFloatProperty(*target, name, nullptr))
          rest.floats.push_back({name, p.get()});
      if (isColor(r.property) && std::none_of(rest.colors.begin(), rest.colors.end(),
                                              [&](auto& e) { return e.first == name; }))
        if (ColorProperty p = findColorProperty(*target, name, nullptr))
          rest.colors.push_back({name, p.get()});
    }

  Sequence seq = Tweens::sequence(*this);
  seq.setRealTime(realTime);
  for (const TweenRecipe& r : set) {
    SceneNode* target = node().find(r.path);
    if (!target) {
      // A missing node costs only its own recipe; the rest of the set still plays and still
      // completes.
      Log::warning("animation set on '" + node().name() + "': no node '" + r.path + "'");
      continue;
    }
    // start() writes the `from` value now, even when the recipe has a delay. An item that fades in
    // after 0.5 s is therefore already invisible during that half second.
    Tween t = start(r, *target, restOf(r.path, *target));
    if (!t.valid()) continue;
    // Recipes filled in by code do not pass the check in describe(), so the count is held to at
    // least 1 here as well; setLoops would make a negative one endless.
    t.setEase(r.ease, r.overshoot).setLoops(std::max(1, r.loops), r.loopMode);
    seq.insert(std::max(0.0f, r.delay), t);
  }
  seq.onComplete([this, onDone = std::move(onDone), isIntro] {
    if (onDone) onDone();
    (isIntro ? introFinished : exitFinished).raise();
  });
  // Kept so that stop(), onDisable() and the next play() can kill this sequence, and isPlaying()
  // can ask about it.
  running_ = seq;
}

// Applies `from` to the target at once and returns the tween towards `to`, or towards the placed
// value when there is no `to`. An empty tween means that the recipe cannot run, and play() leaves
// it out.
Tween ScreenAnimation::start(const TweenRecipe& r, SceneNode& target, Rest& rest) {
  const float d = r.duration;
  switch (r.property) {
    case RecipeProperty::Scale: {
      auto value = [&](const TweenValue& v) {
        // Relative scales multiply: with a placed scale of 2, a `from` of 0.5 starts at 1.
        // Positions, angles and floats add instead.
        return r.relative ? rest.scale * asScale(v) : asScale(v);
      };
      // A punch has `to` as its amount and returns to where it began, so `from` is not applied;
      // without an amount there is nothing to play.
      if (r.punch)
        return r.to ? Tweens::punchScale(target, asScale(*r.to), d, r.vibrato, r.elasticity)
                    : Tween();
      if (r.from) target.setLocalScale(value(*r.from));
      return Tweens::scale(target, r.to ? value(*r.to) : rest.scale, d);
    }
    case RecipeProperty::LocalPosition: {
      auto value = [&](const TweenValue& v) {
        return r.relative ? rest.position + asOffset(v) : asOffset(v);
      };
      if (r.punch)
        return r.to ? Tweens::punchPosition(target, asOffset(*r.to), d, r.vibrato, r.elasticity)
                    : Tween();
      if (r.from) target.setLocalPosition(value(*r.from));
      // The tween reads its starting position from the node when it begins, which is why `from` is
      // written to the node rather than passed along.
      return Tweens::moveLocal(target, r.to ? value(*r.to) : rest.position, d);
    }
    case RecipeProperty::Rotation: {
      auto value = [&](const TweenValue& v) {
        return r.relative ? rest.euler + asOffset(v) : asOffset(v);
      };
      if (r.punch)
        return r.to ? Tweens::punchRotation(target, asOffset(*r.to), d, r.vibrato, r.elasticity)
                    : Tween();
      // Euler angles as numbers, from the given angles when there are some, so that a spin of
      // -360 to 0 turns a whole circle.
      std::optional<Vec3> from;
      if (r.from) {
        from = value(*r.from);
        target.setLocalEulerAngles(*from);
      }
      SceneNode* n = &target;
      // The getter returns the given numbers instead of asking the node, because different angles
      // can describe the same pose. From -360 to 0, halfway with a linear ease is -180; without a
      // `from`, the start is whatever angles the node reports.
      return Tweens::vectorTo(
          target, [n, from] { return from ? *from : n->localEulerAngles(); },
          [n](const Vec3& e) { n->setLocalEulerAngles(e); }, r.to ? value(*r.to) : rest.euler, d);
    }
    default:
      break;
  }
  const std::string name = propertyName(r);
  Component* owner = nullptr;
  if (isFloat(r.property)) {
    FloatProperty p = findFloatProperty(target, name, &owner);
    if (!p) {
      Log::warning("animation set on '" + node().name() + "': '" + target.name() +
                   "' has no property '" + name + "'");
      return {};
    }
    // The current value is only a fallback for a property that was not recorded; a recorded one
    // wins, since the current value may be halfway through an earlier set.
    float placed = p.get();
    for (auto& [n, v] : rest.floats)
      if (n == name) placed = v;
    // With a placed alpha of 0.8, a relative -0.8 gives 0 and an absolute 0.2 gives 0.2.
    auto value = [&](const TweenValue& v) { return r.relative ? placed + v.v[0] : v.v[0]; };
    if (r.from) p.set(value(*r.from));
    // The tween is targeted at the owning component, not the node, so it is tied to the life of
    // the object its getter and setter reach. A found property comes with an owner, so the pointer
    // is set here.
    return Tweens::floatTo(*owner, p.get, p.set, r.to ? value(*r.to) : placed, d);
  }
  ColorProperty p = findColorProperty(target, name, &owner);
  if (!p) {
    Log::warning("animation set on '" + node().name() + "': '" + target.name() +
                 "' has no property '" + name + "'");
    return {};
  }
  Rgba placed = p.get();
  for (auto& [n, v] : rest.colors)
    if (n == name) placed = v;
  if (r.from) p.set(asColor(*r.from));
  return Tweens::colorTo(*owner, p.get, p.set, r.to ? asColor(*r.to) : placed, d);
}

namespace {
// The sequence lasts until its latest recipe ends, so this is a maximum and not a sum. A delay of
// 0.2 with two loops of 0.3 ends at 0.8, and a recipe of 0.5 beside it changes nothing. An empty
// set gives 0.
float durationOf(const std::vector<TweenRecipe>& set) {
  float end = 0;
  for (const TweenRecipe& r : set)
    end = std::max(end, r.delay + r.duration * static_cast<float>(std::max(1, r.loops)));
  return end;
}
}  // namespace

float ScreenAnimation::introDuration() const { return durationOf(intro); }
float ScreenAnimation::exitDuration() const { return durationOf(exit); }

// ---- Stars
// ----------------------------------------------------------------------------------------

void StarReveal::describe(Fields<StarReveal>& f) {
  f.add("starCount", &StarReveal::starCount);
  f.add("starsPath", &StarReveal::starsPath);
  f.add("startDelay", &StarReveal::startDelay);
  f.add("interval", &StarReveal::interval);
  f.add("popDuration", &StarReveal::popDuration);
  f.add("overshoot", &StarReveal::overshoot);
  f.add("realTime", &StarReveal::realTime);
  f.add("playOnEnable", &StarReveal::playOnEnable);
}

// Looks the children up afresh on each call, in child order, which is also the order of the
// reveal. A missing holder gives an empty list, so reset() then has no star to hide or pop.
std::vector<SceneNode*> StarReveal::stars() {
  std::vector<SceneNode*> out;
  SceneNode* holder = node().find(starsPath);
  if (!holder) {
    Log::warning("star reveal on '" + node().name() + "': no node '" + starsPath + "'");
    return out;
  }
  for (std::size_t i = 0; i < holder->childCount(); ++i) out.push_back(holder->child(i));
  return out;
}

void StarReveal::reset() {
  running_.kill();
  std::vector<SceneNode*> list = stars();
  // Scales are taken on the first reset only. The reveal sets stars to zero scale, so reading them
  // again during a later reset could store a half-grown size as the final one.
  if (!captured_) {
    for (SceneNode* s : list) restScales_.push_back(s->localScale());
    captured_ = true;
  }
  for (SceneNode* s : list) s->setActive(false);
  revealed_ = 0;
  // With three stars, a count of 5 reveals 3 and a count of -1 reveals none.
  const std::size_t count = std::min(list.size(), static_cast<std::size_t>(std::max(0, starCount)));
  Sequence seq = Tweens::sequence(*this);
  seq.setRealTime(realTime);
  for (std::size_t i = 0; i < count; ++i) {
    // With the default timings the stars start at 0.2, 0.55 and 0.9 s. The third ends at 1.3 s,
    // and since a pop of 0.4 s outlasts the interval of 0.35 s, neighbours overlap slightly.
    const float at = startDelay + interval * static_cast<float>(i);
    // Goes in ahead of the scale tween for the same moment: that tween takes its start from the
    // node's scale, which has to be the zero written here. The children are looked up again
    // because the list may have shrunk since reset().
    seq.insertCallback(at, [this, i] {
      std::vector<SceneNode*> now = stars();
      if (i >= now.size()) return;
      now[i]->setLocalScale(Vec3(0));
      now[i]->setActive(true);
      starRevealed.raise(++revealed_);
    });
    // A star added after the scales were captured has no record and grows to a scale of 1.
    const Vec3 rest = i < restScales_.size() ? restScales_[i] : Vec3(1);
    seq.insert(at, Tweens::scale(*list[i], rest, popDuration).setEase(Ease::OutBack, overshoot));
  }
  seq.onComplete([this] { finished.raise(); });
  running_ = seq;
}

void StarReveal::onEnable() {
  if (playOnEnable) reset();
}

// Stars already shown stay as they are, possibly partly grown; the next reset() hides them and
// starts again.
void StarReveal::onDisable() { running_.kill(); }

}  // namespace platform
