// Slip Away. Whole-file reads and writes for the files the game keeps (save, analytics).
// Called by kit/core's SaveManager and platform/analytics. Nothing here throws: every
// operation returns a status whose message names the path and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The outcome of a write or a move: ok, or a message such as
// "Cannot write /x/GameSave.s (renaming /x/GameSave.s.41-0.tmp): Permission denied".
struct [[nodiscard]] IoStatus {
  std::string error;  // empty when the operation succeeded
  bool ok() const { return error.empty(); }
};

// The outcome of a read: the file's bytes, or a message naming the path and the reason.
struct [[nodiscard]] ReadResult {
  std::vector<std::uint8_t> bytes;  // the file's bytes when ok (see readFile's limit)
  std::string error;                // empty when the read succeeded
  bool ok() const { return error.empty(); }
};

constexpr std::size_t kNoReadLimit = std::numeric_limits<std::size_t>::max();

// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with "File too large",
// as a full disk fails, instead of the kernel's SIGXFSZ ending the game mid-write. Process-wide
// and idempotent: main() calls it first, and every writer here calls it before it writes, so
// no host (a test, a benchmark) can miss it.
void keepRunningPastFileSizeLimit();

// Replaces the file at `path` with `bytes` so that a kill or a crash at any moment leaves
// either the old file or the new one whole, never a mix. The folder must exist. Writers in
// several processes may write the same path at once: each writes its own temporary file, so
// the rename is the only race and the last whole file wins. Refuses to replace anything but
// a regular file or a symbolic link (a folder, a named pipe, a device stays as it is).
IoStatus writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Reads the regular file at `path` (a symbolic link is followed), at most `limit` bytes and
// one more: a result longer than `limit` means the file is longer, and the rest is not read.
// Anything but a regular file (a folder, a named pipe, /dev/zero) is refused without reading,
// and opening never waits (a named pipe with no writer does not hang the game).
ReadResult readFile(const std::filesystem::path& path, std::size_t limit = kNoReadLimit);

// Renames `from` to `to`, replacing whatever file is at `to`. Both must be in one file system.
IoStatus moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Appends `line` and a newline to the regular file at `path`, creating it if needed. If the
// file's last line was cut short (no final newline, say after a crash), a newline goes first
// so the new line stands on its own. A write that fails part way (the disk or the file-size
// limit reached) is taken back: the file ends where it ended before, with no torn line.
IoStatus appendLine(const std::filesystem::path& path, std::string_view line);

// The file `relative` names inside `root` (the content's folder), or nothing with the reason in
// `error`: an empty or absolute path, one that climbs out ("../x", "a/../../x") or one holding a
// NUL is refused without anything outside being opened. Links inside `root` are its own.
std::optional<std::filesystem::path> resolveUnder(const std::filesystem::path& root, std::string_view relative,
                                                  std::string& error);

// Whether anything (a file, a folder, a link) exists at `path`; false when that cannot be told.
bool pathExists(const std::filesystem::path& path);
// Whether nothing is at `path` for certain (it, or a folder on the way to it, is absent).
// False when something is there or when that cannot be told (a folder that may not be searched).
bool pathMissing(const std::filesystem::path& path);

// The temporary files that writeFileAtomic(path, ...) writes live beside `path` as
// "<name>.<pid>-<n>.tmp" (a rename is atomic only within one file system). A writer killed
// mid-write leaves one behind; nothing ever reads them. These find and tidy such leftovers.

// Whether `candidate` is a temporary file of writes to `path`: its own name pattern, or the
// "<name>.tmp" that older builds of the game used.
bool isTemporaryFileFor(const std::filesystem::path& path, const std::filesystem::path& candidate);
// Every temporary file of writes to `path` that is there now, in name order.
std::vector<std::filesystem::path> temporaryFilesFor(const std::filesystem::path& path);
// Removes the temporary files of writes to `path` that no writer can still be using: its
// process is gone (on this machine) and the file has not changed for 10 seconds, or it has not
// changed for 10 minutes, longer than any write takes. Returns how many it removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& path);

}  // namespace platform
