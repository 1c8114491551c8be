// Slip Away. The program cache's file: a header, the programs, a check sum over all of it.
//   "SLPGLPRG" | u32 version | u32 device length, device | u32 count |
//   count x (u16 name length, name | u64 source hash | u32 format | u32 length, bytes) |
//   u64 FNV-1a of everything before it
// Numbers are little-endian.
#include "platform/render/program_cache.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/core/hash.h"
#include "platform/core/log.h"
#include "platform/io/files.h"

namespace platform {
namespace {

// Holds the linked program binaries of one device in memory and moves them to and from a single
// checked file. load passes the file's bytes to parse, which keeps either all the programs or
// none, leaving a reason when it refuses. find, store and forget work on the list by program name,
// and changed_ records whether they altered it. serialize writes the fields in the order parse
// reads them, so the two must change together.
constexpr char kMagic[8] = {'S', 'L', 'P', 'G', 'L', 'P', 'R', 'G'};
// Raise this when the layout changes; parse refuses a file with another number.
constexpr std::uint32_t kVersion = 1;


struct Writer {
  std::vector<std::uint8_t> out;
  template <class T>
  void number(T v) {
    // Shifting puts the low byte first whatever the machine's own byte order: the 16-bit 0x0102 is
    // written as 02 01.
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + n);
  }
};

// Reads forward through the bytes; any read past the end marks it failed and reads zeros.
struct Reader {
  std::span<const std::uint8_t> in;
  std::size_t at = 0;
  bool failed = false;
  bool has(std::size_t n) {
    // at never passes the end, so the subtraction cannot wrap, whereas at + n could with a huge
    // length. Once failed, the reader stays failed.
    if (failed || in.size() - at < n) failed = true;
    return !failed;
  }
  template <class T>
  T number() {
    T v = 0;
    if (!has(sizeof(T))) return 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(in[at + i]) << (8 * i));
    at += sizeof(T);
    return v;
  }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (!has(n)) return {};
    auto s = in.subspan(at, n);
    at += n;
    return s;
  }
};

}  // namespace

std::uint64_t programSourceHash(std::string_view name, std::string_view vertex, std::string_view fragment) {
  std::uint64_t h = kFnv1aOffset;
  for (std::string_view part : {name, vertex, fragment}) {
    h = fnv1a(part, h);
    h = fnv1a(std::string_view("\0", 1), h);  // parts apart
  }
  return h;
}

void ProgramCache::parse(std::span<const std::uint8_t> bytes) {
  programs_.clear();
  ignored_.clear();
  changed_ = false;
  // Clears the list as well, because a refusal can come after some programs were already read.
  auto refuse = [&](std::string why) {
    programs_.clear();
    ignored_ = std::move(why);
  };
  // The 16 bytes asked for here are the mark and the check sum, which keeps the splits below
  // within range.
  if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return refuse("not a program cache");
  if (bytes.size() > kMaxFileBytes) return refuse("too large");
  const auto body = bytes.first(bytes.size() - 8);
  Reader sum{bytes.last(8)};
  if (sum.number<std::uint64_t>() != fnv1a(body)) return refuse("damaged (check sum)");
  Reader r{body, sizeof kMagic};
  if (r.number<std::uint32_t>() != kVersion) return refuse("written by another version");
  const auto deviceBytes = r.bytes(r.number<std::uint32_t>());
  if (r.failed) return refuse("damaged (cut short)");
  if (std::string(deviceBytes.begin(), deviceBytes.end()) != device_) return refuse("made by another GL driver");
  const std::uint32_t count = r.number<std::uint32_t>();
  if (count > kMaxPrograms) return refuse("damaged (program count)");
  for (std::uint32_t i = 0; i < count && !r.failed; ++i) {
    ProgramBinary p;
    const auto name = r.bytes(r.number<std::uint16_t>());
    p.name.assign(name.begin(), name.end());
    p.sourceHash = r.number<std::uint64_t>();
    p.format = r.number<std::uint32_t>();
    const std::uint32_t length = r.number<std::uint32_t>();
    // Checked before the bytes are copied, so a bad length cannot ask for a huge allocation.
    if (length > kMaxProgramBytes) return refuse("damaged (program size)");
    const auto data = r.bytes(length);
    p.bytes.assign(data.begin(), data.end());
    programs_.push_back(std::move(p));
  }
  // Bytes left over after the last program are refused as well.
  if (r.failed || r.at != body.size()) return refuse("damaged (cut short)");
}

// The guard's file holds one of:
//   "loading N"        binaries are being handed to the driver; N earlier starts in a row
//                      stopped while doing so
//   "carried N"        the cache was rebuilt after N such starts; the next handover says so
//   "off\n<device>"    this device's binaries stopped two starts in a row: none are used
std::filesystem::path ProgramCache::guardFile(const std::filesystem::path& file) {
  std::filesystem::path guard = file;
  guard += ".loading";
  return guard;
}

void ProgramCache::beginHandover() {
  if (file_.empty() || off_ || programs_.empty()) return;
  handingOver_ = true;
  const std::string text = "loading " + std::to_string(strikes_) + "\n";
  if (IoStatus s = writeFileAtomic(guardFile(file_), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      !s.ok())
    Log::warning("shader program cache: " + s.error);
}

void ProgramCache::endHandover() {
  if (!handingOver_) return;  // nothing went over: a "carried" count stays for the next start
  handingOver_ = false;
  std::error_code ec;
  std::filesystem::remove(guardFile(file_), ec);
  strikes_ = 0;
}

void ProgramCache::load(const std::filesystem::path& file) {
  (void)removeStaleTemporaryFiles(file);  // left by a writer that was killed mid-write
  file_ = file;
  strikes_ = 0;
  off_ = false;
  handingOver_ = false;
  const std::filesystem::path guard = guardFile(file);
  const ReadResult mark = readFile(guard, 4096);
  if (mark.ok()) {
    const std::string text(mark.bytes.begin(), mark.bytes.end());
    auto count = [&](std::string_view word) {
      int n = 0;
      const char* first = text.data() + word.size();
      const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), n);
      return ec == std::errc() && ptr != first && n >= 0 && n < 1000 ? n : 0;
    };
    std::error_code ec;
    if (text.rfind("off\n", 0) == 0) {
      if (text.substr(4) == device_) {
        programs_.clear();
        changed_ = false;
        off_ = true;
        ignored_ = "this driver stopped the game twice in a row while loading its binaries; programs are built from their sources";
        return;
      }
      std::filesystem::remove(guard, ec);  // another driver now: its binaries get their chance
    } else if (text.rfind("carried ", 0) == 0) {
      strikes_ = count("carried ");
    } else {
      // "loading N", or a guard too damaged to say: the last start never finished handing this
      // file to the driver (it crashed, hung or was killed there).
      strikes_ = text.rfind("loading ", 0) == 0 ? count("loading ") + 1 : 1;
      programs_.clear();
      changed_ = false;
      std::filesystem::remove(file, ec);
      const std::string next = strikes_ >= 2 ? "off\n" + device_ : "carried " + std::to_string(strikes_) + "\n";
      if (IoStatus s = writeFileAtomic(guard, {reinterpret_cast<const std::uint8_t*>(next.data()), next.size()}); !s.ok())
        Log::warning("shader program cache: " + s.error);
      off_ = strikes_ >= 2;
      ignored_ = off_ ? "the rebuilt file stopped the game too while the driver loaded it; programs are built from their sources from now on"
                      : "the last start stopped while the driver loaded it";
      return;
    }
  }
  const ReadResult read = readFile(file, kMaxFileBytes);
  if (!read.ok()) {
    programs_.clear();
    changed_ = false;
    // No file yet is the usual first start, not a fault.
    ignored_ = pathMissing(file) ? std::string() : read.error;
    return;
  }
  parse(read.bytes);
}

std::vector<std::uint8_t> ProgramCache::serialize() const {
  Writer w;
  w.raw(kMagic, sizeof kMagic);
  w.number(kVersion);
  w.number(static_cast<std::uint32_t>(device_.size()));
  w.raw(device_.data(), device_.size());
  w.number(static_cast<std::uint32_t>(programs_.size()));
  for (const ProgramBinary& p : programs_) {
    // The length fits: store turns away names over 0xffff, and parsed names came with a 16-bit
    // length.
    w.number(static_cast<std::uint16_t>(p.name.size()));
    w.raw(p.name.data(), p.name.size());
    w.number(p.sourceHash);
    w.number(p.format);
    w.number(static_cast<std::uint32_t>(p.bytes.size()));
    w.raw(p.bytes.data(), p.bytes.size());
  }
  // The hash is computed before number appends it, so it covers exactly the bytes in front.
  w.number(fnv1a(w.out));
  return std::move(w.out);
}

// Does not reset changed_, which stays as it was until the next load or parse.
std::optional<std::string> ProgramCache::save(const std::filesystem::path& file) const {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return "cannot make " + file.parent_path().string() + ": " + ec.message();
  const std::vector<std::uint8_t> bytes = serialize();
  if (IoStatus s = writeFileAtomic(file, bytes); !s.ok()) return s.error;
  return std::nullopt;
}

// The pointer leads into programs_ and holds only until the list next changes.
const ProgramBinary* ProgramCache::find(std::string_view name, std::uint64_t sourceHash) const {
  for (const ProgramBinary& p : programs_)
    if (p.name == name) return p.sourceHash == sourceHash ? &p : nullptr;
  return nullptr;
}

void ProgramCache::store(ProgramBinary binary) {
  if (binary.bytes.size() > kMaxProgramBytes || binary.name.size() > 0xffff) return;
  // Removing the old entry first lets a replacement fit into a full cache; a new name beyond 64
  // programs is dropped. The size test comes earlier, so an oversized binary leaves the older
  // entry in place.
  forget(binary.name);
  if (programs_.size() >= kMaxPrograms) return;
  programs_.push_back(std::move(binary));
  changed_ = true;
}

void ProgramCache::forget(std::string_view name) {
  const auto gone = std::erase_if(programs_, [&](const ProgramBinary& p) { return p.name == name; });
  // Forgetting an unknown name changes nothing and so gives no cause to save.
  if (gone) changed_ = true;
}

}  // namespace platform
