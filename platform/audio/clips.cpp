// Slip Away. The built-in sound clips, synthesised, and WAV files from the assets.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace platform {
namespace {

// Makes sound samples by synthesis or from WAV files and caches them for the life of the process.
// AudioClips::find sends a built-in name to synthesise, which layers waves in a Synth and takes
// the finished clip from done; other names go to loadWav. Both paths give mono floats at the
// mixer's rate. The scene codec checks names through exists, which neither synthesises nor decodes
// anything.
constexpr float kRate = static_cast<float>(Audio::kSampleRate);
constexpr float kTwoPi = 6.28318530718f;

// Call add for each layer, then done once, since done moves the samples out. The noise seed must
// not be zero, because xorshift never leaves zero.
struct Synth {
  std::vector<float> s;
  std::uint32_t noiseState = 0x9E3779B9u;

  float noise() {  // xorshift: the same clip every run
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return static_cast<float>(noiseState) / 2147483648.0f - 1.0f;
  }
  std::size_t at(float seconds) const { return static_cast<std::size_t>(seconds * kRate); }
  // Adds `length` seconds from `start` of wave(t, phase) times envelope(t / length).
  void add(float start, float length, const std::function<float(float, float)>& wave,
           const std::function<float(float)>& freq, const std::function<float(float)>& env) {
    float phase = 0;
    const std::size_t n = at(length), first = at(start);
    // The buffer only grows, so layers can overlap and sum, and gaps stay silent.
    if (s.size() < first + n) s.resize(first + n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / kRate;
      // Summing the phase step by step keeps a sweeping pitch continuous, which freq(t) * t would
      // not. It counts cycles, wrapped to 0..1: at 988 Hz each sample adds about 0.0224.
      phase += freq(t) / kRate;
      phase -= std::floor(phase);
      s[first + i] += wave(t, phase) * env(t / length);
    }
  }
  AudioClip done(std::string name, float gain = 0.9f) {
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    // The loudest sample is scaled to `gain`; a silent clip is skipped, as its peak would divide
    // by zero.
    if (peak > 0)
      for (float& v : s) v *= gain / peak;
    // A few milliseconds of fade at both ends, so no clip clicks.
    const std::size_t fade = std::min<std::size_t>(s.size() / 2, 64);
    // The first and last samples become exactly zero, and the cap at half the length keeps the two
    // ramps from overlapping.
    for (std::size_t i = 0; i < fade; ++i) {
      const float k = static_cast<float>(i) / static_cast<float>(fade);
      s[i] *= k;
      s[s.size() - 1 - i] *= k;
    }
    return {std::move(name), Audio::kSampleRate, std::move(s)};
  }
};

float sine(float, float p) { return std::sin(p * kTwoPi); }
// tanh flattens the sine's tops into a square with rounded edges, peaking near 0.6.
float square(float, float p) { return std::tanh(std::sin(p * kTwoPi) * 4.0f) * 0.6f; }
float triangle(float, float p) { return 4.0f * std::abs(p - 0.5f) - 1.0f; }
auto constant(float f) { return [f](float) { return f; }; }
auto decay(float k) { return [k](float x) { return std::exp(-k * x); }; }
// Rises over the first 1/40 of the note, then decays; x is the fraction of the note, so a 0.16 s
// note takes 4 ms to rise.
float pluck(float x) { return std::min(1.0f, x * 40.0f) * std::exp(-4.0f * x); }

AudioClip synthesise(const std::string& name) {
  Synth g;
  if (name == "Coin") {
    g.add(0, 0.07f, square, constant(988), [](float) { return 1.0f; });
    g.add(0.07f, 0.22f, square, constant(1319), decay(5));
  } else if (name == "Hit") {
    float low = 0;
    // A one-pole low-pass: `low` moves 15% towards each noise sample. It relies on add calling the
    // wave once per sample, in order. The wave ignores phase, so constant(1) is only a filler.
    g.add(0, 0.25f, [&](float, float) { low += (g.noise() - low) * 0.15f; return low * 2.5f; }, constant(1), decay(9));
    g.add(0, 0.25f, sine, [](float t) { return 140.0f - 220.0f * t; }, decay(7));
  } else if (name == "Whoosh") {
    float band = 0, low = 0;
    g.add(0, 0.5f, [&](float t, float) {
      // The filter factor goes from 0.02 to 0.27 at 0.25 s and back to 0.02.
      const float k = 0.02f + 0.25f * std::sin(t / 0.5f * 3.14159f);  // the filter opens and closes
      low += (g.noise() - low) * k;
      band += (low - band) * 0.5f;
      return low - band * 0.5f;
    }, constant(1), [](float x) { return std::sin(x * 3.14159f); });
  } else if (name == "Pop") {
    g.add(0, 0.12f, sine, [](float t) { return 900.0f * std::exp(-t * 25.0f) + 180.0f; }, decay(14));
    g.add(0, 0.02f, [&](float, float) { return g.noise() * 0.4f; }, constant(1), decay(8));
  } else if (name == "Fireworks") {
    // The whistle climbs from 700 to 1540 Hz while growing louder, and stops where the burst below
    // starts.
    g.add(0, 0.35f, sine, [](float t) { return 700.0f + 2400.0f * t; }, [](float x) { return 0.25f * x; });
    float low = 0;
    g.add(0.35f, 1.3f, [&](float, float) {
      low += (g.noise() - low) * 0.3f;
      // Noise is spread over -1..1, so about 0.75% of samples pass the threshold, some 330
      // crackles a second.
      const float crackle = g.noise() > 0.985f ? g.noise() * 3.0f : 0.0f;
      return low * 1.5f + crackle;
    }, constant(1), [](float x) { return std::min(1.0f, x * 60.0f) * std::exp(-3.5f * x); });
  } else if (name == "Win") {
    const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    for (int i = 0; i < 4; ++i) {
      const float length = i == 3 ? 0.6f : 0.16f;
      // Notes start 0.12 s apart but last 0.16 s, so neighbours overlap by 0.04 s; the last rings
      // on to 0.96 s.
      g.add(0.12f * static_cast<float>(i), length, triangle, constant(notes[i]), pluck);
      g.add(0.12f * static_cast<float>(i), length, sine, constant(notes[i] * 2), [](float x) { return 0.3f * pluck(x); });
    }
  } else if (name == "Fail") {
    const float notes[] = {392.0f, 369.99f, 349.23f, 329.63f};
    for (int i = 0; i < 4; ++i) {
      const bool last = i == 3;
      const float f = notes[i];
      g.add(0.2f * static_cast<float>(i), last ? 0.7f : 0.2f, square,
            [f, last](float t) { return f * (last ? 1.0f + 0.012f * std::sin(t * kTwoPi * 6.0f) : 1.0f); },
            [last](float x) { return last ? std::exp(-2.0f * x) : 1.0f - 0.3f * x; });
    }
  } else {
    // A name in builtinNames() without a branch here ends up as an empty clip, which find treats
    // as unknown. A branch missing from that list is never reached through find.
    return {};
  }
  return g.done(name);
}

// Scenes can be checked without an engine, so the asset folder set at build time stands in for its
// root.
std::filesystem::path fileOf(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  const std::filesystem::path root = e ? e->assetsRoot() : std::filesystem::path(SLIPAWAY_ASSETS_DIR);
  return root / "sounds" / (std::string(name) + ".wav");
}

// A WAV file as mono floats at the mixer's rate.
std::unique_ptr<AudioClip> loadWav(std::string_view name) {
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  const std::string path = fileOf(name).string();
  if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length)) return nullptr;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, Audio::kSampleRate) < 0) {
    SDL_FreeWAV(buffer);
    return nullptr;
  }
  // SDL converts in place and the data may grow on the way, so the buffer needs len_mult times the
  // source length.
  std::vector<Uint8> work(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
  std::copy(buffer, buffer + length, work.begin());
  SDL_FreeWAV(buffer);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return nullptr;
  // len_cvt is the size after conversion. When none was needed, the source bytes are already mono
  // floats at the right rate.
  const std::size_t bytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : length;
  auto clip = std::make_unique<AudioClip>();
  clip->name = std::string(name);
  clip->samples.resize(bytes / sizeof(float));
  std::memcpy(clip->samples.data(), work.data(), clip->samples.size() * sizeof(float));
  return clip;
}

}  // namespace

const std::vector<std::string>& AudioClips::builtinNames() {
  static const std::vector<std::string> names = {"Coin", "Hit", "Whoosh", "Pop", "Fireworks", "Win", "Fail"};
  return names;
}

bool AudioClips::exists(std::string_view name) {
  const auto& b = builtinNames();
  if (std::find(b.begin(), b.end(), name) != b.end()) return true;
  // With an error code, a file system error counts as a missing file instead of throwing.
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(fileOf(name), ec);
}

const AudioClip* AudioClips::find(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> clips;
  // Held while the clip is made, so two threads asking for one name cannot both build it.
  std::lock_guard guard(lock);
  if (auto it = clips.find(name); it != clips.end()) return it->second.get();
  std::unique_ptr<AudioClip> clip;
  const auto& b = builtinNames();
  if (std::find(b.begin(), b.end(), name) != b.end())
    clip = std::make_unique<AudioClip>(synthesise(std::string(name)));
  else
    clip = loadWav(name);
  // A failure is cached as null too: later calls return null without another warning or disk read,
  // even if the file has appeared since.
  if (!clip || clip->samples.empty()) {
    Log::warning("no sound clip named '" + std::string(name) + "' (not built in, no " + fileOf(name).string() + ")");
    clip.reset();
  }
  // Taken before the move empties `clip`. Entries are never erased, so the pointer stays valid
  // until the process exits.
  const AudioClip* out = clip.get();
  clips.emplace(std::string(name), std::move(clip));
  return out;
}

void FieldCodec<SoundClipRef>::read(const Json& j, SoundClipRef& v, LoadContext& ctx) {
  // Null and an empty string both mean no clip; on a failure `v` keeps its old value.
  if (j.is_null()) return void(v.name.clear());
  if (!j.is_string()) return ctx.fail("expected a sound clip name, got " + j.dump());
  const std::string name = j.get<std::string>();
  if (!name.empty() && !AudioClips::exists(name))
    return ctx.fail("unknown sound clip '" + name + "' (neither built in nor under sounds/)");
  v.name = name;
}

}  // namespace platform
