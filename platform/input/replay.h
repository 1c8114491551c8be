// Slip Away. Recorded runs: every frame's time step and the input the engine polled in it, with
// what the run started from (its seed, level choice, screen and the bytes of the save file), as a
// small text file. A run is a pure function of the content, that start and that input, so playing
// the file back gives the same game to the frame, drawn or not. The reader checks the whole file
// before anything plays: a damaged, cut or foreign file is refused with the line that is wrong.
#pragma once

#include <cstdint>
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

struct Replay {
  std::optional<int> level;           // the level chosen for the run; none: the saved one
  std::int64_t seed = 1;              // of the shared generator
  Vec2 screen{540, 960};              // [Units: px]
  float dpi = 160;
  std::optional<std::vector<std::uint8_t>> save;  // the save file's bytes at the start; none: no file
  std::vector<ReplayFrame> frames;

  static constexpr std::size_t kMaxFrames = 10'000'000;  // 46 hours at 60 frames a second
  static constexpr std::size_t kMaxTouches = 10;         // a frame's touches
  static constexpr std::size_t kMaxSaveBytes = 4096;
};

// The file's text. Floats are written so that they read back bit for bit.
std::string writeReplay(const Replay& replay);
// The replay in `text`, or a message naming `name`, the line and what is wrong with it.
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
