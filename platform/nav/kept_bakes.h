// Slip Away. Navigation meshes kept on disk between runs, so that a level's start runs no bake
// when its static geometry and the bake's settings are what they were. One file a bake, named
// by the hash of the bake's input; each holds that hash, the bake's version and the program's
// stamp (a mesh is taken only by the program that baked it, so a run plays the same whether
// its mesh was baked or kept), the size and an FNV-1a sum of the mesh, so a damaged, torn or
// foreign file is told from a good one and never handed on. What is kept
// is still checked for soundness by the navigation before its mesh is built from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform::kept_bakes {

using Bytes = std::vector<unsigned char>;

// What a kept mesh must match to be taken.
struct Key {
  std::uint64_t input = 0;    // the hash of the bake's input
  std::uint32_t recipe = 0;   // the version of the bake and of its blob
  std::uint64_t program = 0;  // the stamp of the program that bakes
};

// The folder's file for the key's input, or nothing when there is none, or when it is damaged
// or does not match the key — then it is removed, to be written afresh.
std::optional<Bytes> read(const std::filesystem::path& folder, const Key& key);
// Keeps `mesh` for the key (written whole or not at all), then removes the oldest files past
// `keep`. Failures are warnings: the game goes on with its mesh in memory.
void write(const std::filesystem::path& folder, const Key& key, const Bytes& mesh,
           std::size_t keep = 40);

std::filesystem::path fileFor(const std::filesystem::path& folder, std::uint64_t inputHash);

}  // namespace platform::kept_bakes
