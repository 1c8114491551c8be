// Slip Away. Fingerprints of files and folders: a 64-bit number that changes whenever what they
// hold changes, for caches that must never serve a result computed from other content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/core/hash.h"

namespace platform {

// FNV-1a over `bytes`, continuing from `hash` (start with kFingerprintSeed).
constexpr std::uint64_t kFingerprintSeed = kFnv1aOffset;
std::uint64_t fingerprintBytes(std::string_view bytes, std::uint64_t hash = kFingerprintSeed);

// Every regular file under `root` in path order: its path relative to `root`, its size and its
// bytes. Empty when the folder cannot be walked whole or a file under it cannot be read (a
// cache keyed on it is then not used). Links are followed; at most `maxBytes` are read.
std::optional<std::uint64_t> fingerprintFolder(const std::filesystem::path& root,
                                               std::uintmax_t maxBytes = 256u << 20);

// The file's path, size and time of last change (not its bytes): enough to tell a rebuilt
// program from the one that wrote a cache. Empty when the file cannot be examined.
std::optional<std::uint64_t> fingerprintFileStamp(const std::filesystem::path& file);

}  // namespace platform
