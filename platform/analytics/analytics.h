// Slip Away. The publisher analytics sink: one JSON line per event, appended to
// "analytics.jsonl" in the data folder. The boot component reports game starts, the runner's
// game manager reports each level's outcome. A failed write is a warning; the game goes on.
#pragma once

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
};

}  // namespace platform
