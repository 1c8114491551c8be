// Slip Away. Sounds on demand.
#include "kit/effects/sounds.h"

#include "platform/core/log.h"
#include "platform/core/random.h"

namespace kit {

// Plays a sound player on request, either as it is set up or after giving it a random clip. Both
// play methods are exposed by name through describe, and PlayRandom depends on onCreate having
// found the player on the same node.
void PlaySound::describe(platform::Fields<PlaySound>& f) {
  f.add("audioSource", &PlaySound::audioSource).method("PlayNow", &PlaySound::PlayNow);
}

void PlaySound::PlayNow() {
  if (platform::SoundPlayer* player = audioSource.get()) player->play();
}

void AudioClipList::describe(platform::Fields<AudioClipList>& f) {
  f.add("audioClips", &AudioClipList::audioClips).method("PlayRandom", &AudioClipList::PlayRandom);
}

void AudioClipList::onCreate() { audioSource = getComponent<platform::SoundPlayer>(); }

void AudioClipList::PlayRandom() {
  if (audioClips.empty()) {
    platform::Log::warning("AudioClipList on '" + node().name() + "' has no clips; nothing is played.");
    return;
  }
  platform::SoundPlayer* player = audioSource.get();
  if (!player) {
    platform::Log::warning("AudioClipList on '" + node().name() + "' has no SoundPlayer on its node.");
    return;
  }
  // The early return above keeps count at 1 or more, so there is a clip to index.
  const auto count = static_cast<std::int32_t>(audioClips.size());
  player->setClip(audioClips[static_cast<std::size_t>(platform::Random::range(0, count))].name);
  player->play();
}

}  // namespace kit
