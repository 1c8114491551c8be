// Slip Away. The game's sound cues and music.
#include "kit/effects/cues/sound_cues.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/ui/events.h"

namespace kit {
namespace {

// The cues' own variation: the shared generator belongs to the game's rules.
float spread(float share) {
  // A xorshift generator with a fixed seed, so each run draws the same sequence. The state must
  // never be zero, because the shifts would then give zero forever.
  static std::uint32_t state = 0x2545F491u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  const float unit = static_cast<float>(state) / 4294967295.0f;  // 0..1
  // Maps 0..1 to a factor centred on 1: a share of 0.04 gives 0.96 to 1.04.
  return 1.0f + share * (2.0f * unit - 1.0f);
}

// Without a device the mixer keeps time through the engine's audio system.
void keepTime() {
  if (platform::Engine* e = platform::Engine::currentOrNull()) e->system<platform::AudioSystem>();
}

// The one music voice the calls below share. `clip` outlives the voice so that ResumeMusic can
// start it again; `fading` marks a voice on its way to a stop.
struct MusicState {
  platform::VoiceHandle voice;
  std::string clip;
  bool fading = false;
};
MusicState& music() {
  static MusicState m;
  return m;
}

}  // namespace

// An unknown clip gives an empty handle. Without a spread the generator is not advanced.
platform::VoiceHandle SoundCues::Play(std::string_view clip, float volume, float pitchSpread, float pitch) {
  const platform::AudioClip* c = platform::AudioClips::find(clip);
  if (!c) return {};
  keepTime();
  return platform::Audio::play(*c, volume, pitch * (pitchSpread > 0 ? spread(pitchSpread) : 1.0f));
}

void SoundCues::ButtonTap() { Play("Tap", 0.7f, 0.04f); }

void SoundCues::CoinTick() {
  // Each tick a step higher, round an octave's worth, so a cloud of coins climbs as it lands.
  static int tick = 0;
  const platform::AudioClip* c = platform::AudioClips::find("Coin");
  if (!c) return;
  keepTime();
  // The pitch runs from 1.00 to 1.42 over eight ticks, then drops back to 1.00.
  platform::Audio::play(*c, 0.45f, 1.0f + 0.06f * static_cast<float>(tick));
  tick = (tick + 1) % 8;
}

void SoundCues::PlayMusic(std::string_view clip, float fadeIn, float level) {
  MusicState& m = music();
  const float volume = kMusicVolume * std::clamp(level, 0.0f, 1.0f);
  // A voice already fading out will stop, so the same clip then has to be started anew below.
  if (m.clip == clip && !m.fading && platform::Audio::isPlaying(m.voice))
    return platform::Audio::fade(m.voice, volume, fadeIn);
  // Looked up before the fade-out, so an unknown clip leaves the current music playing.
  const platform::AudioClip* c = platform::AudioClips::find(clip);
  if (!c) return;
  // Must come before `m.voice` is replaced, as it fades the voice held there. It also sets
  // `fading`, which is cleared below for the new voice.
  FadeOutMusic(fadeIn);
  keepTime();
  m.voice = platform::Audio::play(*c, fadeIn > 0 ? 0.0f : volume, 1, true, platform::AudioBus::Music);
  platform::Audio::fade(m.voice, volume, fadeIn);
  m.clip = std::string(clip);
  m.fading = false;
}

void SoundCues::DuckMusic(float level, float seconds) {
  MusicState& m = music();
  // A fade-out under way is left to run to silence.
  if (!m.fading) platform::Audio::fade(m.voice, kMusicVolume * std::clamp(level, 0.0f, 1.0f), seconds);
}

void SoundCues::ResumeMusic(float fadeIn, float level) {
  // A copy, since PlayMusic takes a view and rewrites the stored string.
  const std::string clip = music().clip;
  if (!clip.empty()) PlayMusic(clip, fadeIn, level);
}

void SoundCues::FadeOutMusic(float seconds) {
  MusicState& m = music();
  platform::Audio::fade(m.voice, 0, seconds, true);
  m.fading = true;
}

platform::VoiceHandle SoundCues::Music() {
  MusicState& m = music();
  // A voice that is still fading out counts here, but not in MusicClip.
  return platform::Audio::isPlaying(m.voice) ? m.voice : platform::VoiceHandle{};
}

const std::string& SoundCues::MusicClip() {
  // Static, so the returned reference stays valid when nothing plays.
  static const std::string none;
  MusicState& m = music();
  return platform::Audio::isPlaying(m.voice) && !m.fading ? m.clip : none;
}

void SoundCues::PrepareClips() {
  std::vector<std::string> cues;
  for (const std::string& name : platform::AudioClips::builtinNames()) {
    if (platform::AudioClips::isLoop(name)) platform::AudioClips::prepare({name});
    else cues.push_back(name);
  }
  platform::AudioClips::prepare(cues);
}

void SoundCues::InstallButtonHook() { platform::UiSystem::setPressSound(&SoundCues::ButtonTap); }

}  // namespace kit
