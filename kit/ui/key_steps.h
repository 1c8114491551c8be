// Slip Away. The key-step level-completed screen: a track of key steps, one per key of a set of
// four (the UI manager's MaxKeyCount), and a big key that flies into the step of the key just
// won. The title goes after the key has landed, the exit set plays, and the UI manager sends the
// player on: to the reward loading bar while the set is incomplete, towards the chest room once
// it is complete. The UI manager shows it only as its forced test screen (--screen).
#pragma once

#include <vector>

#include "kit/ui/screen.h"
#include "kit/ui/screens.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace kit {

// The saved key count is read as the number of keys including the one just won: 1 lands in
// step 0, 4 (a full set) validates the last step at once, without a flight, and keeps the title.
class Screen_LevelCompleted_old : public Screen {
 public:
  std::vector<platform::Ref<UIKeyStep>> keySteps;  // the track, first key first
  platform::Ref<platform::UiImage> bigKey;
  platform::Ref<platform::UiImage> keyBGShine;
  platform::Ref<platform::UiImage> IMG_win_bg;
  platform::Ref<platform::UiText> TXT_win;
  platform::Ref<platform::UiText> TXT_level;
  platform::Ref<platform::UiText> TXT_currency;
  bool d_customKeyCount = false;   // test switch: write the amount below into the saved count
  int d_customKeyCountAmount = 3;

  void Display() override;
  // Bound to the end of the intro set: the big key flies.
  void NotifyIntroAnimationEnd();
  int CurrentKeyCount() const { return currentKeyCount; }
  UIKeyStep* CurrentKeyStep() const { return currentKeyStep; }
  UIKeyStep* NextKeyStep() const { return nextKeyStep; }

  template <class T>
  static void describe(platform::Fields<T>& f) {
    Screen::describe(f);
    f.add("keySteps", &T::keySteps)
        .add("bigKey", &T::bigKey)
        .add("keyBGShine", &T::keyBGShine)
        .add("IMG_win_bg", &T::IMG_win_bg)
        .add("TXT_win", &T::TXT_win)
        .add("TXT_level", &T::TXT_level)
        .add("TXT_currency", &T::TXT_currency)
        .add("d_customKeyCount", &T::d_customKeyCount)
        .add("d_customKeyCountAmount", &T::d_customKeyCountAmount)
        .method("NotifyIntroAnimationEnd", &T::NotifyIntroAnimationEnd);
  }

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void ResetScreen() override;
  void OnEndDisplayKeySteps();
  void OnEndOutroAnimation();

 private:
  void InitNeighboursKeysteps();
  void DisplayNewKeyStep();
  void HideTitle(float delay);
  void ResetTitle();
  void ResetKeySteps();
  void ResetBigKey();
  int StepCount() const { return static_cast<int>(keySteps.size()); }
  UIKeyStep* Step(int index) const;
  void StoreBigKeyStart();

  int currentKeyCount = 0;
  UIKeyStep* currentKeyStep = nullptr;
  UIKeyStep* nextKeyStep = nullptr;
  platform::Vec3 bigKeyStartPos{0};          // the big key's place and turn before any flight,
  platform::Quat bigKeyStartRot{1, 0, 0, 0};  // in its parent's space
  bool bigKeyPlaced_ = false;
};

}  // namespace kit
