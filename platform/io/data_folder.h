// Slip Away. The persistent data folder: where the save file and the analytics log live; and
// the cache folder beside it, for what can be made again.
// The program points it elsewhere with --data-dir (tests too, with a fresh folder each);
// SaveManager and Analytics ask it for their file paths.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

class DataFolder {
 public:
  DataFolder() = delete;

  // The folder in use (the override if set, else the per-user folder), created if missing.
  // A folder that cannot be created is logged as a warning; writes into it then fail too.
  static std::filesystem::path path();
  // The file `name` inside the folder in use, joined by the platform's path rules.
  static std::filesystem::path file(std::string_view name);

  // Uses `folder` from now on instead of the per-user one (made absolute against the current
  // folder, so messages show full paths). An empty path clears the override.
  static void setOverride(const std::filesystem::path& folder);
  // Goes back to the per-user folder.
  static void clearOverride();

  // Where what can be made again is kept (the shader programs, the navigation meshes), created
  // if missing: the override's "cache" folder when one is set (a folder named on the command
  // line holds everything of a run), else the per-user cache folder.
  static std::filesystem::path cachePath();
  // $XDG_CACHE_HOME/slipaway, else $HOME/.cache/slipaway, else "slipaway-cache" in the current
  // folder (a relative XDG_CACHE_HOME is ignored).
  static std::filesystem::path userCacheFolder(const char* xdgCacheHome, const char* home);

  // The per-user folder from the environment: $XDG_DATA_HOME/slipaway, else
  // $HOME/.local/share/slipaway, else "slipaway-data" in the current folder.
  static std::filesystem::path userFolder();
  // The same choice from given values (null or empty means unset). A relative
  // XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
  static std::filesystem::path userFolder(const char* xdgDataHome, const char* home);
};

}  // namespace platform
