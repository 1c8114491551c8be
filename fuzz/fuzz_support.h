// Slip Away fuzzing. What the targets share: a scratch folder for the files a target writes
// its input to, and an assets folder made of the game's own content with a few entries
// replaced. Each target's input is a file the game reads, written where the game reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace fuzzing {

// A fresh folder for this process (in /dev/shm where there is one), removed at exit.
const std::filesystem::path& scratch();

// Writes `bytes` to `file`, replacing it.
void writeBytes(const std::filesystem::path& file, const std::uint8_t* bytes, std::size_t size);
void writeText(const std::filesystem::path& file, std::string_view text);

// An assets folder in the scratch folder whose entries link to the game's assets (the folder
// in $SLIPAWAY_FUZZ_ASSETS, else the source tree's), except those named in `own`, which
// the target writes itself. `extra` is linked in as "fuzz": a target's own small content.
std::filesystem::path linkedAssets(std::initializer_list<std::string_view> own,
                                   const std::filesystem::path& extra = {});

}  // namespace fuzzing
