// Slip Away. Whole-file I/O on POSIX file descriptors (desktop Linux and phones alike).
#include "platform/io/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::string systemReason(int error) { return std::strerror(error); }

std::string failure(std::string_view action, const std::filesystem::path& path,
                    std::string_view step, int error) {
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
  message += systemReason(error);
  return message;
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

// Makes a rename inside `folder` durable. Best effort: the rename itself has already
// happened, so a failure here is not reported as a failed write.
void syncFolder(const std::filesystem::path& folder) {
  std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path temporaryPathFor(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  return temporary;
}

IoStatus writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path temporary = temporaryPathFor(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

ReadResult readFile(const std::filesystem::path& path) {
  ReadResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = failure("read", path, "", errno);
    return result;
  }
  std::uint8_t buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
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
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return {failure("append to", path, "", errno)};

  std::string text;
  text.reserve(line.size() + 2);
  char last = '\n';
  if (::lseek(fd, -1, SEEK_END) >= 0 && ::read(fd, &last, 1) == 1 && last != '\n') text += '\n';
  text += line;
  text += '\n';
  // One write call for the whole line: O_APPEND puts it at the end as one piece.
  bool written = writeAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) return {failure("append to", path, "", error)};
  return {};
}

bool pathExists(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace platform
