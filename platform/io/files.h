// Slip Away. Whole-file reads and writes for the files the game keeps (save, analytics).
// Called by kit/core's SaveManager and platform/analytics. Nothing here throws: every
// operation returns a status whose message names the path and the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The outcome of a write or a move: ok, or a message such as
// "Cannot write /x/GameSave.s (renaming /x/GameSave.s.tmp): Is a directory".
struct [[nodiscard]] IoStatus {
  std::string error;  // empty when the operation succeeded
  bool ok() const { return error.empty(); }
};

// The outcome of a read: the file's bytes, or a message naming the path and the reason.
struct [[nodiscard]] ReadResult {
  std::vector<std::uint8_t> bytes;  // the whole file when ok
  std::string error;                // empty when the read succeeded
  bool ok() const { return error.empty(); }
};

// Replaces the file at `path` with `bytes` so that a crash at any moment leaves either the
// old file or the new one whole, never a mix. The folder must exist.
IoStatus writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Reads the whole file at `path`.
ReadResult readFile(const std::filesystem::path& path);

// Renames `from` to `to`, replacing whatever file is at `to`. Both must be in one file system.
IoStatus moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `line` and a newline to the file at `path`, creating it if needed. If the file's
// last line was cut short (no final newline, say after a crash), a newline goes first so the
// new line stands on its own.
IoStatus appendLine(const std::filesystem::path& path, std::string_view line);

// Whether anything (a file, a folder) exists at `path`; false when that cannot be told.
bool pathExists(const std::filesystem::path& path);

// The temporary file that writeFileAtomic(path, ...) writes before renaming it over `path`:
// the same name with ".tmp" added, in the same folder (a rename is atomic only within one
// file system). A temporary file left by a crash is simply overwritten by the next write.
std::filesystem::path temporaryPathFor(const std::filesystem::path& path);

}  // namespace platform
