// Slip Away. Analytics events as JSON lines (keys sorted, as nlohmann-json writes them).
#include "platform/analytics/analytics.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/log.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"

namespace platform {
namespace {

void record(const nlohmann::json& event) {
  // Level texts come from the game, but a stray byte must not turn into an exception here.
  std::string line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::filesystem::path file = DataFolder::file(Analytics::fileName);
  std::error_code ec;
  if (const auto size = std::filesystem::file_size(file, ec); !ec && size >= Analytics::kRotateBytes) {
    if (IoStatus moved = moveFile(file, DataFolder::file(Analytics::olderFileName)); !moved.ok())
      Log::warning("Analytics log not rotated: " + moved.error);
  }
  IoStatus status = appendLine(file, line);
  if (!status.ok()) Log::warning("Analytics event not recorded: " + status.error);
}

nlohmann::json scoreValue(float score) {
  // Scores are whole numbers in this game; keep them readable as such.
  if (std::isfinite(score) && std::trunc(score) == score && std::fabs(score) < 9.0e15f) {
    return static_cast<std::int64_t>(score);
  }
  return score;
}

}  // namespace

void Analytics::gameStarted(std::string_view levelText) {
  record({{"event", "game_started"}, {"level", std::string(levelText)}});
}

void Analytics::gameFinished(bool success, float score, std::string_view levelText) {
  record({{"event", "game_finished"},
          {"success", success},
          {"score", scoreValue(score)},
          {"level", std::string(levelText)}});
}

}  // namespace platform
