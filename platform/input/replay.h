// Slip Away. Recorded runs: every frame's time step and the input the engine polled in it, with
// what the run started from (its seed, level choice, screen and the bytes of the save file), as a
// small text file. A run is a pure function of the content, that start and that input, so playing
// the file back gives the same game to the frame, drawn or not. The reader checks the whole file
// before anything plays: a damaged, cut or foreign file is refused with the line that is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/input/input.h"

namespace platform {

struct ReplayFrame {
  float deltaTime = 0;  // [Units: s] what the engine's frame was given (before its clamp)
  InputFrame input;
  bool appPaused = false, appResumed = false;  // the window lost or regained the foreground
};

// The frames of a replay, held compactly: an hour of play is a few megabytes, and a file holds
// at most a few times its own size in memory (a frame is 24 bytes, plus its keys and touches).
// Frames go in at the end and come out by value.
class ReplayFrames {
 public:
  ReplayFrames() = default;
  ReplayFrames(std::initializer_list<ReplayFrame> frames);

  std::size_t size() const { return frames_.size(); }
  bool empty() const { return frames_.empty(); }
  ReplayFrame operator[](std::size_t i) const;
  void push_back(const ReplayFrame& frame);
  // Replaces the last frame's input (a recording notes it once the engine has polled it).
  void setLastInput(const InputFrame& input);
  // Where the last frame left the pointer; (0, 0) before any frame.
  Vec2 lastPointer() const { return frames_.empty() ? Vec2(0) : frames_.back().pointer; }
  void reserve(std::size_t frames) { frames_.reserve(frames); }
  // [Units: bytes] what the frames take in memory.
  std::size_t bytesHeld() const;

  class const_iterator {
   public:
    using value_type = ReplayFrame;
    using difference_type = std::ptrdiff_t;
    const_iterator(const ReplayFrames* frames, std::size_t at) : frames_(frames), at_(at) {}
    ReplayFrame operator*() const { return (*frames_)[at_]; }
    const_iterator& operator++() { return ++at_, *this; }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    const ReplayFrames* frames_;
    std::size_t at_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, frames_.size()}; }

 private:
  struct Packed {
    float deltaTime;
    Vec2 pointer;
    std::uint32_t keysEnd, touchesEnd;  // where its keys and touches end in the lists below
    std::uint8_t flags;                 // pointer held, went down, went up; app paused, resumed
  };
  std::vector<Packed> frames_;
  std::vector<std::uint8_t> keys_;
  std::vector<Touch> touches_;
};

struct Replay {
  std::optional<int> level;           // the level chosen for the run; none: the saved one
  std::int64_t seed = 1;              // of the shared generator
  Vec2 screen{540, 960};              // [Units: px]
  float dpi = 160;
  std::optional<std::vector<std::uint8_t>> save;  // the save file's bytes at the start; none: no file
  // What recorded it: the fingerprints of the content and the program (one line of printable
  // text); empty when not known. A run plays the same only on the same content and program.
  std::string made;
  ReplayFrames frames;

  static constexpr std::size_t kMaxFrames = 216'000;  // an hour at 60 frames a second
  static constexpr std::size_t kMaxTouches = 10;      // a frame's touches
  static constexpr std::size_t kMaxKeys = 32;         // keys that went down in a frame
  static constexpr std::size_t kMaxSaveBytes = 4096;
};

// The file's text. Floats are written so that they read back bit for bit.
std::string writeReplay(const Replay& replay);
// The replay in `text`, or a message naming `name`, the line and what is wrong with it (also
// when the machine has no memory left to hold it).
std::variant<Replay, std::string> readReplay(std::string_view text, std::string_view name);

// Passes on what `inner` reports (nothing without one) and notes it in the replay's last frame;
// the session adds a frame (with its time step) before each engine frame.
class RecordingInput : public InputSource {
 public:
  RecordingInput(std::shared_ptr<InputSource> inner, Replay& replay)
      : inner_(std::move(inner)), replay_(replay) {}
  void poll(InputFrame& frame, float realTime) override;

 private:
  std::shared_ptr<InputSource> inner_;
  Replay& replay_;
};

// Reports the recorded input of frame after frame; nothing once the frames have run out.
class ReplayInput : public InputSource {
 public:
  explicit ReplayInput(const Replay& replay) : replay_(replay) {}
  void poll(InputFrame& frame, float realTime) override;
  std::size_t framesPlayed() const { return next_; }

 private:
  const Replay& replay_;
  std::size_t next_ = 0;
};

}  // namespace platform
