// Slip Away. UI animation recipes.
#include "kit/ui/ui_utils.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kit/ui/screen.h"
#include "platform/core/numbers.h"
#include "platform/core/time.h"
#include "platform/scene/scene_node.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_tweens.h"

namespace kit {

using platform::Ease;
using platform::Tweens;
using platform::UiTweens;

namespace {

// Activates the node and starts the shared pop-in: scale 0 to 1 out-back, alpha 0 to 1.
template <class Graphic>
platform::Tween popIn(platform::SceneNode& node, Graphic& fading, float duration, float overShoot,
                      bool realTime) {
  node.setActive(true);
  // Scale here and alpha below are zeroed before their tweens are created, so a node that was
  // already showing also grows and fades from nothing.
  node.setLocalScale(platform::Vec3(0));
  Tweens::scale(node, 1.0f, duration).setEase(Ease::OutBack, overShoot).setRealTime(realTime);
  fading.setAlpha(0);
  // Only the fade is handed back. It shares its duration and time base with the scale tween, so
  // its completion also marks the end of the growth.
  return UiTweens::alpha(fading, 1.0f, duration).setRealTime(realTime);
}

}  // namespace

void UIUtils::DisplayTextWithBump(platform::UiText& text, float overShoot) {
  popIn(text.node(), text, 0.3f, overShoot, true);
}

void UIUtils::DisplayTextWithBump(platform::UiText& text, std::function<void()> callback,
                                  float overShoot) {
  platform::Tween fade = popIn(text.node(), text, 0.25f, overShoot, true);
  // Calling an empty std::function throws, so the fade gets a completion handler only when there
  // is something to call.
  if (callback) fade.onComplete(std::move(callback));
}

void UIUtils::DisplayButton(UIButton& button, std::function<void()> callback) {
  platform::SceneNode& node = button.node();
  node.setActive(true);
  node.setLocalScale(platform::Vec3(0));
  Tweens::scale(node, 1.0f, 0.25f).setEase(Ease::OutBack, 2.0f);
  platform::UiImage* image = node.getComponent<platform::UiImage>();
  // A button without an image has no fade to wait for. The callback then runs inside this call,
  // while the scale tween is still going, so callers must be ready for it before DisplayButton
  // returns.
  if (!image) {
    if (callback) callback();
    return;
  }
  image->setAlpha(0);
  platform::Tween fade = UiTweens::alpha(*image, 1.0f, 0.25f);
  if (callback) fade.onComplete(std::move(callback));
}

void UIUtils::DisplayImage(platform::UiImage& image, float overShoot) {
  popIn(image.node(), image, 0.25f, overShoot, false);
}

void UIUtils::DisplayCanvasGroup(platform::CanvasGroup& group, float overShoot) {
  platform::SceneNode& node = group.node();
  node.setActive(true);
  node.setLocalScale(platform::Vec3(0));
  Tweens::scale(node, 1.0f, 0.25f).setEase(Ease::OutBack, overShoot).setRealTime();
  // The group's alpha is written as a plain field, where popIn calls setAlpha, so the pop-in steps
  // are spelled out here.
  group.alpha = 0;
  UiTweens::alpha(group, 1.0f, 0.25f).setRealTime();
}

void UIUtils::DisplayTextWithTransformFade(platform::UiText& text,
                                           const platform::Vec3& startPosition,
                                           const platform::Vec3& endPosition, float duration,
                                           float startScale) {
  platform::SceneNode& node = text.node();
  node.setActive(true);
  node.setLocalScale(platform::Vec3(startScale));
  // With a duration of 1, growth and fade end at 0.5 s and the text is fully visible for the
  // second half of its flight.
  Tweens::scale(node, 1.0f, duration * 0.5f).setEase(Ease::OutExpo).setRealTime();
  text.setAlpha(0);
  UiTweens::alpha(text, 1.0f, duration * 0.5f).setEase(Ease::OutExpo).setRealTime();
  node.setPosition(startPosition);
  Tweens::move(node, endPosition, duration).setEase(Ease::OutExpo);
}

void UIUtils::HideTextWithTransformFade(platform::UiText& text, const platform::Vec3& endPosition,
                                        float duration, float endScale) {
  platform::SceneNode& node = text.node();
  // No starting look is set here: the text leaves from whatever scale, alpha and position it has
  // now.
  Tweens::scale(node, endScale, duration).setEase(Ease::InExpo).setRealTime();
  UiTweens::alpha(text, 0.0f, duration).setEase(Ease::InExpo).setRealTime();
  Tweens::move(node, endPosition, duration).setEase(Ease::InExpo);
}

void UIUtils::BumpText(platform::UiText& text, float punchAmplitude, float punchFrenquency,
                       int loopsCount) {
  platform::SceneNode& node = text.node();
  Tweens::rewindTarget(node);
  Tweens::punchScale(node, platform::Vec3(punchAmplitude), punchFrenquency, 0, 0.0f)
      .setLoops(loopsCount)
      .setRealTime();
}

void UIUtils::BumpImage(platform::UiImage& image, float punchAmplitude, float punchFrenquency,
                        int loopCount) {
  platform::SceneNode& node = image.node();
  Tweens::rewindTarget(node);
  Tweens::punchScale(node, platform::Vec3(punchAmplitude), punchFrenquency, 10, 1.0f)
      .setLoops(loopCount);
}

void TransformUtils::BumpTransform(platform::SceneNode& node, float punchAmplitude,
                                   float punchFrequency) {
  Tweens::rewindTarget(node);
  Tweens::punchScale(node, platform::Vec3(punchAmplitude), punchFrequency, 10, 1.0f);
}

int UIUtils::PulseLoops(float duration, float bumpFrequency) {
  // Written as a negation so that NaN is caught along with zero and negative values, before the
  // division.
  if (!(bumpFrequency > 0)) return 1;
  // For example 1.25 / 0.5 = 2.5 gives 2, while 1.75 / 0.5 = 3.5 gives 4.
  const double loops = std::nearbyint(static_cast<double>(duration) / bumpFrequency);  // ties to even
  // Clamped while still a double, because converting a value outside int's range is undefined. A
  // duration below half a bump gives 0: 0.2 / 0.5 = 0.4.
  return static_cast<int>(std::clamp(loops, 0.0, 1.0e6));
}

UIUtils::Routine UIUtils::ChangeTextValueOverTimeWithBump(
    platform::UiText& text, float duration, float endValue, float startValue, float bumpAmplitude,
    float bumpFrequency, std::function<void()> callback, float startDelay, std::string textPrefix) {
  struct Count {
    RealTimeWait wait;
    platform::Ref<platform::UiText> text;
    float duration, endValue, startValue, bumpAmplitude, bumpFrequency;
    std::function<void()> callback;
    std::string prefix;
    float elapsed = 0;

    static void begin(const std::shared_ptr<Count>& self) {
      if (platform::UiText* shown = self->text.get())
        Tweens::scale(shown->node(), self->bumpAmplitude, self->bumpFrequency)
            .setLoops(PulseLoops(self->duration, self->bumpFrequency), platform::LoopMode::Yoyo)
            .setRealTime();
      // Restarting from zero lets a finished routine be run again.
      self->elapsed = 0;
      step(self);
    }
    // One pass of the loop, then the next frame's.
    static void step(const std::shared_ptr<Count>& self) {
      // Tested before this frame's time is added, so the end value gets its own frame. With
      // duration 1 and frames of 0.4 s, elapsed goes 0.4, 0.8, 1.2; the third pass shows the end
      // value and the fourth calls back.
      if (self->elapsed > self->duration) {
        if (self->callback) self->callback();
        return;
      }
      self->elapsed += platform::Time::unscaledDeltaTime();
      const float t =
          self->duration > 0 ? std::clamp(self->elapsed / self->duration, 0.0f, 1.0f) : 1.0f;
      // Counting from 10 to 0, t = 0.25 gives 7.5 and shows 7.
      const double value =
          std::floor(static_cast<double>(self->startValue) +
                     (static_cast<double>(self->endValue) - self->startValue) * t);
      // If the text is gone the count still runs on, so the callback is not lost.
      if (platform::UiText* shown = self->text.get()) {
        std::string text = self->prefix;
        text.append(std::to_string(static_cast<long long>(value)));
        shown->setText(std::move(text));
      }
      // The captured pointer keeps the state alive between frames.
      self->wait(0, [self] { step(self); });
    }
  };
  // Values are matched to members by position, and several neighbours are floats, so a swapped
  // order would still compile.
  auto count = std::make_shared<Count>(Count{{}, &text, duration, endValue, startValue,
                                             bumpAmplitude, bumpFrequency, std::move(callback),
                                             std::move(textPrefix)});
  // Copies of the routine share one Count, so only one run may be under way at a time.
  return [count, startDelay](const RealTimeWait& wait) {
    count->wait = wait;
    if (startDelay > 0) wait(startDelay, [count] { Count::begin(count); });
    else Count::begin(count);
  };
}

std::string MultiplierText(float multiplier) {
  std::string text("x");
  // std::to_string would give 2 as 2.000000.
  text += platform::shortestText(multiplier);
  return text;
}

}  // namespace kit
