// Slip Away. Navigation meshes kept on disk (see kept_bakes.h).
#include "platform/nav/kept_bakes.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <system_error>

#include "platform/core/hash.h"
#include "platform/core/log.h"
#include "platform/io/files.h"

namespace platform::kept_bakes {
namespace {

constexpr char kMagic[8] = {'S', 'L', 'P', 'N', 'A', 'V', 'K', '1'};
constexpr std::size_t kMaxMesh = 64u << 20;  // far beyond any level's mesh

// Copied to and from the file as raw memory, so the order and width of the fields are the file
// format. `reserved` fills the gap before the 64-bit fields and is written as zero.
struct Header {
  char magic[8];
  std::uint32_t recipe;
  std::uint32_t reserved;
  std::uint64_t program;
  std::uint64_t inputHash;
  std::uint64_t size;
  std::uint64_t sum;
};

void discard(const std::filesystem::path& file, const char* why) {
  Log::warning("navigation: the kept mesh " + file.string() + " " + why + "; it is baked again");
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

}  // namespace

// The hash is padded to 16 hex digits, so 0x2a gives "000000000000002a.navmesh"; write() finds the
// files to prune by this extension.
std::filesystem::path fileFor(const std::filesystem::path& folder, std::uint64_t inputHash) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(inputHash));
  return folder / name;
}

std::optional<Bytes> read(const std::filesystem::path& folder, const Key& key) {
  const std::filesystem::path file = fileFor(folder, key.input);
  if (pathMissing(file)) return std::nullopt;
  ReadResult got = readFile(file, sizeof(Header) + kMaxMesh);
  // A file that cannot be read stays in place, unlike those refused below, since the failure says
  // nothing about its contents.
  if (!got.ok()) {
    Log::warning("navigation: " + got.error);
    return std::nullopt;
  }
  Header h{};
  if (got.bytes.size() < sizeof h) {
    discard(file, "is cut short");
    return std::nullopt;
  }
  std::memcpy(&h, got.bytes.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) {
    discard(file, "is not a kept navigation mesh");
    return std::nullopt;
  }
  // The file name carries only the input hash, so programs that share a folder and an input
  // replace each other's file here.
  if (h.recipe != key.recipe || h.program != key.program || h.inputHash != key.input) {
    discard(file, "was made by another version of the program");
    return std::nullopt;
  }
  // Cannot wrap below zero, because files shorter than the header were refused above. An empty
  // body is refused even if the header agrees.
  const std::size_t body = got.bytes.size() - sizeof h;
  if (h.size != body || body == 0) {
    discard(file, "does not hold the size it names");
    return std::nullopt;
  }
  const unsigned char* mesh = got.bytes.data() + sizeof h;
  if (fnv1aBytes(mesh, body) != h.sum) {
    discard(file, "is damaged");
    return std::nullopt;
  }
  return Bytes(mesh, mesh + body);
}

void write(const std::filesystem::path& folder, const Key& key, const Bytes& mesh, std::size_t keep) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    Log::warning("navigation: cannot keep the baked mesh in " + folder.string() + ": " + ec.message());
    return;
  }
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.recipe = key.recipe;
  h.program = key.program;
  h.inputHash = key.input;
  h.size = mesh.size();
  h.sum = fnv1aBytes(mesh.data(), mesh.size());
  std::vector<std::uint8_t> bytes(sizeof h + mesh.size());
  std::memcpy(bytes.data(), &h, sizeof h);
  std::memcpy(bytes.data() + sizeof h, mesh.data(), mesh.size());
  const std::filesystem::path file = fileFor(folder, key.input);
  // A failed write returns before the pruning, so no older mesh is lost for one that was not kept.
  if (IoStatus s = writeFileAtomic(file, bytes); !s.ok()) {
    Log::warning("navigation: " + s.error);
    return;
  }

  // The oldest go first once the folder holds more than `keep`.
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    // Temporary files of a write in progress end in ".tmp", so they are neither counted nor
    // removed.
    if (entry.path().extension() != ".navmesh" || !entry.is_regular_file(ec)) continue;
    kept.emplace_back(entry.last_write_time(ec), entry.path());
  }
  if (kept.size() <= keep) return;
  std::sort(kept.begin(), kept.end());
  // Written as a sum because `kept.size() - keep` must not wrap: with 42 files and 40 to keep,
  // only indexes 0 and 1 go. The file just written is spared even if its time sorts it among the
  // oldest, which then leaves one file more than `keep`.
  for (std::size_t i = 0; i + keep < kept.size(); ++i)
    if (kept[i].second != file) std::filesystem::remove(kept[i].second, ec);
}

}  // namespace platform::kept_bakes
