// Slip Away. Choosing and creating the persistent data folder.
#include "platform/io/data_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/core/log.h"

namespace platform {
namespace {
// Picks the data and cache folders from one shared override or, without it, from environment
// values, and creates them on use. Each request works the choice out again, so a changed override
// counts from the next call; paths handed out earlier stay as they were.
std::filesystem::path g_override;

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// `folder` made absolute against the current folder and created if missing; a folder that
// cannot be created is a warning naming it (writes into it then fail too).
std::filesystem::path madeAbsolute(std::filesystem::path folder, const char* what) {
  std::error_code error;
  if (folder.is_relative()) {
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (!error) folder = absolute;
  }
  // Resets `error` on success, so a failed absolute() above causes no warning. A folder that
  // already exists is no error.
  std::filesystem::create_directories(folder, error);
  if (error) Log::warning(std::string("Cannot create the ") + what + " folder " + folder.string() + ": " + error.message());
  return folder;
}
}  // namespace

std::filesystem::path DataFolder::path() {
  return madeAbsolute(g_override.empty() ? userFolder() : g_override, "data");
}

// Creates the folder as a side effect, through path(). An absolute `name` replaces the folder.
std::filesystem::path DataFolder::file(std::string_view name) { return path() / name; }

std::filesystem::path DataFolder::cachePath() {
  return madeAbsolute(g_override.empty() ? userCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"))
                                         : g_override / "cache",
                      "cache");
}

std::filesystem::path DataFolder::userCacheFolder(const char* xdgCacheHome, const char* home) {
  if (isSet(xdgCacheHome) && std::filesystem::path(xdgCacheHome).is_absolute())
    return std::filesystem::path(xdgCacheHome) / "slipaway";
  if (isSet(home)) return std::filesystem::path(home) / ".cache" / "slipaway";
  return std::filesystem::path("slipaway-cache");
}

void DataFolder::setOverride(const std::filesystem::path& folder) {
  if (folder.empty()) {
    g_override.clear();
    return;
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  // Fixed as absolute now, so a later change of the current folder does not move it. "/tmp/a/../b"
  // becomes "/tmp/b" by text alone, without following links.
  g_override = error ? folder : absolute.lexically_normal();
}

void DataFolder::clearOverride() { g_override.clear(); }

std::filesystem::path DataFolder::userFolder() {
  return userFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::filesystem::path DataFolder::userFolder(const char* xdgDataHome, const char* home) {
  if (isSet(xdgDataHome) && std::filesystem::path(xdgDataHome).is_absolute()) {
    return std::filesystem::path(xdgDataHome) / "slipaway";
  }
  if (isSet(home)) return std::filesystem::path(home) / ".local" / "share" / "slipaway";
  // Relative here; path() makes it absolute.
  return std::filesystem::path("slipaway-data");
}

}  // namespace platform
