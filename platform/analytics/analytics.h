// Slip Away. The publisher analytics sink: one JSON line per event, appended to
// "analytics.jsonl" in the data folder. The boot component reports game starts, the runner's
// game manager reports each level's outcome. A failed write is a warning; the game goes on.
// The file is kept to about a megabyte: once it holds kRotateBytes, it becomes
// "analytics.1.jsonl" (in place of the one before) and a fresh file takes the next events.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class Analytics {
 public:
  Analytics() = delete;

  // {"event":"game_started","level":"<levelText>"}
  static void gameStarted(std::string_view levelText);
  // {"event":"game_finished","level":"<levelText>","score":<score>,"success":<success>}
  // A whole-number score is written as an integer (120, not 120.0).
  static void gameFinished(bool success, float score, std::string_view levelText);

  // The name of the event file inside the data folder.
  static constexpr std::string_view fileName = "analytics.jsonl";
  // The older events, once the file has been rotated.
  static constexpr std::string_view olderFileName = "analytics.1.jsonl";
  // [Units: bytes] the size at which the file is rotated before the next event (about ten
  // thousand attempts).
  static constexpr std::uintmax_t kRotateBytes = 1u << 20;
};

}  // namespace platform
