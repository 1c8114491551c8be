// Slip Away. Whole-file I/O on POSIX file descriptors (desktop Linux, phones and the browser's
// in-memory files alike).
#include "platform/io/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

std::string failure(std::string_view action, const std::filesystem::path& path,
                    std::string_view step, std::string_view reason) {
  std::string message = "Cannot ";
  message += action;
  message += ' ';
  message += path.string();
  if (!step.empty()) {
    message += " (";
    message += step;
    message += ')';
  }
  message += ": ";
  message += reason;
  return message;
}

std::string failure(std::string_view action, const std::filesystem::path& path,
                    std::string_view step, int error) {
  return failure(action, path, step, std::strerror(error));
}

// What a file of a kind other than regular is, for messages; empty for a regular file.
std::string notRegular(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  const char* kind = S_ISFIFO(mode)   ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISLNK(mode)  ? "a symbolic link"
                                      : "a special file";
  return std::string("it is ") + kind + ", not a regular file";
}

// Writes all of `size` bytes, going on after interruptions and short writes.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

#if defined(__EMSCRIPTEN__)
// In a browser the files live in memory, and the page keeps its folders in the browser's
// storage (IndexedDB): it writes them out after each change, in one transaction, so the stored
// copy, too, holds the old file or the new one whole.
EM_JS(void, persistFolders, (), {
  if (Module["slipawayPersist"]) Module["slipawayPersist"]();
});
void syncFolder(const std::filesystem::path&) { persistFolders(); }
#else
// Makes a rename inside `folder` durable. Best effort: the rename itself has already
// happened, so a failure here is not reported as a failed write.
void syncFolder(const std::filesystem::path& folder) {
  std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

void keepRunningPastFileSizeLimit() {
#if !defined(__EMSCRIPTEN__)
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGXFSZ, SIG_IGN); });
#endif
}

namespace {

// Opens `path` without waiting (a named pipe with no writer would block a plain open) and
// checks that it is a regular file. Returns the descriptor, or -1 with `error` set.
int openRegular(const std::filesystem::path& path, int flags, std::string_view action,
                std::string& error) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = failure(action, path, "", errno);
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    error = failure(action, path, "", errno);
    ::close(fd);
    return -1;
  }
  if (std::string kind = notRegular(info.st_mode); !kind.empty()) {
    error = failure(action, path, "", kind);
    ::close(fd);
    return -1;
  }
  // Regular files ignore the flag, but later reads and writes should block as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Temporary names: "<name>.<pid>-<n>.tmp". The counter makes each write of this process use a
// fresh name; the pid keeps processes apart, and tells a leftover's writer.
std::atomic<std::uint64_t> g_temporaryCounter{0};
constexpr std::string_view kTemporarySuffix = ".tmp";

std::filesystem::path temporaryPath(const std::filesystem::path& path, std::uint64_t n) {
  std::string suffix = ".";
  suffix.append(std::to_string(::getpid())).append("-").append(std::to_string(n)).append(kTemporarySuffix);
  std::filesystem::path temporary = path;
  temporary += suffix;
  return temporary;
}

// The writer's pid in a temporary file's name, 0 for the older "<name>.tmp", -1 if the name is
// not one of the temporary names of `path` at all.
long temporaryWriter(const std::filesystem::path& path, const std::filesystem::path& candidate) {
  if (candidate.parent_path() != path.parent_path()) return -1;
  const std::string name = path.filename().string();
  const std::string other = candidate.filename().string();
  if (name.empty() || other.size() < name.size() + kTemporarySuffix.size() ||
      other.compare(0, name.size(), name) != 0 ||
      other.compare(other.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                    kTemporarySuffix) != 0) {
    return -1;
  }
  std::string_view middle(other);
  middle = middle.substr(name.size(), middle.size() - name.size() - kTemporarySuffix.size());
  if (middle.empty()) return 0;  // "<name>.tmp"
  if (middle.front() != '.') return -1;
  middle.remove_prefix(1);
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos) return -1;
  auto digits = [](std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  std::uint64_t pid = 0, n = 0;
  if (!digits(middle.substr(0, dash), pid) || !digits(middle.substr(dash + 1), n)) return -1;
  if (pid == 0 || pid > 0x7FFFFFFF) return -1;
  return static_cast<long>(pid);
}

// Whether a process with this pid runs on this machine. A pid it may not signal still runs.
bool processRuns(long pid) {
  if (pid == ::getpid()) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

IoStatus writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  keepRunningPastFileSizeLimit();
  // Replacing a folder fails anyway; a named pipe or a device would be silently swapped for
  // a file, which is never what the caller meant.
  struct stat target;
  if (::lstat(path.c_str(), &target) == 0 && !S_ISLNK(target.st_mode)) {
    if (std::string kind = notRegular(target.st_mode); !kind.empty()) {
      return {failure("write", path, "", kind)};
    }
  }

  std::filesystem::path temporary;
  int fd = -1;
  // O_EXCL: a name already taken (a leftover of an earlier process with this pid) is skipped.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryPath(path, g_temporaryCounter.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return {failure("write", path, "creating " + temporary.string(), errno)};

  auto abandon = [&](std::string_view step) {
    int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return IoStatus{failure("write", path, step, error)};
  };
  if (!writeAll(fd, bytes.data(), bytes.size())) return abandon("writing " + temporary.string());
  // The data must be on the disk before the rename makes it the file: otherwise a crash
  // could leave the new name pointing at an empty or partial file.
  if (::fsync(fd) != 0) return abandon("flushing " + temporary.string());
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return {failure("write", path, "closing " + temporary.string(), error)};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return {failure("write", path, "renaming " + temporary.string(), error)};
  }
  syncFolder(path.parent_path());
  return {};
}

ReadResult readFile(const std::filesystem::path& path, std::size_t limit) {
  ReadResult result;
  int fd = openRegular(path, O_RDONLY, "read", result.error);
  if (fd < 0) return result;
  // One byte past the limit tells a file that is too long without reading the rest of it.
  const std::size_t wanted = limit == kNoReadLimit ? limit : limit + 1;
  std::uint8_t buffer[4096];
  while (result.bytes.size() < wanted) {
    const std::size_t ask = std::min(sizeof buffer, wanted - result.bytes.size());
    ssize_t got = ::read(fd, buffer, ask);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = failure("read", path, "", errno);
      result.bytes.clear();
      break;
    }
    if (got == 0) break;
    result.bytes.insert(result.bytes.end(), buffer, buffer + got);
  }
  ::close(fd);
  return result;
}

IoStatus moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return {failure("move", from, "to " + to.string(), errno)};
  }
  syncFolder(to.parent_path());
  return {};
}

IoStatus appendLine(const std::filesystem::path& path, std::string_view line) {
  keepRunningPastFileSizeLimit();
  std::string error;
  int fd = openRegular(path, O_RDWR | O_CREAT | O_APPEND, "append to", error);
  if (fd < 0) return {error};
  struct stat before;
  const bool sized = ::fstat(fd, &before) == 0;

  std::string text;
  text.reserve(line.size() + 2);
  char last = '\n';
  if (::lseek(fd, -1, SEEK_END) >= 0 && ::read(fd, &last, 1) == 1 && last != '\n') text += '\n';
  text += line;
  text += '\n';
  // One write call for the whole line: O_APPEND puts it at the end as one piece.
  bool written = writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  int code = errno;
  if (!written && sized) (void)!::ftruncate(fd, before.st_size);  // no torn line stays behind
  if (::close(fd) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) return {failure("append to", path, "", code)};
  return {};
}

std::optional<std::filesystem::path> resolveUnder(const std::filesystem::path& root, std::string_view relative,
                                                  std::string& error) {
  namespace fs = std::filesystem;
  if (relative.empty()) {
    error = "an empty path names no file";
    return std::nullopt;
  }
  if (relative.find('\0') != std::string_view::npos) {
    error = "the path holds a NUL character";
    return std::nullopt;
  }
  const fs::path asked{std::string(relative)};
  if (asked.has_root_path()) {
    error = "it is an absolute path; content is named relative to the content folder " + root.string();
    return std::nullopt;
  }
  const fs::path normal = asked.lexically_normal();
  if (normal.empty() || *normal.begin() == "..") {
    error = "it leads outside the content folder " + root.string();
    return std::nullopt;
  }
  // Links inside the folder are the folder's own (the content's fingerprint follows them too):
  // test folders link the game's prefabs in.
  return root / normal;
}

bool pathExists(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool pathMissing(const std::filesystem::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

bool isTemporaryFileFor(const std::filesystem::path& path, const std::filesystem::path& candidate) {
  return temporaryWriter(path, candidate) >= 0;
}

std::vector<std::filesystem::path> temporaryFilesFor(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  const std::filesystem::path folder =
      path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::filesystem::path candidate = path.parent_path() / entries->path().filename();
    if (isTemporaryFileFor(path, candidate)) found.push_back(std::move(candidate));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::size_t removeStaleTemporaryFiles(const std::filesystem::path& path) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  // A writer in another pid namespace sharing the folder (two containers) looks gone; its
  // file still changes within a write's few milliseconds, so 10 quiet seconds are safe.
  constexpr seconds kQuietAfterItsWriterIsGone{10};
  constexpr minutes kQuietForAnyWriter{10};
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  for (const std::filesystem::path& temporary : temporaryFilesFor(path)) {
    struct stat info;
    if (::lstat(temporary.c_str(), &info) != 0) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    const auto quiet = now - changed;
    const long writer = temporaryWriter(path, temporary);
    const bool writerGone = writer > 0 && !processRuns(writer);
    if ((writerGone && quiet >= kQuietAfterItsWriterIsGone) || quiet >= kQuietForAnyWriter) {
      if (::unlink(temporary.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

}  // namespace platform
