// Slip Away. Sounds on demand: PlaySound plays one sound player from the start, AudioClipList a
// random clip of its list on its own player; both are called from scene and animation events.
// SoundManager holds the win sound for a screen that never asks for it yet.
#pragma once

#include <vector>

#include "kit/core/singleton.h"
#include "platform/audio/audio.h"

namespace kit {

class PlaySound : public platform::Component {
 public:
  platform::Ref<platform::SoundPlayer> audioSource;

  void PlayNow();  // from the start; nothing without a player

  static void describe(platform::Fields<PlaySound>& f);
};

class AudioClipList : public platform::Component {
 public:
  std::vector<platform::SoundClipRef> audioClips;
  platform::Ref<platform::SoundPlayer> audioSource;  // its own, found when created

  // One clip drawn uniformly with the shared random generator, set on the player and played.
  // An empty list (or no player) plays nothing, with a warning.
  void PlayRandom();

  static void describe(platform::Fields<AudioClipList>& f);

 protected:
  void onCreate() override;
};

class SoundManager : public Singleton<SoundManager> {
 public:
  platform::Ref<platform::SoundPlayer> winSound;

  void NotifyWinScreenDisplaying() {}  // nothing to do yet

  template <class T>
  static void describe(platform::Fields<T>& f) {
    f.add("winSound", &T::winSound).method("NotifyWinScreenDisplaying", &T::NotifyWinScreenDisplaying);
  }
};

}  // namespace kit
