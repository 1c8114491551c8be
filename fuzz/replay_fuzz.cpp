// Slip Away fuzzing. The replay reader: the input is the text of a file given to --replay, read
// as the program reads it. A file whose check sum is wrong is refused at its end line, so each
// input is read twice: as it stands, and with its end line's sum made right, which takes the
// mutations past the sum to what is checked after it. Whatever the text, a refusal is a short
// message that names the file; a replay that is accepted holds only what a replay may hold (the
// bounds the game relies on), writes back to a text that reads to the same replay bit for bit and
// writes again to the same text, and plays back frame by frame to its last frame.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/input/replay.h"

namespace {

using platform::Replay;
using platform::ReplayFrame;

constexpr std::string_view kName = "fuzz.replay";

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same(platform::Vec2 a, platform::Vec2 b) { return same(a.x, b.x) && same(a.y, b.y); }

void check(bool ok) {
  if (!ok) std::abort();
}

bool sameFrame(const ReplayFrame& a, const ReplayFrame& b) {
  const platform::InputFrame &x = a.input, &y = b.input;
  if (!same(a.deltaTime, b.deltaTime) || a.appPaused != b.appPaused || a.appResumed != b.appResumed)
    return false;
  if (x.keysDown != y.keysDown || x.pointerHeld != y.pointerHeld ||
      x.pointerWentDown != y.pointerWentDown || x.pointerWentUp != y.pointerWentUp ||
      !same(x.pointerPosition, y.pointerPosition) || x.touches.size() != y.touches.size())
    return false;
  for (std::size_t i = 0; i < x.touches.size(); ++i) {
    const platform::Touch &s = x.touches[i], &t = y.touches[i];
    if (s.id != t.id || !same(s.position, t.position) || !same(s.deltaPosition, t.deltaPosition) ||
        !same(s.deltaTime, t.deltaTime) || s.phase != t.phase)
      return false;
  }
  return true;
}

bool sameReplay(const Replay& a, const Replay& b) {
  if (a.level != b.level || a.seed != b.seed || !same(a.screen, b.screen) || !same(a.dpi, b.dpi) ||
      a.save != b.save || a.made != b.made || a.frames.size() != b.frames.size())
    return false;
  for (std::size_t i = 0; i < a.frames.size(); ++i)
    if (!sameFrame(a.frames[i], b.frames[i])) return false;
  return true;
}

bool finite(platform::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// What the session and the engine take for granted of a replay that was read.
void checkBounds(const Replay& r) {
  check(!r.level || *r.level >= 1);
  check(finite(r.screen) && r.screen.x >= 1 && r.screen.y >= 1 && std::isfinite(r.dpi) && r.dpi > 0);
  check(!r.save || r.save->size() <= Replay::kMaxSaveBytes);
  check(r.frames.size() <= Replay::kMaxFrames);
  check(r.made.size() <= 200 && std::all_of(r.made.begin(), r.made.end(), [](char c) { return c >= ' ' && c <= '~'; }));
  for (const ReplayFrame& f : r.frames) {
    check(std::isfinite(f.deltaTime) && f.deltaTime >= 0 && f.deltaTime <= 10);
    check(finite(f.input.pointerPosition));
    check(f.input.touches.size() <= Replay::kMaxTouches);
    check(f.input.keysDown.size() <= Replay::kMaxKeys);
    for (platform::Key k : f.input.keysDown) check(k < platform::Key::Count);
    for (const platform::Touch& t : f.input.touches) {
      check(finite(t.position) && finite(t.deltaPosition));
      check(std::isfinite(t.deltaTime) && t.deltaTime >= 0);
      check(static_cast<int>(t.phase) >= 0 && t.phase <= platform::TouchPhase::Canceled);
    }
  }
}

void read(std::string_view text) {
  auto result = platform::readReplay(text, kName);
  if (const auto* problem = std::get_if<std::string>(&result)) {
    // The message goes to the terminal: it names the file and never echoes the input at length.
    check(problem->starts_with(kName) && problem->size() <= 256);
    return;
  }
  const Replay& replay = std::get<Replay>(result);
  checkBounds(replay);

  const std::string written = platform::writeReplay(replay);
  auto again = platform::readReplay(written, kName);
  check(std::holds_alternative<Replay>(again));
  check(sameReplay(replay, std::get<Replay>(again)));
  check(platform::writeReplay(std::get<Replay>(again)) == written);

  platform::ReplayInput playback(replay);
  platform::InputFrame frame;
  for (std::size_t i = 0; i < replay.frames.size(); ++i) {
    playback.poll(frame, 0);
    check(sameFrame({replay.frames[i].deltaTime, frame, replay.frames[i].appPaused, replay.frames[i].appResumed},
                    replay.frames[i]));
  }
  playback.poll(frame, 0);  // past the last frame: nothing, and no read beyond
  check(playback.framesPlayed() == replay.frames.size());
}

// `text` with its last line, if that is an end line, carrying the right sum of what precedes it.
std::string resummed(std::string_view text) {
  if (text.empty() || text.back() != '\n') return {};
  const std::size_t start = text.rfind('\n', text.size() - 2);
  const std::size_t last = start == std::string_view::npos ? 0 : start + 1;
  if (text.substr(last, 4) != "end ") return {};
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a, as the writer sums
  for (unsigned char c : text.substr(0, last)) h ^= c, h *= 1099511628211ull;
  char line[32];
  std::snprintf(line, sizeof line, "end %016llx\n", static_cast<unsigned long long>(h));
  return std::string(text.substr(0, last)) + line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read(text);
  if (const std::string fixed = resummed(text); !fixed.empty() && fixed != text) read(fixed);
  return 0;
}
