// Slip Away. Sound: clips (synthesised at first use, or WAV files under assets/sounds/), the
// process's mixer on an SDL audio device, and the SoundPlayer component that scenes place.
// Without a device (none on the machine, or SDL_AUDIODRIVER=dummy) the mixer still keeps time,
// silently, so the game plays on and isPlaying() answers the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/registry.h"

namespace platform {

// Mono samples in -1..1 at `sampleRate`. A clip made for a run that is never heard has its
// length alone, and no samples.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;
  std::size_t length = 0;  // in samples
  float duration() const { return static_cast<float>(length) / static_cast<float>(sampleRate); }
};

class AudioClips {
 public:
  // The clip of that name, made or loaded on first use; null (and one warning) when unknown.
  static const AudioClip* find(std::string_view name);
  // Starts making these built-in clips, in order, on a worker thread of their own, so that their
  // first find() waits less or not at all (a music loop takes tens of milliseconds to
  // synthesise). Other names are left to find(); so is everything in a build without threads.
  static void prepare(const std::vector<std::string>& names);
  static bool exists(std::string_view name);
  // Whether what plays will be heard (the default). A run that never will be (headless, or muted
  // from its start) sets false: its built-in clips are then made for their length alone, which
  // is all the silent mixer needs to keep time, and no music is synthesised. A clip found while
  // heard is always whole.
  static void setHeard(bool heard);
  // Coin, Hit, Whoosh, Pop, Fireworks, Win, Fail; the cues Tap, Hide, Reveal, Spotted, Leap,
  // Death, Pickup, Confetti; the music loops MusicTown, MusicPark, MusicHarbour.
  static const std::vector<std::string>& builtinNames();
  // The built-in loops: their last sample runs on into their first.
  static bool isLoop(std::string_view name);
};

// A clip name in a scene file; an unknown name is rejected when the scene loads.
struct SoundClipRef {
  std::string name;
  bool empty() const { return name.empty(); }
};
template <>
struct FieldCodec<SoundClipRef> {
  static void read(const Json& j, SoundClipRef& v, LoadContext& ctx);
};

struct VoiceHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // zero: no voice
  explicit operator bool() const { return generation != 0; }
};

// What a voice is heard as: each bus has a volume of its own (the player's music and sound
// switches), under the master volume.
enum class AudioBus { Effects, Music };

class Audio {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxVoices = 32;  // the oldest voice makes room for a new one

  // Opens the default output device; returns the reason when there is none (the mixer then
  // keeps time silently through advance()).
  static std::optional<std::string> open();
  static void close();
  static bool deviceOpen();

  static void setMuted(bool muted);  // voices go on, nothing is heard
  static bool muted();
  static void setVolume(float volume);  // [Limit: 0..1] master volume
  static float volume();

  static void setBusVolume(AudioBus bus, float volume);  // [Limit: 0..1]
  static float busVolume(AudioBus bus);

  static VoiceHandle play(const AudioClip& clip, float volume = 1, float pitch = 1, bool loop = false,
                          AudioBus bus = AudioBus::Effects);
  static void stop(VoiceHandle voice);
  // Moves a voice's volume to `volume` over `seconds` of output (0: at once); with `stopAtEnd`
  // the voice ends when it gets there. A stale handle is a no-op.
  static void fade(VoiceHandle voice, float volume, float seconds, bool stopAtEnd = false);
  static float voiceVolume(VoiceHandle voice);  // 0 for a voice that is not playing
  static void stopAll();
  static bool isPlaying(VoiceHandle voice);
  static int playingCount();
  // How many voices of the clip of that name were started since the program began (muted or
  // not): what the game asked to hear, for tests and the log.
  static std::uint64_t started(std::string_view clipName);

  // Moves every voice on by `seconds` without a device (the audio system calls it each frame).
  static void advance(float seconds);
  // Mixes `frames` stereo frames into `out` (what the device callback does); for tests.
  static void mix(float* out, int frames);
};

// The engine side: keeps the silent mixer in time with the frames when there is no device.
class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(Engine&) {}
  void endOfFrame() override;
};

// A sound player placed in a scene: plays its clip from the start on play(); stops when disabled.
class SoundPlayer : public Component {
 public:
  SoundClipRef clip;
  float volume = 1;          // [Limit: 0..1]
  float pitch = 1;           // [Limit: > 0] playback speed
  bool loop = false;
  bool playOnStart = false;

  static void describe(Fields<SoundPlayer>& f);
  void play();   // from the start, cutting its previous sound
  void stop();
  bool isPlaying() const { return Audio::isPlaying(voice_); }
  void setClip(std::string name) { clip.name = std::move(name); }

 protected:
  void onStart() override;
  void onDisable() override;

 private:
  VoiceHandle voice_;
};

}  // namespace platform
