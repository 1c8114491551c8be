// Slip Away. The mixer, the SDL device, the audio system and sound players.
#include "platform/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/audio/register.h"
#include "platform/core/log.h"
#include "platform/core/time.h"

namespace platform {
namespace {

// Keeps a fixed table of voices in one process-wide mixer and turns them into interleaved stereo
// floats. Playing a clip claims a slot and returns a handle of index and generation, which later
// calls check so that a reused slot ignores its old owner. Voices move on in one of two ways:
// SDL's audio thread pulls them through the callback into the mix, or, with no device open, the
// audio system advances them once a frame. Both paths step the fade first and the position second,
// and take the mixer's lock, as do the calls that start, stop or fade a voice.
struct Voice {
  const AudioClip* clip = nullptr;
  double position = 0;  // in the clip's samples
  float volume = 1, pitch = 1;
  bool loop = false;
  bool active = false;
  std::uint32_t generation = 0;
  // A running play number, not a time; the lowest one marks the oldest voice when a slot has to be
  // taken over.
  std::uint64_t started = 0;
  AudioBus bus = AudioBus::Effects;
  float fadeTo = 1;      // the volume a fade heads for
  float fadeStep = 0;    // volume change per output frame; 0: no fade
  bool stopAtFadeEnd = false;

  // Moves the fade on by `frames`; false when the voice ended with it.
  bool fadeBy(double frames) {
    if (fadeStep == 0) return true;
    const double moved = volume + fadeStep * frames;
    const bool there = fadeStep > 0 ? moved >= fadeTo : moved <= fadeTo;
    // Snaps to the target, so rounding or a large step cannot carry the volume past it.
    volume = there ? fadeTo : static_cast<float>(moved);
    if (!there) return true;
    fadeStep = 0;
    return !stopAtFadeEnd;
  }
};

struct Mixer {
  std::mutex lock;
  Voice voices[Audio::kMaxVoices];
  // Starts at 1 because a handle with generation 0 means no voice.
  std::uint32_t nextGeneration = 1;
  std::uint64_t plays = 0;
  bool muted = false;
  float volume = 1;
  float buses[2] = {1, 1};  // by AudioBus
  std::map<std::string, std::uint64_t, std::less<>> startedByName;
  SDL_AudioDeviceID device = 0;
  bool sdlStarted = false;

  // Advances a voice by `frames` output frames; false when it has ended.
  static bool advance(Voice& v, double frames) {
    // Clip samples per output frame: a 44100 Hz clip at pitch 2 moves 2 samples a frame, one at
    // 22050 Hz and pitch 1 moves half a sample.
    const double step = v.pitch * static_cast<double>(v.clip->sampleRate) / Audio::kSampleRate;
    v.position += frames * step;
    const double n = static_cast<double>(v.clip->length);
    if (v.position < n) return true;
    if (!v.loop || n <= 0) return false;
    // A long step may pass the end more than once, hence the remainder: position 250 in a loop of
    // 100 samples becomes 50. A voice that stays active thus has its position below the clip's
    // length, which the mix relies on when indexing.
    v.position = std::fmod(v.position, n);
    return true;
  }
};

Mixer& mixer() {
  static Mixer m;
  return m;
}

void callback(void*, Uint8* stream, int bytes) {
  // A stereo float frame takes 8 bytes, so a 4096-byte request is 512 frames.
  Audio::mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

std::optional<std::string> Audio::open() {
  Mixer& m = mixer();
  if (m.device) return std::nullopt;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("no audio: ") + SDL_GetError();
  m.sdlStarted = true;
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = callback;
  // Allowing no changes makes SDL convert to the device's own format, so the callback can count on
  // stereo floats at the mixer's rate.
  m.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!m.device) {
    std::string why = std::string("no audio device: ") + SDL_GetError();
    // Undoes the subsystem start, so a later open() begins afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m.sdlStarted = false;
    return why;
  }
  // SDL opens devices paused; the callback does not run until this call.
  SDL_PauseAudioDevice(m.device, 0);
  return std::nullopt;
}

void Audio::close() {
  Mixer& m = mixer();
  // Closing waits for a running callback, and that callback takes the mixer's lock, so the lock
  // must not be held here.
  if (m.device) SDL_CloseAudioDevice(m.device);
  m.device = 0;
  if (m.sdlStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m.sdlStarted = false;
  stopAll();
}

bool Audio::deviceOpen() { return mixer().device != 0; }

void Audio::setMuted(bool muted) {
  std::lock_guard g(mixer().lock);
  mixer().muted = muted;
}
bool Audio::muted() { return mixer().muted; }
void Audio::setVolume(float volume) {
  std::lock_guard g(mixer().lock);
  mixer().volume = std::clamp(volume, 0.0f, 1.0f);
}
float Audio::volume() { return mixer().volume; }

void Audio::setBusVolume(AudioBus bus, float volume) {
  std::lock_guard g(mixer().lock);
  mixer().buses[static_cast<int>(bus)] = std::clamp(volume, 0.0f, 1.0f);
}
float Audio::busVolume(AudioBus bus) { return mixer().buses[static_cast<int>(bus)]; }

VoiceHandle Audio::play(const AudioClip& clip, float volume, float pitch, bool loop, AudioBus bus) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  Voice* slot = nullptr;
  for (Voice& v : m.voices)
    if (!v.active) {
      slot = &v;
      break;
    }
  if (!slot)  // all busy: the oldest makes room
    slot = &*std::min_element(std::begin(m.voices), std::end(m.voices),
                              [](const Voice& a, const Voice& b) { return a.started < b.started; });
  *slot = Voice{};
  // The voice keeps a bare pointer, so the clip must outlive it.
  slot->clip = &clip;
  slot->volume = std::clamp(volume, 0.0f, 1.0f);
  // A pitch above zero keeps the position moving forward, so it never goes negative and a one-shot
  // does reach its end.
  slot->pitch = std::max(pitch, 0.01f);
  slot->loop = loop;
  slot->active = true;
  slot->generation = m.nextGeneration++;
  slot->started = ++m.plays;
  slot->bus = bus;
  if (auto it = m.startedByName.find(clip.name); it != m.startedByName.end())
    ++it->second;
  else
    m.startedByName.emplace(clip.name, 1);
  return {static_cast<std::uint32_t>(slot - m.voices), slot->generation};
}

void Audio::stop(VoiceHandle h) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  // An empty handle can match only a slot that was never used, which is inactive anyway.
  if (h.index < kMaxVoices && m.voices[h.index].generation == h.generation) m.voices[h.index].active = false;
}

void Audio::fade(VoiceHandle h, float volume, float seconds, bool stopAtEnd) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  if (!h || h.index >= kMaxVoices || m.voices[h.index].generation != h.generation) return;
  Voice& v = m.voices[h.index];
  if (!v.active) return;
  v.fadeTo = std::clamp(volume, 0.0f, 1.0f);
  v.stopAtFadeEnd = stopAtEnd;
  const double frames = std::max(0.0f, seconds) * kSampleRate;
  // The step runs from the current volume, so a new fade takes over smoothly from one under way.
  // From 1 to 0 over half a second is 22050 frames of about -0.000045 each.
  v.fadeStep = frames >= 1 ? static_cast<float>((v.fadeTo - v.volume) / frames) : 0.0f;
  if (v.fadeStep == 0) {  // at once, or already there
    v.volume = v.fadeTo;
    if (stopAtEnd) v.active = false;
  }
}

float Audio::voiceVolume(VoiceHandle h) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  if (!h || h.index >= kMaxVoices || m.voices[h.index].generation != h.generation || !m.voices[h.index].active) return 0;
  // The voice's own volume, before the bus, master volume and mute are applied.
  return m.voices[h.index].volume;
}

void Audio::stopAll() {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  for (Voice& v : m.voices) v.active = false;
}

bool Audio::isPlaying(VoiceHandle h) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  return h && h.index < kMaxVoices && m.voices[h.index].generation == h.generation && m.voices[h.index].active;
}

std::uint64_t Audio::started(std::string_view clipName) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  auto it = m.startedByName.find(clipName);
  return it == m.startedByName.end() ? 0 : it->second;
}

int Audio::playingCount() {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  return static_cast<int>(std::count_if(std::begin(m.voices), std::end(m.voices), [](const Voice& v) { return v.active; }));
}

void Audio::advance(float seconds) {
  Mixer& m = mixer();
  std::lock_guard g(m.lock);
  const double frames = std::max(0.0f, seconds) * kSampleRate;
  for (Voice& v : m.voices)
    if (v.active && (!v.fadeBy(frames) || !Mixer::advance(v, frames))) v.active = false;
}

void Audio::mix(float* out, int frames) {
  Mixer& m = mixer();
  // SDL does not clear the buffer, and the voices are added into it.
  std::fill(out, out + 2 * std::max(frames, 0), 0.0f);
  std::lock_guard g(m.lock);
  // Muting only zeroes the gain; positions and fades go on below, so unmuting picks sounds up
  // where they would have been.
  const float master = m.muted ? 0.0f : m.volume;
  for (Voice& v : m.voices) {
    if (!v.active) continue;
    const float bus = master * m.buses[static_cast<int>(v.bus)];
    const auto& s = v.clip->samples;
    if (s.empty()) {  // a clip made for its length alone: it keeps time, silently
      if (!v.fadeBy(frames) || !Mixer::advance(v, frames)) v.active = false;
      continue;
    }
    for (int i = 0; i < frames && v.active; ++i) {
      const float gain = v.volume * bus;
      const auto k = static_cast<std::size_t>(v.position);
      const float frac = static_cast<float>(v.position - static_cast<double>(k));
      // Linear interpolation: position 2.25 takes three quarters of sample 2 and a quarter of
      // sample 3. Past the last sample, a loop blends into its first and a one-shot into silence.
      const float a = s[k], b = k + 1 < s.size() ? s[k + 1] : (v.loop ? s[0] : 0.0f);
      const float value = (a + (b - a) * frac) * gain;
      out[2 * i] += value;
      out[2 * i + 1] += value;
      if (!v.fadeBy(1.0) || !Mixer::advance(v, 1.0)) v.active = false;
    }
  }
  // A soft limit where several loud voices meet.
  for (int i = 0; i < 2 * frames; ++i)
    if (std::abs(out[i]) > 0.8f) out[i] = std::copysign(0.8f + 0.2f * std::tanh((std::abs(out[i]) - 0.8f) * 5.0f), out[i]);
}

void AudioSystem::endOfFrame() {
  // With a device open the callback already moves the voices, and doing it here too would run them
  // at double speed. Unscaled time keeps sounds at their real length when game time is slowed.
  if (!Audio::deviceOpen()) Audio::advance(Time::unscaledDeltaTime());
}

void SoundPlayer::describe(Fields<SoundPlayer>& f) {
  f.add("clip", &SoundPlayer::clip);
  f.add("volume", &SoundPlayer::volume);
  f.add("pitch", &SoundPlayer::pitch);
  f.add("loop", &SoundPlayer::loop);
  f.add("playOnStart", &SoundPlayer::playOnStart);
}

void SoundPlayer::play() {
  Audio::stop(voice_);
  // Cleared first, so an empty or unknown clip leaves the player reporting that nothing is
  // playing.
  voice_ = {};
  if (clip.empty()) return;
  Engine::current().system<AudioSystem>();  // keeps the silent mixer in time
  if (const AudioClip* c = AudioClips::find(clip.name)) voice_ = Audio::play(*c, volume, pitch, loop);
}

void SoundPlayer::stop() {
  Audio::stop(voice_);
  voice_ = {};
}

void SoundPlayer::onStart() {
  if (playOnStart) play();
}

void SoundPlayer::onDisable() { stop(); }

void registerAudioComponents(ComponentRegistry& registry) { registry.add<SoundPlayer>("SoundPlayer"); }

}  // namespace platform
