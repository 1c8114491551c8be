// Slip Away. Fingerprints of files and folders.
#include "platform/io/fingerprint.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/hash.h"
#include "platform/io/files.h"

namespace platform {
namespace fs = std::filesystem;

std::uint64_t fingerprintBytes(std::string_view bytes, std::uint64_t hash) { return fnv1a(bytes, hash); }

namespace {

std::uint64_t mixNumber(std::uint64_t hash, std::uint64_t value) {
  char bytes[8];
  // Shifting takes the lowest byte first, so the hash does not depend on the machine's byte order:
  // 258 goes in as 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return fingerprintBytes({bytes, 8}, hash);
}

}  // namespace

std::optional<std::uint64_t> fingerprintFolder(const fs::path& root, std::uintmax_t maxBytes) {
  std::error_code ec;
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec);
  if (ec) return std::nullopt;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    if (it.depth() > 32) return std::nullopt;  // a link loop
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) return std::nullopt;
  // Directory iteration has no fixed order, so without the sort the same files could give
  // different hashes.
  std::sort(files.begin(), files.end());
  std::uint64_t hash = kFingerprintSeed;
  std::uintmax_t read = 0;
  for (const fs::path& file : files) {
    // The limit is what is left of the budget: with 100 allowed and 70 read, a 31-byte file comes
    // back as 31 bytes, over 30, and the whole folder is refused.
    const ReadResult r = readFile(file, maxBytes - read);
    if (!r.ok() || r.bytes.size() > maxBytes - read) return std::nullopt;
    read += r.bytes.size();
    const std::string name = file.lexically_relative(root).generic_string();
    hash = fingerprintBytes(name, hash);
    // The size separates name from contents: otherwise file "a" holding "bc" and file "ab" holding
    // "c" would both feed "abc".
    hash = mixNumber(hash, r.bytes.size());
    hash = fingerprintBytes({reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()}, hash);
  }
  return mixNumber(hash, files.size());
}

// The path is hashed as given, so a relative and an absolute spelling of one file give different
// stamps.
std::optional<std::uint64_t> fingerprintFileStamp(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  const auto changed = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  std::uint64_t hash = fingerprintBytes(file.generic_string());
  hash = mixNumber(hash, size);
  return mixNumber(hash, static_cast<std::uint64_t>(changed.time_since_epoch().count()));
}

}  // namespace platform
