// Slip Away. The built-in sound clips, synthesised, and WAV files from the assets.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/io/files.h"

namespace platform {
namespace {

// Makes sound samples by synthesis or from WAV files and caches them for the life of the process.
// AudioClips::find sends a built-in name to synthesise, which layers waves in a Synth and takes
// the finished clip from done; other names go to loadWav. Both paths give mono floats at the
// mixer's rate. The scene codec checks names through exists, which neither synthesises nor decodes
// anything.
constexpr float kRate = static_cast<float>(Audio::kSampleRate);
constexpr float kTwoPi = 6.28318530718f;

struct Synth {
  bool dry = false;      // only the length is made: every add() is counted, none is sounded
  std::size_t length = 0;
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
  // (Templates, not std::function: the wave and envelopes are called for every sample, and the
  // music loops are seconds long.)
  template <class Wave, class Freq, class Env>
  void add(float start, float length, Wave&& wave, Freq&& freq, Env&& env) {
    float phase = 0;
    const std::size_t n = at(length), first = at(start);
    this->length = std::max(this->length, first + n);
    if (dry) return;
    if (s.size() < first + n) s.resize(first + n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / kRate;
      phase += freq(t) / kRate;
      phase -= std::floor(phase);
      s[first + i] += wave(t, phase) * env(t / length);
    }
  }
  AudioClip done(std::string name, float gain = 0.9f) {
    if (dry) return {std::move(name), Audio::kSampleRate, {}, length};
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0)
      for (float& v : s) v *= gain / peak;
    // A few milliseconds of fade at both ends, so no clip clicks.
    const std::size_t fade = std::min<std::size_t>(s.size() / 2, 64);
    for (std::size_t i = 0; i < fade; ++i) {
      const float k = static_cast<float>(i) / static_cast<float>(fade);
      s[i] *= k;
      s[s.size() - 1 - i] *= k;
    }
    return {std::move(name), Audio::kSampleRate, std::move(s), length};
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


// The music loops: a few bars of melody over bass and beat, in the setting's mood. Everything
// that rings on past the loop's end is folded onto its start, so the last sample runs on into the
// first one and the loop has no seam.
float midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

struct Note {
  int bar, eighth, pitch, eighths;  // where it starts (bar, eighth of the bar), midi note, length
};

struct Song {
  float bpm;
  std::vector<int> roots;  // the bass's midi root a bar; the loop is as many bars
  std::vector<Note> melody;
  std::function<float(float, float)> lead;
  float leadGain, bassGain, beatGain;
  bool backbeat;  // a snare on beats 2 and 4 (else a softer shaker)
  std::array<int, 4> bassEighths;  // where the bass plays in each bar
};

Song song(const std::string& name) {
  if (name == "MusicTown")  // C major, bright and busy
    return {120, {36, 43, 45, 41, 36, 43, 41, 43},
            {{0, 0, 76, 2}, {0, 2, 79, 2}, {0, 4, 76, 1}, {0, 5, 74, 1}, {0, 6, 72, 2},
             {1, 0, 74, 2}, {1, 2, 79, 2}, {1, 4, 71, 2}, {1, 6, 74, 2},
             {2, 0, 72, 2}, {2, 2, 76, 2}, {2, 4, 81, 3}, {2, 7, 79, 1},
             {3, 0, 77, 2}, {3, 2, 76, 1}, {3, 3, 74, 1}, {3, 4, 72, 4},
             {4, 0, 76, 2}, {4, 2, 79, 2}, {4, 4, 76, 1}, {4, 5, 74, 1}, {4, 6, 72, 2},
             {5, 0, 74, 2}, {5, 2, 71, 2}, {5, 4, 67, 2}, {5, 6, 71, 2},
             {6, 0, 81, 2}, {6, 2, 79, 2}, {6, 4, 77, 2}, {6, 6, 76, 2},
             {7, 0, 74, 3}, {7, 3, 76, 1}, {7, 4, 74, 2}, {7, 6, 71, 2}},
            square, 0.28f, 0.55f, 0.5f, true, {0, 3, 4, 6}};
  if (name == "MusicPark")  // F major, slow and airy
    return {96, {41, 38, 46, 48, 41, 38, 46, 48},
            {{0, 0, 72, 3}, {0, 3, 69, 1}, {0, 4, 77, 4},
             {1, 0, 74, 2}, {1, 2, 77, 2}, {1, 4, 81, 4},
             {2, 0, 82, 3}, {2, 3, 81, 1}, {2, 4, 77, 2}, {2, 6, 74, 2},
             {3, 0, 76, 4}, {3, 4, 79, 4},
             {4, 0, 72, 3}, {4, 3, 69, 1}, {4, 4, 77, 4},
             {5, 0, 81, 2}, {5, 2, 79, 2}, {5, 4, 77, 4},
             {6, 0, 74, 2}, {6, 2, 77, 2}, {6, 4, 82, 2}, {6, 6, 81, 2},
             {7, 0, 79, 6}, {7, 6, 76, 2}},
            [](float t, float p) { return std::sin((p + 0.004f * std::sin(t * kTwoPi * 5)) * kTwoPi); },
            0.4f, 0.5f, 0.35f, false, {0, 4, 6, 7}};
  // MusicHarbour: A minor, a rolling shanty
  return {108, {45, 41, 36, 43, 45, 41, 40, 40},
          {{0, 0, 69, 1}, {0, 1, 72, 1}, {0, 2, 76, 2}, {0, 4, 76, 1}, {0, 5, 74, 1}, {0, 6, 72, 2},
           {1, 0, 72, 2}, {1, 2, 69, 2}, {1, 4, 77, 2}, {1, 6, 76, 2},
           {2, 0, 76, 1}, {2, 1, 74, 1}, {2, 2, 72, 2}, {2, 4, 79, 2}, {2, 6, 76, 2},
           {3, 0, 74, 4}, {3, 4, 71, 2}, {3, 6, 74, 2},
           {4, 0, 69, 1}, {4, 1, 72, 1}, {4, 2, 76, 2}, {4, 4, 81, 2}, {4, 6, 79, 2},
           {5, 0, 77, 2}, {5, 2, 76, 2}, {5, 4, 74, 2}, {5, 6, 72, 2},
           {6, 0, 71, 2}, {6, 2, 72, 2}, {6, 4, 74, 2}, {6, 6, 71, 2},
           {7, 0, 68, 4}, {7, 4, 71, 2}, {7, 6, 64, 2}},
          [](float, float p) {  // two reeds a little apart, as an accordion
            return 0.5f * std::tanh(std::sin(p * kTwoPi) * 3) + 0.35f * std::sin(p * 2 * kTwoPi);
          },
          0.32f, 0.6f, 0.45f, true, {0, 2, 4, 6}};
}

AudioClip music(const std::string& name, bool dry) {
  const Song sg = song(name);
  const float eighth = 30.0f / sg.bpm;
  const float bar = 8 * eighth;
  const auto length = static_cast<std::size_t>(std::lround(bar * static_cast<float>(sg.roots.size()) * kRate));
  if (dry) return {name, Audio::kSampleRate, {}, length};
  Synth g;
  // An envelope with a quick attack and a release to silence at its end.
  auto note = [](float attack, float fall, float release) {
    return [=](float x) { return std::min(1.0f, x / attack) * std::exp(-fall * x) * std::min(1.0f, (1 - x) / release); };
  };
  for (std::size_t b = 0; b < sg.roots.size(); ++b) {
    const float at = bar * static_cast<float>(b);
    for (int e : sg.bassEighths) {
      const float f = midi(sg.roots[b]);
      g.add(at + eighth * static_cast<float>(e), eighth * 1.8f, triangle, constant(f),
            [&, n = note(0.02f, 1.5f, 0.15f)](float x) { return sg.bassGain * n(x); });
      g.add(at + eighth * static_cast<float>(e), eighth * 1.8f, sine, constant(f / 2),
            [&, n = note(0.02f, 1.5f, 0.15f)](float x) { return 0.5f * sg.bassGain * n(x); });
    }
    for (int beat = 0; beat < 4; ++beat) {
      const float t = at + 2 * eighth * static_cast<float>(beat);
      if (beat % 2 == 0)  // the kick on 1 and 3
        g.add(t, 0.16f, sine, [](float u) { return 50.0f + 120.0f * std::exp(-u * 30.0f); },
              [&, n = note(0.01f, 3, 0.2f)](float x) { return sg.beatGain * 1.4f * n(x); });
      else if (sg.backbeat)  // the snare on 2 and 4
        g.add(t, 0.14f, [&, low = 0.0f](float, float) mutable { low += (g.noise() - low) * 0.5f; return low; },
              constant(1), [&, n = note(0.01f, 5, 0.2f)](float x) { return sg.beatGain * 0.7f * n(x); });
      for (int half = 0; half < 2; ++half)  // hats (or a shaker) on the eighths
        g.add(t + eighth * static_cast<float>(half), 0.05f,
              [&, last = 0.0f](float, float) mutable { const float n = g.noise(); const float h = n - last; last = n; return h; },
              constant(1), [&, n = note(0.05f, 6, 0.3f), half](float x) {
                return sg.beatGain * (sg.backbeat ? 0.22f : 0.14f) * (half ? 0.7f : 1.0f) * n(x);
              });
    }
  }
  for (const Note& n : sg.melody) {
    const float start = bar * static_cast<float>(n.bar) + eighth * static_cast<float>(n.eighth);
    g.add(start, eighth * static_cast<float>(n.eighths) * 0.95f, sg.lead, constant(midi(n.pitch)),
          [&, env = note(0.04f, 1.2f, 0.2f)](float x) { return sg.leadGain * env(x); });
  }
  // The tails past the end ring on at the start.
  if (g.s.size() > length) {
    for (std::size_t i = length; i < g.s.size(); ++i) g.s[i % length] += g.s[i];
  }
  g.s.resize(length, 0);
  float peak = 0;
  for (float v : g.s) peak = std::max(peak, std::abs(v));
  if (peak > 0)
    for (float& v : g.s) v *= 0.8f / peak;
  return {name, Audio::kSampleRate, std::move(g.s), length};
}

// The built-in clip of that name; `dry`, its length alone.
AudioClip synthesise(const std::string& name, bool dry) {
  Synth g;
  g.dry = dry;
  if (name == "Coin") {
    g.add(0, 0.07f, square, constant(988), [](float) { return 1.0f; });
    g.add(0.07f, 0.22f, square, constant(1319), decay(5));
  } else if (name == "Hit") {
    float low = 0;
    g.add(0, 0.25f, [&](float, float) { low += (g.noise() - low) * 0.15f; return low * 2.5f; }, constant(1), decay(9));
    g.add(0, 0.25f, sine, [](float t) { return 140.0f - 220.0f * t; }, decay(7));
  } else if (name == "Whoosh") {
    float band = 0, low = 0;
    g.add(0, 0.5f, [&](float t, float) {
      const float k = 0.02f + 0.25f * std::sin(t / 0.5f * 3.14159f);  // the filter opens and closes
      low += (g.noise() - low) * k;
      band += (low - band) * 0.5f;
      return low - band * 0.5f;
    }, constant(1), [](float x) { return std::sin(x * 3.14159f); });
  } else if (name == "Pop") {
    g.add(0, 0.12f, sine, [](float t) { return 900.0f * std::exp(-t * 25.0f) + 180.0f; }, decay(14));
    g.add(0, 0.02f, [&](float, float) { return g.noise() * 0.4f; }, constant(1), decay(8));
  } else if (name == "Fireworks") {
    g.add(0, 0.35f, sine, [](float t) { return 700.0f + 2400.0f * t; }, [](float x) { return 0.25f * x; });
    float low = 0;
    g.add(0.35f, 1.3f, [&](float, float) {
      low += (g.noise() - low) * 0.3f;
      const float crackle = g.noise() > 0.985f ? g.noise() * 3.0f : 0.0f;
      return low * 1.5f + crackle;
    }, constant(1), [](float x) { return std::min(1.0f, x * 60.0f) * std::exp(-3.5f * x); });
  } else if (name == "Win") {
    const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    for (int i = 0; i < 4; ++i) {
      const float length = i == 3 ? 0.6f : 0.16f;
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
  } else if (name == "Tap") {
    g.add(0, 0.06f, sine, [](float t) { return 1500.0f - 4000.0f * t; }, decay(6));
    g.add(0, 0.01f, [&](float, float) { return g.noise() * 0.3f; }, constant(1), decay(4));
  } else if (name == "Hide") {  // a soft, falling puff into cover
    float low = 0;
    g.add(0, 0.32f, [&](float, float) { low += (g.noise() - low) * 0.08f; return low * 1.5f; }, constant(1),
          [](float x) { return std::sin(x * 3.14159f) * (1 - x); });
    g.add(0, 0.32f, sine, [](float t) { return 620.0f - 900.0f * t; }, [](float x) { return std::min(1.0f, x * 20) * (1 - x) * 0.7f; });
  } else if (name == "Reveal") {  // the same puff, rising out of it
    float low = 0;
    g.add(0, 0.26f, [&](float, float) { low += (g.noise() - low) * 0.12f; return low * 1.2f; }, constant(1),
          [](float x) { return std::sin(x * 3.14159f); });
    g.add(0, 0.26f, sine, [](float t) { return 330.0f + 1400.0f * t; }, [](float x) { return std::min(1.0f, x * 20) * (1 - x) * 0.7f; });
  } else if (name == "Spotted") {  // the officer's sting: a sharp rising pair, a sour second on top
    g.add(0, 0.12f, square, constant(1175), [](float x) { return std::min(1.0f, x * 30) * (1 - 0.4f * x); });
    g.add(0.1f, 0.34f, square, constant(1760), [](float x) { return std::min(1.0f, x * 30) * std::exp(-3 * x); });
    g.add(0.1f, 0.34f, sine, constant(1865), [](float x) { return 0.6f * std::min(1.0f, x * 30) * std::exp(-4 * x); });
  } else if (name == "Leap") {  // a grunt of effort and the rush of air
    float low = 0;
    g.add(0, 0.4f, [&](float t, float) { low += (g.noise() - low) * (0.05f + 0.5f * t); return low * 2; }, constant(1),
          [](float x) { return std::sin(x * 3.14159f); });
    g.add(0, 0.18f, triangle, [](float t) { return 180.0f + 500.0f * t; }, [](float x) { return std::min(1.0f, x * 15) * (1 - x) * 0.8f; });
  } else if (name == "Death") {  // a long fall and a thud, after the hit's own thud has landed
    g.add(0, 0.18f, sine, constant(1), [](float) { return 0.0f; });
    g.add(0.18f, 0.75f, triangle, [](float t) { return 520.0f * std::exp(-2.2f * t) + 60.0f; },
          [](float x) { return std::min(1.0f, x * 30) * (1 - x); });
    g.add(0.18f, 0.75f, sine, [](float t) { return (520.0f * std::exp(-2.2f * t) + 60.0f) * 1.5f; },
          [](float x) { return 0.3f * std::min(1.0f, x * 30) * (1 - x); });
    float low = 0;
    g.add(0.78f, 0.35f, [&](float, float) { low += (g.noise() - low) * 0.05f; return low * 4; }, constant(1), pluck);
    g.add(0.78f, 0.35f, sine, [](float t) { return 90.0f - 80.0f * t; }, pluck);
  } else if (name == "Pickup") {  // the chest knocking onto the stack, under the treasure's coin
    g.add(0, 0.004f, [&](float, float) { return g.noise(); }, constant(1), [](float) { return 0.6f; });
    for (float f : {520.0f, 780.0f, 1170.0f})
      g.add(0, 0.32f, sine, [f](float t) { return f * (1.0f + 0.15f * std::min(t * 20.0f, 1.0f)); },
            [f](float x) { return std::min(1.0f, x * 80) * std::exp(-(f / 200.0f) * x) * (520.0f / f); });
  } else if (name == "Confetti") {  // a party popper: a pop, then paper rustling down
    g.add(0, 0.08f, sine, [](float t) { return 600.0f * std::exp(-t * 40.0f) + 120.0f; }, decay(10));
    float high = 0, last = 0;
    g.add(0, 0.5f, [&](float, float) {
      const float n = g.noise();
      high = 0.7f * (high + n - last);  // high-passed: a paper hiss
      last = n;
      return high * (g.noise() > 0.6f ? 1.0f : 0.3f);
    }, constant(1), [](float x) { return std::min(1.0f, x * 50) * std::exp(-4 * x) * 0.6f; });
  } else if (name == "MusicTown" || name == "MusicPark" || name == "MusicHarbour") {
    return music(name, dry);
  } else {
    return {};
  }
  return g.done(name);
}

std::filesystem::path fileOf(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  const std::filesystem::path root = e ? e->assetsRoot() : std::filesystem::path(SLIPAWAY_ASSETS_DIR);
  // A name that leads out of the content folder names no file (nothing outside is read).
  std::string refused;
  return resolveUnder(root, "sounds/" + std::string(name) + ".wav", refused).value_or(std::filesystem::path());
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
  std::vector<Uint8> work(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
  std::copy(buffer, buffer + length, work.begin());
  SDL_FreeWAV(buffer);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return nullptr;
  const std::size_t bytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : length;
  auto clip = std::make_unique<AudioClip>();
  clip->name = std::string(name);
  clip->samples.resize(bytes / sizeof(float));
  clip->length = clip->samples.size();
  std::memcpy(clip->samples.data(), work.data(), clip->samples.size() * sizeof(float));
  return clip;
}

}  // namespace

const std::vector<std::string>& AudioClips::builtinNames() {
  static const std::vector<std::string> names = {"Coin",    "Hit",     "Whoosh",   "Pop",       "Fireworks",
                                                  "Win",     "Fail",    "Tap",      "Hide",      "Reveal",
                                                  "Spotted", "Leap",    "Death",    "Pickup",    "Confetti",
                                                  "MusicTown", "MusicPark", "MusicHarbour"};
  return names;
}

bool AudioClips::isLoop(std::string_view name) { return name.starts_with("Music"); }

namespace {
bool isBuiltin(std::string_view name) {
  const auto& b = AudioClips::builtinNames();
  return std::find(b.begin(), b.end(), name) != b.end();
}

}  // namespace

bool AudioClips::exists(std::string_view name) {
  if (isBuiltin(name)) return true;
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(fileOf(name), ec);
}

namespace {

std::unique_ptr<AudioClip> make(const std::string& name, bool dry = false) {
  std::unique_ptr<AudioClip> clip;
  if (isBuiltin(name))
    clip = std::make_unique<AudioClip>(synthesise(name, dry));
  else
    clip = loadWav(name);
  if (!clip || clip->length == 0) {
    Log::warning("no sound clip named '" + name + "' (not built in, no " + fileOf(name).string() + ")");
    clip.reset();
  }
  return clip;
}

// Every clip asked for, made once: by its first find(), or on a worker thread by prepare().
// The lock guards only the table, so finding a ready clip never waits on one being made.
struct Made {
  std::mutex lock;
  std::map<std::string, std::shared_future<std::shared_ptr<const AudioClip>>, std::less<>> clips;
  // While nothing is heard: the built-in clips made for their length alone, apart from the
  // whole ones (a voice may still hold either).
  std::map<std::string, std::unique_ptr<const AudioClip>, std::less<>> lengths;
  bool heard = true;
};
Made& made() {
  static Made m;
  return m;
}

}  // namespace

void AudioClips::setHeard(bool heard) {
  std::lock_guard guard(made().lock);
  made().heard = heard;
}

const AudioClip* AudioClips::find(std::string_view name) {
  Made& m = made();
  std::unique_lock guard(m.lock);
  if (!m.heard && isBuiltin(name) && !m.clips.contains(name)) {
    // Cheap to make (no sample is sounded), so made under the lock.
    auto it = m.lengths.find(name);
    if (it == m.lengths.end()) it = m.lengths.emplace(std::string(name), make(std::string(name), true)).first;
    return it->second.get();
  }
  if (auto it = m.clips.find(name); it != m.clips.end()) {
    auto ready = it->second;
    guard.unlock();
    return ready.get().get();
  }
  std::promise<std::shared_ptr<const AudioClip>> making;
  m.clips.emplace(std::string(name), making.get_future().share());
  guard.unlock();
  std::shared_ptr<const AudioClip> clip = make(std::string(name));
  const AudioClip* out = clip.get();
  making.set_value(std::move(clip));
  return out;
}

void AudioClips::prepare(const std::vector<std::string>& names) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)names;  // no threads: each clip is made at its first use
#else
  Made& m = made();
  std::vector<std::pair<std::string, std::promise<std::shared_ptr<const AudioClip>>>> work;
  {
    std::lock_guard guard(m.lock);
    for (const std::string& name : names) {
      // Only the built-in clips: a file is read where it is asked for.
      if (m.clips.contains(name) || !isBuiltin(name)) continue;
      work.emplace_back(name, std::promise<std::shared_ptr<const AudioClip>>());
      m.clips.emplace(name, work.back().second.get_future().share());
    }
  }
  if (work.empty()) return;
  // One worker a call, making its clips in order. Its future is kept so that the program's
  // exit waits for it rather than pulling the clips' table from under it.
  static std::mutex workersLock;
  static std::vector<std::future<void>> workers;
  std::lock_guard guard(workersLock);
  workers.push_back(std::async(std::launch::async, [work = std::move(work)]() mutable {
    for (auto& [name, promise] : work) promise.set_value(std::shared_ptr<const AudioClip>(make(name)));
  }));
#endif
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
