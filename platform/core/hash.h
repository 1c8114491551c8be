// Slip Away. The one FNV-1a (64 bits) of the project: the check sums of the program cache and
// the replay files and the kept navigation meshes, the content fingerprint, and the keys of the
// navigation and ground bakes.
// Their stored sums depend on it being exactly this: do not change the constants. (The replay
// file and the bakes' keys start from a seed of their own; see there.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

inline constexpr std::uint64_t kFnv1aOffset = 0xcbf29ce484222325ull;  // the hash of nothing
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

// The hash of `size` bytes at `data`, going on from `hash` (the hash of what came before).
// (Its own name: a text literal and a hash would otherwise pick this one as pointer and size.)
inline std::uint64_t fnv1aBytes(const void* data, std::size_t size, std::uint64_t hash = kFnv1aOffset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * kFnv1aPrime;
  return hash;
}
inline std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = kFnv1aOffset) {
  return fnv1aBytes(text.data(), text.size(), hash);
}
inline std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnv1aOffset) {
  return fnv1aBytes(bytes.data(), bytes.size(), hash);
}

}  // namespace platform
