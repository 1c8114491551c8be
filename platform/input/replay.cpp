// Slip Away. Recorded runs: the file format, and the sources that record and play back.
//
//   slipaway-replay 2
//   level 2                 ("level saved": the run played the saved level)
//   seed 3
//   screen 540 960 160      (width, height in pixels, dots per inch)
//   save 0a0b0c...          (the save file's bytes in hex; "save none": there was no file)
//   made content 1f.. program 9a..   (what recorded it; "made unknown": it was not known)
//   frames 3600
//   f 0.0166666675                                  a frame: its time step, then what it held:
//   f 0.0166666675 k R,T                              keys that went down
//   f 0.0166666675 p 1 1 0 270 480                    the pointer: held, went down, went up, x, y
//                                                     (left out: where the frame before left it)
//   f 0.0166666675 t 0 270 480 3 0 0.0166666675 Moved a touch: id, x, y, dx, dy, dt, phase
//   f 0.0166666675 w pause                            the app paused (or "resume")
//   end 9f3c0e2b4a1d7765    (FNV-1a of every byte before this line, from kSumSeed)
// Files of version 1 have no "made" line, and are read as made by what is not known.
#include "platform/input/replay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>

#include "platform/core/hash.h"
#include "platform/core/numbers.h"

namespace platform {
namespace {

// Turns a Replay into text and back, and moves its frames to and from the engine's input polling.
// writeReplay emits the header lines, a line per frame and a check sum; readReplay hands the text
// to readWhole, which splits lines with Words, parses frames through Reader and gives back either
// the whole replay or the first error. In memory, ReplayFrames keeps small records whose offsets
// point into two shared lists of keys and touches, so records and lists must change together.
// RecordingInput and ReplayInput refer to a Replay they do not own, which has to outlive them.
constexpr std::string_view kMagic = "slipaway-replay 2";
constexpr std::string_view kMagicBefore = "slipaway-replay 1";  // no "made" line
// Checked when reading: whoever fills Replay::made must stay within it, on one printable line, or
// the written file is refused.
constexpr std::size_t kMaxMadeBytes = 200;
// Indexed by the value of Key, both ways, so the order must follow the enum. A key added there
// without a name here still compiles and gets an empty name.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> kKeyNames = {
    "R", "T", "E", "Y", "G", "Space", "Escape", "Enter", "Left", "Right", "Up", "Down"};
// The sums of replay files start from 1469598103934665603, the usual FNV-1a offset with its
// last digit lost; kept, so that every file written so far keeps its sum.
constexpr std::uint64_t kSumSeed = 1469598103934665603ull;
// In the order of TouchPhase, since the index is cast to the phase and back.
constexpr std::array<std::string_view, 5> kPhaseNames = {"Began", "Moved", "Stationary", "Ended",
                                                         "Canceled"};


// Writes its own leading space, so callers add no separator before a number. Nine significant
// digits are enough to tell any two floats apart.
void put(std::string& out, float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, " %.9g", static_cast<double>(v));
  out += buffer;
}

// The words of a line, and a cursor over them.
class Words {
 public:
  // The words are views into `line`, so its text must outlive them. Repeated spaces give no empty
  // words, because a word is kept only when it has length.
  explicit Words(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t end = line.find(' ', at);
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      if (stop > at) words_.push_back(line.substr(at, stop - at));
      at = stop + 1;
    }
  }
  bool done() const { return next_ >= words_.size(); }
  std::size_t left() const { return words_.size() - next_; }
  // Past the end this gives an empty word instead of failing, so parsers can read on and let the
  // comparison or number check refuse it.
  std::string_view next() { return done() ? std::string_view{} : words_[next_++]; }

 private:
  std::vector<std::string_view> words_;
  std::size_t next_ = 0;
};

// Succeeds only if the whole word is the number: "12x" stops at the x and is refused. For
// integers, a value too large for T is refused too, as is a minus sign when T is unsigned.
template <class T>
bool number(std::string_view word, T& out) {
  if constexpr (std::is_same_v<T, float>) {
    return platform::parseFloat(word, out);
  } else {
    if (word.empty()) return false;
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end;
  }
}

struct Reader {
  std::string_view name;
  std::size_t line = 0;
  std::string error;

  // Keeps the first message only, since later ones may just follow from it. Returns false so that
  // a parser can fail and leave in one statement.
  bool fail(const std::string& what) {
    if (error.empty()) error = std::string(name) + ": line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Expects the cursor just after "f" and the pointer position already set by the caller. Entries
  // may come in any order: keys and touches add up, while a second "p" replaces the first. On
  // failure `f` is left half filled and must be dropped.
  bool frame(Words& w, ReplayFrame& f) {
    if (!number(w.next(), f.deltaTime) || f.deltaTime < 0 || f.deltaTime > 10)
      return fail("a frame's time step must be a number of seconds from 0 to 10");
    while (!w.done()) {
      const std::string_view tag = w.next();
      if (tag == "k") {
        std::string_view list = w.next();
        // Takes one name per pass: "R,T" gives R and leaves "T", then T and leaves nothing. An
        // empty name between two commas matches no key and is refused.
        while (!list.empty()) {
          const std::size_t comma = list.find(',');
          const std::string_view name = list.substr(0, comma);
          std::size_t k = 0;
          while (k < kKeyNames.size() && kKeyNames[k] != name) ++k;
          if (k == kKeyNames.size()) return fail("unknown key '" + std::string(name.substr(0, 16)) + "'");
          if (f.input.keysDown.size() >= Replay::kMaxKeys)
            return fail("more than " + std::to_string(Replay::kMaxKeys) + " keys in a frame");
          f.input.keysDown.push_back(static_cast<Key>(k));
          list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
      } else if (tag == "p") {
        int held = 0, down = 0, up = 0;
        // The conditions run left to right, and each next() moves the cursor, so their order is
        // the order of the fields in the file.
        if (w.left() < 5 || !number(w.next(), held) || !number(w.next(), down) ||
            !number(w.next(), up) || !number(w.next(), f.input.pointerPosition.x) ||
            !number(w.next(), f.input.pointerPosition.y) || held < 0 || held > 1 || down < 0 ||
            down > 1 || up < 0 || up > 1)
          return fail("the pointer is: held, went down, went up (each 0 or 1), x, y");
        f.input.pointerHeld = held, f.input.pointerWentDown = down, f.input.pointerWentUp = up;
      } else if (tag == "t") {
        // Tested before the touch is parsed, so the list never grows past the limit.
        if (f.input.touches.size() >= Replay::kMaxTouches)
          return fail("more than " + std::to_string(Replay::kMaxTouches) + " touches in a frame");
        Touch t;
        // Seven words are needed although six are read here: the seventh is the phase, taken just
        // below.
        if (w.left() < 7 || !number(w.next(), t.id) || !number(w.next(), t.position.x) ||
            !number(w.next(), t.position.y) || !number(w.next(), t.deltaPosition.x) ||
            !number(w.next(), t.deltaPosition.y) || !number(w.next(), t.deltaTime) || t.deltaTime < 0)
          return fail("a touch is: id, x, y, dx, dy, dt, phase");
        const std::string_view phase = w.next();
        std::size_t p = 0;
        while (p < kPhaseNames.size() && kPhaseNames[p] != phase) ++p;
        if (p == kPhaseNames.size()) return fail("unknown touch phase '" + std::string(phase.substr(0, 16)) + "'");
        t.phase = static_cast<TouchPhase>(p);
        f.input.touches.push_back(t);
      } else if (tag == "w") {
        const std::string_view what = w.next();
        if (what == "pause") f.appPaused = true;
        else if (what == "resume") f.appResumed = true;
        else return fail("after w: pause or resume");
      } else {
        return fail("unknown entry '" + std::string(tag.substr(0, 16)) + "' in a frame");
      }
    }
    return true;
  }
};

// Lowercase only, as writeReplay writes them: 'b' gives 11, while 'B' gives -1 like any other
// character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ReplayFrames::ReplayFrames(std::initializer_list<ReplayFrame> frames) {
  for (const ReplayFrame& f : frames) push_back(f);
}

// A frame's keys and touches run from the end of the frame before to its own end. With 2, 0 and 1
// keys the ends are 2, 2 and 3, so frame 1 gets none and frame 2 gets the key at index 2. `i` must
// be below size(); it is not checked.
ReplayFrame ReplayFrames::operator[](std::size_t i) const {
  const Packed& p = frames_[i];
  const std::uint32_t keysBegin = i ? frames_[i - 1].keysEnd : 0;
  const std::uint32_t touchesBegin = i ? frames_[i - 1].touchesEnd : 0;
  ReplayFrame f;
  f.deltaTime = p.deltaTime;
  f.input.pointerPosition = p.pointer;
  f.input.pointerHeld = p.flags & 1;
  f.input.pointerWentDown = p.flags & 2;
  f.input.pointerWentUp = p.flags & 4;
  f.appPaused = p.flags & 8;
  f.appResumed = p.flags & 16;
  for (std::uint32_t k = keysBegin; k < p.keysEnd; ++k) f.input.keysDown.push_back(static_cast<Key>(keys_[k]));
  f.input.touches.assign(touches_.begin() + touchesBegin, touches_.begin() + p.touchesEnd);
  return f;
}

// The keys and touches go in first, because the record stores the list sizes after them as its
// ends. At the reader's limits, 216000 frames of 32 keys make 6912000 entries, well within 32
// bits.
void ReplayFrames::push_back(const ReplayFrame& f) {
  for (Key k : f.input.keysDown) keys_.push_back(static_cast<std::uint8_t>(k));
  touches_.insert(touches_.end(), f.input.touches.begin(), f.input.touches.end());
  const InputFrame& in = f.input;
  // One bit per flag, in the places operator[] reads them: a held pointer in a frame where the app
  // resumed gives 1 + 16 = 17.
  const auto flags = static_cast<std::uint8_t>(in.pointerHeld | in.pointerWentDown << 1 | in.pointerWentUp << 2 |
                                               f.appPaused << 3 | f.appResumed << 4);
  frames_.push_back({f.deltaTime, in.pointerPosition, static_cast<std::uint32_t>(keys_.size()),
                     static_cast<std::uint32_t>(touches_.size()), flags});
}

// Unpacks the last frame, cuts both lists back to where the frame before ended, and packs it again
// with the new input; its time step and app flags stay. Only the last frame can be replaced this
// way, since no later offsets depend on it. Does nothing when there are no frames.
void ReplayFrames::setLastInput(const InputFrame& input) {
  if (frames_.empty()) return;
  ReplayFrame last = (*this)[frames_.size() - 1];
  keys_.resize(frames_.size() > 1 ? frames_[frames_.size() - 2].keysEnd : 0);
  touches_.resize(frames_.size() > 1 ? frames_[frames_.size() - 2].touchesEnd : 0);
  frames_.pop_back();
  last.input = input;
  push_back(last);
}

// Counts capacity, not size, so room that was reserved but not yet filled is included.
std::size_t ReplayFrames::bytesHeld() const {
  return frames_.capacity() * sizeof(Packed) + keys_.capacity() + touches_.capacity() * sizeof(Touch);
}

// The header lines must keep this order, because readWhole tells them apart by line number.
std::string writeReplay(const Replay& r) {
  std::string out;
  // A first estimate only: a frame with nothing but its step, such as "f 0.0166666675" and its
  // newline, takes 15 bytes. The string grows if frames hold more.
  out.reserve(64 + r.frames.size() * 16);
  out += kMagic;
  out += "\nlevel ";
  out += r.level ? std::to_string(*r.level) : "saved";
  out += "\nseed " + std::to_string(r.seed) + "\nscreen";
  put(out, r.screen.x);
  put(out, r.screen.y);
  put(out, r.dpi);
  out += "\nsave ";
  // No file and an empty file stay distinct: the first writes "none", the second writes no digits
  // and reads back as an empty list.
  if (!r.save) {
    out += "none";
  } else {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : *r.save) out += kHex[b >> 4], out += kHex[b & 15];
  }
  out += "\nmade ";
  out += r.made.empty() ? std::string("unknown") : r.made;
  out += "\nframes " + std::to_string(r.frames.size()) + "\n";
  Vec2 pointer{0};  // a frame without "p" keeps the pointer where the frame before left it
  // Compared bit for bit: -0 equals 0 as a number, yet it must read back as -0.
  auto moved = [](Vec2 a, Vec2 b) {
    return platform::bitCast<std::uint32_t>(a.x) != platform::bitCast<std::uint32_t>(b.x) ||
           platform::bitCast<std::uint32_t>(a.y) != platform::bitCast<std::uint32_t>(b.y);
  };
  // The iterator unpacks a frame by value; the reference keeps that temporary alive for the pass.
  for (const ReplayFrame& f : r.frames) {
    out += 'f';
    put(out, f.deltaTime);
    if (!f.input.keysDown.empty()) {
      out += " k ";
      for (std::size_t i = 0; i < f.input.keysDown.size(); ++i) {
        if (i) out += ',';
        out += kKeyNames[static_cast<std::size_t>(f.input.keysDown[i])];
      }
    }
    const InputFrame& in = f.input;
    // Only the position carries over between frames, not the three flags, so a pointer held still
    // needs its "p" in each frame. Once it is up and at rest, the entry is left out.
    if (in.pointerHeld || in.pointerWentDown || in.pointerWentUp || moved(in.pointerPosition, pointer)) {
      pointer = in.pointerPosition;
      out += " p ";
      out += in.pointerHeld ? '1' : '0';
      out += in.pointerWentDown ? " 1 " : " 0 ";
      out += in.pointerWentUp ? '1' : '0';
      put(out, in.pointerPosition.x);
      put(out, in.pointerPosition.y);
    }
    for (const Touch& t : in.touches) {
      out += " t " + std::to_string(t.id);
      put(out, t.position.x);
      put(out, t.position.y);
      put(out, t.deltaPosition.x);
      put(out, t.deltaPosition.y);
      put(out, t.deltaTime);
      out += ' ';
      out += kPhaseNames[static_cast<std::size_t>(t.phase)];
    }
    if (f.appPaused) out += " w pause";
    if (f.appResumed) out += " w resume";
    out += '\n';
  }
  char end[32];
  // The sum covers the text up to and including the newline before "end". It is padded to 16
  // digits because the reader compares it as text.
  std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(fnv1a(out, kSumSeed)));
  return out + end;
}

namespace {

// Goes line by line and stops at the first error. Lines up to `framesLine` are the header, each
// known by its number; after them come frames and the end line.
std::variant<Replay, std::string> readWhole(std::string_view text, std::string_view name) {
  Reader rd{name, 0, {}};
  Replay r;
  std::size_t at = 0;
  // Set on the frames line, which comes before any "f" line can be reached, so the frame code may
  // dereference it.
  std::optional<std::size_t> declared;
  std::size_t framesLine = 7;  // 6 in files of version 1
  bool ended = false;
  auto header = [&](std::string_view key, Words& w) { return w.next() == key; };
  while (at < text.size() && rd.error.empty()) {
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) {
      ++rd.line;
      rd.fail("the file is cut short (its last line has no end)");
      break;
    }
    const std::string_view line = text.substr(at, newline - at);
    // Kept for the end line, whose sum covers the bytes before it.
    const std::size_t lineStart = at;
    at = newline + 1;
    ++rd.line;
    if (ended) {
      rd.fail("text after the end line");
      break;
    }
    Words w(line);
    if (rd.line == 1) {
      if (line == kMagicBefore) framesLine = 6;
      else if (line != kMagic) rd.fail("not a Slip Away replay (it must begin with \"slipaway-replay 2\")");
      continue;
    }
    if (rd.line == 2) {
      if (!header("level", w)) { rd.fail("expected: level N, or level saved"); break; }
      const std::string_view v = w.next();
      int level = 0;
      if (v == "saved") r.level.reset();
      else if (number(v, level) && level >= 1) r.level = level;
      else rd.fail("the level is a whole number from 1, or \"saved\"");
      if (!w.done()) rd.fail("more after the level");
      continue;
    }
    if (rd.line == 3) {
      if (!header("seed", w) || !number(w.next(), r.seed) || !w.done()) rd.fail("expected: seed N");
      continue;
    }
    if (rd.line == 4) {
      if (!header("screen", w) || !number(w.next(), r.screen.x) || !number(w.next(), r.screen.y) ||
          !number(w.next(), r.dpi) || !w.done() || r.screen.x < 1 || r.screen.y < 1 || r.dpi <= 0)
        rd.fail("expected: screen width height dpi (positive numbers)");
      continue;
    }
    if (rd.line == 5) {
      if (!header("save", w)) { rd.fail("expected: save <hex bytes>, or save none"); break; }
      const std::string_view hex = w.next();
      if (hex == "none") {
        r.save.reset();
      } else if (hex.size() % 2 != 0 || hex.size() / 2 > Replay::kMaxSaveBytes) {
        rd.fail("the save is an even number of hex digits, at most " +
                std::to_string(2 * Replay::kMaxSaveBytes));
      } else {
        std::vector<std::uint8_t> bytes;
        // A bad digit ends the loop through rd.error; the byte still pushed for it goes away with
        // the refused replay.
        for (std::size_t i = 0; i < hex.size() && rd.error.empty(); i += 2) {
          const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
          if (hi < 0 || lo < 0) rd.fail("the save holds a character that is not a hex digit");
          bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        r.save = std::move(bytes);
      }
      if (!w.done()) rd.fail("more after the save");
      continue;
    }
    if (rd.line == 6 && framesLine == 7) {
      if (!header("made", w)) { rd.fail("expected: made <what recorded it>, or made unknown"); break; }
      // Cut from the line itself, as the text may hold spaces that Words would split. 5 is the
      // length of "made "; the min keeps a bare "made" from making substr throw.
      const std::string_view made = line.substr(std::min<std::size_t>(line.size(), 5));
      const bool printable = std::all_of(made.begin(), made.end(), [](char c) { return c >= ' ' && c <= '~'; });
      if (made.empty() || made.size() > kMaxMadeBytes || !printable)
        rd.fail("what made it is up to " + std::to_string(kMaxMadeBytes) + " printable characters");
      r.made = made == "unknown" ? std::string() : std::string(made);
      continue;
    }
    if (rd.line == framesLine) {
      std::size_t count = 0;
      if (!header("frames", w) || !number(w.next(), count) || !w.done() || count > Replay::kMaxFrames)
        rd.fail("expected: frames N (at most " + std::to_string(Replay::kMaxFrames) + ")");
      declared = count;
      // Reserves only for an accepted count, so a huge declared number cannot ask for memory.
      if (rd.error.empty()) r.frames.reserve(count);
      continue;
    }
    const std::string_view tag = w.next();
    if (tag == "f") {
      // Checked before parsing, so the frames never exceed the reserved count.
      if (r.frames.size() == *declared) {
        rd.fail("more frames than the " + std::to_string(*declared) + " declared");
        break;
      }
      ReplayFrame f;
      // Starts from the pointer of the frame before, the counterpart of writeReplay leaving out an
      // unchanged "p".
      f.input.pointerPosition = r.frames.lastPointer();
      if (rd.frame(w, f)) r.frames.push_back(f);
    } else if (tag == "end") {
      const std::string_view sum = w.next();
      char expected[17];
      std::snprintf(expected, sizeof expected, "%016llx",
                    static_cast<unsigned long long>(fnv1a(text.substr(0, lineStart), kSumSeed)));
      if (sum != std::string_view(expected, 16) || !w.done())
        rd.fail("the file was changed or damaged (its check sum does not match)");
      ended = true;
    } else {
      rd.fail("expected a frame (f ...) or the end line");
    }
  }
  // The order matters: a line's own error comes first, and the length check guarantees that
  // `declared` is set before it is dereferenced below.
  if (!rd.error.empty()) return rd.error;
  if (rd.line < framesLine) return std::string(name) + ": not a Slip Away replay (it is too short)";
  if (!ended) return std::string(name) + ": the file is cut short (it has no end line)";
  if (r.frames.size() != *declared)
    return std::string(name) + ": it declares " + std::to_string(*declared) + " frames and holds " +
           std::to_string(r.frames.size());
  return r;
}

}  // namespace

// Memory can run out at many points in readWhole, so it is caught once here, after unwinding has
// released the half-built replay. Other exceptions pass through.
std::variant<Replay, std::string> readReplay(std::string_view text, std::string_view name) {
  try {
    return readWhole(text, name);
  } catch (const std::bad_alloc&) {
    return std::string(name) + ": there is not enough memory to hold it (" + std::to_string(text.size()) + " bytes)";
  }
}

// Records after the inner source has filled the frame. The replay's last frame must already be the
// one being polled, or the input of the frame before is overwritten.
void RecordingInput::poll(InputFrame& frame, float realTime) {
  if (inner_) inner_->poll(frame, realTime);
  replay_.frames.setLastInput(frame);
}

// Moves one frame per call and ignores the clock, since recorded touches carry their own delta
// times. After the last frame it leaves `frame` as it was passed in.
void ReplayInput::poll(InputFrame& frame, float /*realTime*/) {
  if (next_ >= replay_.frames.size()) return;
  frame = replay_.frames[next_++].input;
}

}  // namespace platform
