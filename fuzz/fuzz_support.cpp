// Slip Away fuzzing. Scratch folders and linked assets for the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzzing {
namespace {

// Gives a fuzz process one temporary folder, made on the first call to scratch() and shared by
// every later one, and builds in it an asset tree of symbolic links to the game's assets. The
// destructor removes the folder at normal exit; remove_all deletes the links themselves, not the
// assets they point to.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "slipaway-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string and holds
    // the real path afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::filesystem::path& scratch() {
  static Scratch s;
  return s.path;
}

void writeBytes(const std::filesystem::path& file, const std::uint8_t* bytes, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void writeText(const std::filesystem::path& file, std::string_view text) {
  writeBytes(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Call once per process: create_symlink throws if the link is already there.
std::filesystem::path linkedAssets(std::initializer_list<std::string_view> own,
                                   const std::filesystem::path& extra) {
  const char* chosen = std::getenv("SLIPAWAY_FUZZ_ASSETS");
  // A variable set to an empty string counts as unset.
  const std::filesystem::path game = chosen && *chosen ? chosen : SLIPAWAY_ASSETS_DIR;
  const std::filesystem::path root = scratch() / "assets";
  std::filesystem::create_directories(root);
  for (const auto& entry : std::filesystem::directory_iterator(game)) {
    const std::string name = entry.path().filename().string();
    // Names in own get no link, so a caller can put its own entry there without writing through to
    // the game's asset.
    if (std::find(own.begin(), own.end(), name) != own.end()) continue;
    std::filesystem::create_symlink(entry.path(), root / name);
  }
  if (!extra.empty()) std::filesystem::create_directory_symlink(extra, root / "fuzz");
  return root;
}

}  // namespace fuzzing
