// Slip Away. The runner's view of the player's character, which the game layer provides (its
// main character registers itself here while it lives): the level manager fails the level at
// its death, the UI manager centres its fades on it, and the end sequence's start is told to
// whoever cashes what the runner carries. So runner/ needs nothing from game/.
#pragma once

#include "platform/core/signal.h"

namespace kit {
class CharacterBase;
}

namespace runner {

class MainChara {
 public:
  static kit::CharacterBase* Current() { return current_; }
  static void Set(kit::CharacterBase* chara) { current_ = chara; }
  static void Clear(kit::CharacterBase* chara) {
    if (current_ == chara) current_ = nullptr;
  }
  // Raised as the runner's end sequence starts, before its slide.
  static inline platform::Signal<> OnEndSequenceStarted;

 private:
  static inline kit::CharacterBase* current_ = nullptr;
};

}  // namespace runner
