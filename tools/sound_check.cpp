// Slip Away. Listens to a run's mixed output (SDL's disk audio driver: float32 stereo at
// 44100 Hz): how much of it has sound, its loudness over time, and where each of the game's
// clips is heard, found by normalised cross-correlation with the clip (at the pitches the game
// plays it). Built and run by tools/sound_check.sh.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace {

using Complex = std::complex<double>;
constexpr int kRate = platform::Audio::kSampleRate;
constexpr int kDecimate = 4;  // the search runs at 11025 Hz
constexpr double kRateLow = static_cast<double>(kRate) / kDecimate;

void fft(std::vector<Complex>& a, bool inverse) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
    const Complex w(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      Complex wn(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wn *= w;
      }
    }
  }
  if (inverse)
    for (Complex& x : a) x /= static_cast<double>(n);
}

std::vector<double> decimate(const std::vector<float>& s, double pitch) {
  // Resampled as the mixer plays it at `pitch` (linear), then averaged down.
  std::vector<double> played;
  for (double p = 0; p + 1 < static_cast<double>(s.size()); p += pitch) {
    const auto k = static_cast<std::size_t>(p);
    played.push_back(s[k] + (s[k + 1] - s[k]) * (p - static_cast<double>(k)));
  }
  std::vector<double> out(played.size() / kDecimate);
  for (std::size_t i = 0; i < out.size(); ++i)
    for (int k = 0; k < kDecimate; ++k) out[i] += played[i * kDecimate + static_cast<std::size_t>(k)] / kDecimate;
  return out;
}

struct Hit {
  double at, score, pitch;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sound_check RAW [--threshold T] [CLIP...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "sound_check: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<float> stereo(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * sizeof(float)));
  std::vector<float> mono(stereo.size() / 2);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  const double seconds = static_cast<double>(mono.size()) / kRate;
  std::printf("output: %.2f s, peak %.3f\n", seconds, [&] {
    float p = 0;
    for (float v : mono) p = std::max(p, std::abs(v));
    return static_cast<double>(p);
  }());

  // Loudness: the share of 100 ms windows above a floor, and a line every half second.
  const std::size_t window = kRate / 10;
  std::vector<double> rms;
  for (std::size_t at = 0; at + window <= mono.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += static_cast<double>(mono[i]) * mono[i];
    rms.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  for (double floor : {0.001, 0.003, 0.01}) {
    const auto loud = std::count_if(rms.begin(), rms.end(), [&](double r) { return r > floor; });
    std::printf("100 ms windows above %.0f dBFS: %ld of %zu (%.1f%%)\n", 20 * std::log10(floor), static_cast<long>(loud),
                rms.size(), 100.0 * static_cast<double>(loud) / static_cast<double>(rms.size()));
  }
  std::printf("loudness (dBFS, each 0.5 s):");
  for (std::size_t i = 0; i + 5 <= rms.size(); i += 5) {
    double e = 0;
    for (std::size_t k = i; k < i + 5; ++k) e += rms[k] * rms[k];
    if (i % 20 == 0) std::printf("\n  %6.1f s:", static_cast<double>(i) / 10);
    std::printf(" %6.1f", 10 * std::log10(std::max(e / 5, 1e-12)));
  }
  std::printf("\n");

  // Where each clip is heard.
  const std::vector<double> x = [&] {
    std::vector<double> d(mono.size() / kDecimate);
    for (std::size_t i = 0; i < d.size(); ++i)
      for (int k = 0; k < kDecimate; ++k) d[i] += mono[i * kDecimate + static_cast<std::size_t>(k)] / kDecimate;
    return d;
  }();
  std::size_t n = 1;
  while (n < x.size() * 2) n <<= 1;
  std::vector<Complex> X(n);
  for (std::size_t i = 0; i < x.size(); ++i) X[i] = x[i];
  fft(X, false);
  std::vector<double> energy(x.size() + 1);  // prefix sums of x^2
  for (std::size_t i = 0; i < x.size(); ++i) energy[i + 1] = energy[i] + x[i] * x[i];

  std::vector<std::string> clips;
  double threshold = 0.5;  // a match: the clip explains at least this share of the sound there
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--threshold" && i + 1 < argc) threshold = std::stod(argv[++i]);
    else clips.emplace_back(argv[i]);
  }
  if (clips.empty())
    for (const std::string& c : platform::AudioClips::builtinNames()) clips.push_back(c);
  for (const std::string& name : clips) {
    const platform::AudioClip* clip = platform::AudioClips::find(name);
    if (!clip) continue;
    std::vector<float> s = clip->samples;
    if (platform::AudioClips::isLoop(name)) s.resize(static_cast<std::size_t>(kRate) * 2);  // its first two seconds
    std::vector<Hit> hits;
    // The pitches the game plays clips at: round 1 (the cues' own spread of a few percent), the
    // stack's and the coin cloud's steps, the treasure's coin. A tonal clip matches only within
    // a fraction of a percent of its pitch, so these are tried exactly.
    std::vector<double> pitches;
    for (int k = -5; k <= 5; ++k) pitches.push_back(1 + 0.01 * k);
    for (int k = 1; k <= 8; ++k) {
      pitches.push_back(1 + 0.05 * k);
      pitches.push_back(1 + 0.06 * k);
    }
    pitches.push_back(1.25);
    for (double pitch : pitches) {
      const std::vector<double> c = decimate(s, pitch);
      double norm = 0;
      for (double v : c) norm += v * v;
      norm = std::sqrt(norm);
      std::vector<Complex> C(n);
      for (std::size_t i = 0; i < c.size(); ++i) C[i] = c[i];
      fft(C, false);
      for (std::size_t i = 0; i < n; ++i) C[i] = X[i] * std::conj(C[i]);
      fft(C, true);
      for (std::size_t lag = 0; lag + c.size() <= x.size(); ++lag) {
        const double local = std::sqrt(energy[lag + c.size()] - energy[lag]);
        if (local < 1e-4) continue;
        const double score = C[lag].real() / (norm * local);
        if (score > threshold) hits.push_back({static_cast<double>(lag) / kRateLow, score, pitch});
      }
      if (std::abs(pitch - 1) < 1e-9 && name.rfind("Music", 0) == 0) break;  // the music plays at its own pitch
    }
    // The best match within each clip's length.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    std::vector<Hit> kept;
    const double span = static_cast<double>(s.size()) / kRate * 0.8;
    for (const Hit& h : hits)
      if (std::none_of(kept.begin(), kept.end(), [&](const Hit& k) { return std::abs(k.at - h.at) < span; }))
        kept.push_back(h);
    std::sort(kept.begin(), kept.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    std::printf("%-12s", name.c_str());
    if (kept.empty()) std::printf(" -");
    for (const Hit& h : kept) std::printf(" %.2fs(%.2f@%.2f)", h.at, h.score, h.pitch);
    std::printf("\n");
  }
  return 0;
}
