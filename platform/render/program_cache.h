// Slip Away. The file of linked shader programs the renderer keeps between starts: each program's
// driver binary (glGetProgramBinary), under the program's name and the hash of its sources, for
// one GL device (its vendor, renderer and version strings). The renderer reads it when it
// attaches and writes it back when it had to build a program. Plain bytes in, plain bytes out:
// no GL here, so the reading of damaged, foreign and stale files is tested without a context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProgramBinary {
  std::string name;              // the program's name in the renderer ("lit", "ui", ...)
  std::uint64_t sourceHash = 0;  // of its sources as compiled (see programSourceHash)
  std::uint32_t format = 0;      // the driver's binary format (GL_PROGRAM_BINARY_FORMATS)
  std::vector<std::uint8_t> bytes;
};

class ProgramCache {
 public:
  static constexpr std::size_t kMaxFileBytes = 16u << 20;   // larger files are not read
  static constexpr std::size_t kMaxPrograms = 64;
  static constexpr std::size_t kMaxProgramBytes = 4u << 20;

  // A cache for `device` (the GL strings that say which driver made the binaries), empty.
  explicit ProgramCache(std::string device) : device_(std::move(device)) {}

  // Reads `file`: its programs are kept if the file is whole and was written for this device.
  // A missing file is an empty cache; a damaged or foreign one is ignored (and replaced at the
  // next save) with the reason in `ignored()`, and so is a file whose last handover to the
  // driver never ended (see beginHandover). Reads at most kMaxFileBytes. Tidies the
  // temporary files of writes that a killed writer left beside it.
  void load(const std::filesystem::path& file);
  // The same from bytes in memory.
  void parse(std::span<const std::uint8_t> bytes);
  // Writes the cache to `file` (the folder is created), atomically: a reader sees the old file
  // or the new one whole. Returns the reason on failure.
  std::optional<std::string> save(const std::filesystem::path& file) const;
  std::vector<std::uint8_t> serialize() const;

  // The binary of `name` built from sources of `sourceHash`, if the cache has it; a program
  // kept under an older hash is stale and not returned.
  const ProgramBinary* find(std::string_view name, std::uint64_t sourceHash) const;
  // Keeps `binary`, in place of any older one of its name. Binaries over kMaxProgramBytes are
  // not kept.
  void store(ProgramBinary binary);
  // Forgets the program `name` (its binary did not load).
  void forget(std::string_view name);

  // The guard around handing binaries to the driver, which checks them no better than its own
  // check sum: a bad binary can crash or hang the driver at every start, before the game could
  // say why. beginHandover() marks the file as being loaded (a small file beside it, see
  // guardFile) before the first binary goes to the driver; endHandover() clears the mark once
  // they all went. A load that finds the mark still there skips the file, removes it and lets
  // the renderer rebuild it from the sources. If the rebuilt file stops a start again, the
  // driver's own binaries are not to be trusted: off() holds for this device from then on and
  // every program is built from its sources (until the device strings change).
  void beginHandover();
  void endHandover();
  bool off() const { return off_; }
  // The guard's file beside `file`.
  static std::filesystem::path guardFile(const std::filesystem::path& file);

  const std::vector<ProgramBinary>& programs() const { return programs_; }
  const std::string& device() const { return device_; }
  bool changed() const { return changed_; }          // stored or forgot since the load
  const std::string& ignored() const { return ignored_; }  // why the file read was not used

 private:
  std::string device_;
  std::vector<ProgramBinary> programs_;
  bool changed_ = false;
  std::string ignored_;
  std::filesystem::path file_;  // as loaded; empty for bytes parsed from memory
  int strikes_ = 0;             // starts in a row that stopped while handing binaries over
  bool off_ = false;
  bool handingOver_ = false;    // between a beginHandover that marked the file and its end
};

// The hash a program is kept under: its name and both stages' sources as compiled.
std::uint64_t programSourceHash(std::string_view name, std::string_view vertex, std::string_view fragment);

}  // namespace platform
