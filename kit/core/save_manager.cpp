// Slip Away. The save file's MS-NRBF layout, written and read byte by byte.
//
// The file is one serialized GameData: serialization header, library record, class record
// (ClassWithMembersAndTypes: names, binary types, primitive types), the five values, end record.
// Integers are little-endian; strings carry a 7-bit-encoded length. The file comes from
// outside the program, so every read is checked against the bytes that are left.
#include "kit/core/save_manager.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/numbers.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"

namespace kit {
namespace {

// Record types.
constexpr std::uint8_t kSerializedStreamHeader = 0x00;
constexpr std::uint8_t kBinaryLibrary = 0x0C;
constexpr std::uint8_t kClassWithMembersAndTypes = 0x05;
constexpr std::uint8_t kMessageEnd = 0x0B;
// Binary type of every member, and the primitive types they use.
constexpr std::uint8_t kBinaryTypePrimitive = 0x00;
constexpr std::uint8_t kPrimitiveInt32 = 0x08;
constexpr std::uint8_t kPrimitiveSingle = 0x0B;

constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kHeaderId = -1;
constexpr std::int32_t kMajorVersion = 1;
constexpr std::int32_t kMinorVersion = 0;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kObjectId = 1;
constexpr std::string_view kLibraryName =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view kClassName = "VORLIKGameKit.GameData";

struct Member {
  std::string_view name;
  std::uint8_t primitiveType;
};
constexpr std::size_t kMemberCount = 5;
// In declaration order, which is the order this game writes them.
constexpr std::array<Member, kMemberCount> kMembers = {{
    {"level", kPrimitiveInt32},
    {"keyCount", kPrimitiveInt32},
    {"currencyCount", kPrimitiveInt32},
    {"currentRewardLoadingPercent", kPrimitiveSingle},
    {"bestDistanceTravelled", kPrimitiveSingle},
}};

// The four bytes of each member's value, in declaration order.
using MemberBits = std::array<std::uint32_t, kMemberCount>;

MemberBits toBits(const GameData& data) {
  return {platform::bitCast<std::uint32_t>(data.level), platform::bitCast<std::uint32_t>(data.keyCount),
          platform::bitCast<std::uint32_t>(data.currencyCount),
          platform::bitCast<std::uint32_t>(data.currentRewardLoadingPercent),
          platform::bitCast<std::uint32_t>(data.bestDistanceTravelled)};
}

GameData fromBits(const MemberBits& bits) {
  GameData data;
  data.level = platform::bitCast<std::int32_t>(bits[0]);
  data.keyCount = platform::bitCast<std::int32_t>(bits[1]);
  data.currencyCount = platform::bitCast<std::int32_t>(bits[2]);
  data.currentRewardLoadingPercent = platform::bitCast<float>(bits[3]);
  data.bestDistanceTravelled = platform::bitCast<float>(bits[4]);
  return data;
}

class Writer {
 public:
  void byte(std::uint8_t value) { bytes_.push_back(value); }
  void u32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) byte(static_cast<std::uint8_t>(value >> shift));
  }
  void i32(std::int32_t value) { u32(platform::bitCast<std::uint32_t>(value)); }
  // Length-prefixed string; the length in 7-bit groups, low group first.
  void string(std::string_view text) {
    std::size_t length = text.size();
    do {
      std::uint8_t group = length & 0x7F;
      length >>= 7;
      byte(length != 0 ? (group | 0x80) : group);
    } while (length != 0);
    for (char c : text) byte(static_cast<std::uint8_t>(c));
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> encode(const GameData& data) {
  Writer out;
  out.byte(kSerializedStreamHeader);
  out.i32(kRootId);
  out.i32(kHeaderId);
  out.i32(kMajorVersion);
  out.i32(kMinorVersion);

  out.byte(kBinaryLibrary);
  out.i32(kLibraryId);
  out.string(kLibraryName);

  out.byte(kClassWithMembersAndTypes);
  out.i32(kObjectId);
  out.string(kClassName);
  out.i32(static_cast<std::int32_t>(kMemberCount));
  for (const Member& member : kMembers) out.string(member.name);
  for (std::size_t i = 0; i < kMemberCount; ++i) out.byte(kBinaryTypePrimitive);
  for (const Member& member : kMembers) out.byte(member.primitiveType);
  out.i32(kLibraryId);

  for (std::uint32_t bits : toBits(data)) out.u32(bits);
  out.byte(kMessageEnd);
  return out.take();
}

std::string hexByte(std::uint8_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[value >> 4] + digits[value & 0x0F];
}

// Reads the stream front to back. The first mismatch stops it and says what and where.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool failed() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }
  std::size_t offset() const { return offset_; }

  bool fail(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
    return false;
  }

  bool byte(std::uint8_t& value, std::string_view field) {
    if (failed()) return false;
    if (offset_ >= bytes_.size()) return endsEarly(field);
    value = bytes_[offset_++];
    return true;
  }

  bool u32(std::uint32_t& value, std::string_view field) {
    if (failed()) return false;
    if (bytes_.size() - offset_ < 4) return endsEarly(field);
    value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes_[offset_++]} << (8 * i);
    return true;
  }

  bool string(std::string& value, std::string_view field) {
    if (failed()) return false;
    const std::size_t start = offset_;
    std::uint32_t length = 0;
    // At most five 7-bit groups make up a 32-bit length.
    for (int group = 0;; ++group) {
      std::uint8_t next = 0;
      if (!byte(next, field)) return false;
      if (group == 4 && next > 0x0F)
        return fail(std::string(field) + " at offset " + std::to_string(start) +
                    " has a bad length");
      length |= std::uint32_t{next & 0x7Fu} << (7 * group);
      if ((next & 0x80) == 0) break;
    }
    if (bytes_.size() - offset_ < length) return endsEarly(field);
    value.assign(reinterpret_cast<const char*>(bytes_.data() + offset_), length);
    offset_ += length;
    return true;
  }

  // Reads one byte that must have the given value.
  bool expectByte(std::uint8_t expected, std::string_view field) {
    const std::size_t at = offset_;
    std::uint8_t value = 0;
    if (!byte(value, field)) return false;
    if (value != expected) {
      return fail(std::string(field) + " at offset " + std::to_string(at) + " is " +
                  hexByte(value) + ", expected " + hexByte(expected));
    }
    return true;
  }

  bool expectInt(std::int32_t expected, std::string_view field) {
    const std::size_t at = offset_;
    std::uint32_t bits = 0;
    if (!u32(bits, field)) return false;
    const auto value = platform::bitCast<std::int32_t>(bits);
    if (value != expected) {
      return fail(std::string(field) + " at offset " + std::to_string(at) + " is " +
                  std::to_string(value) + ", expected " + std::to_string(expected));
    }
    return true;
  }

  bool expectString(std::string_view expected, std::string_view field) {
    const std::size_t at = offset_;
    std::string value;
    if (!string(value, field)) return false;
    // The text itself is not echoed: it is outside data and may be anything.
    if (value != expected) {
      return fail(std::string(field) + " at offset " + std::to_string(at) + " is not \"" +
                  std::string(expected) + "\"");
    }
    return true;
  }

 private:
  bool endsEarly(std::string_view field) {
    return fail("it ends at offset " + std::to_string(bytes_.size()) + ", in the " +
                std::string(field));
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  std::string problem_;
};

// The record in `bytes`, or nothing with `problem` saying what was wrong.
std::optional<GameData> decode(std::span<const std::uint8_t> bytes, std::string& problem) {
  Reader in(bytes);
  auto stop = [&]() -> std::optional<GameData> {
    problem = in.problem();
    return std::nullopt;
  };
  if (bytes.empty()) {
    problem = "it is empty";
    return std::nullopt;
  }

  in.expectByte(kSerializedStreamHeader, "header record type");
  in.expectInt(kRootId, "header root id");
  in.expectInt(kHeaderId, "header id");
  in.expectInt(kMajorVersion, "header major version");
  in.expectInt(kMinorVersion, "header minor version");

  in.expectByte(kBinaryLibrary, "library record type");
  in.expectInt(kLibraryId, "library id");
  in.expectString(kLibraryName, "library name");

  in.expectByte(kClassWithMembersAndTypes, "class record type");
  in.expectInt(kObjectId, "class object id");
  in.expectString(kClassName, "class name");
  in.expectInt(static_cast<std::int32_t>(kMemberCount), "member count");
  if (in.failed()) return stop();

  // The members by name: order[i] is the index in kMembers of the i-th member in the stream.
  std::array<std::size_t, kMemberCount> order{};
  std::array<bool, kMemberCount> seen{};
  for (std::size_t i = 0; i < kMemberCount; ++i) {
    const std::size_t at = in.offset();
    std::string name;
    if (!in.string(name, "member names")) return stop();
    std::size_t index = 0;
    while (index < kMemberCount && kMembers[index].name != name) ++index;
    if (index == kMemberCount) {
      in.fail("member name at offset " + std::to_string(at) + " is not a GameData member");
      return stop();
    }
    if (seen[index]) {
      in.fail("member \"" + std::string(name) + "\" at offset " + std::to_string(at) +
              " appears twice");
      return stop();
    }
    seen[index] = true;
    order[i] = index;
  }
  for (std::size_t i = 0; i < kMemberCount; ++i) {
    in.expectByte(kBinaryTypePrimitive,
                  "binary type of \"" + std::string(kMembers[order[i]].name) + "\"");
  }
  for (std::size_t i = 0; i < kMemberCount; ++i) {
    in.expectByte(kMembers[order[i]].primitiveType,
                  "primitive type of \"" + std::string(kMembers[order[i]].name) + "\"");
  }
  in.expectInt(kLibraryId, "class library id");

  MemberBits bits{};
  for (std::size_t i = 0; i < kMemberCount; ++i) {
    in.u32(bits[order[i]], "value of \"" + std::string(kMembers[order[i]].name) + "\"");
  }
  in.expectByte(kMessageEnd, "end record type");
  if (in.failed()) return stop();

  if (in.offset() != bytes.size()) {
    problem = "extra bytes after the end record: " + std::to_string(bytes.size() - in.offset());
    return std::nullopt;
  }
  return fromBits(bits);
}

// The save file that the last load could neither read nor set aside. It may hold the player's
// progress (unreadable for now, on a card not mounted yet, say), so nothing writes over it.
std::filesystem::path g_keptFile;

bool write(const GameData& data) {
  const std::filesystem::path path = SaveManager::SavePath();
  if (!g_keptFile.empty() && g_keptFile == path) {
    platform::Log::warning("Save file not written: " + path.string() +
                           " could not be read when the game loaded it, and is kept as it is");
    return false;
  }
  const std::vector<std::uint8_t> bytes = encode(data);
  platform::IoStatus status = platform::writeFileAtomic(path, bytes);
  if (!status.ok()) {
    platform::Log::warning("Save file not written: " + status.error);
    return false;
  }
  return true;
}

// Leaves the file at `path` as it is and goes on with the record in memory; saves skip it.
GameData keep(const std::filesystem::path& path, const std::string& message) {
  g_keptFile = path;
  platform::Log::warning(message + "; it is kept as it is, and the game goes on without saving");
  return SaveManager::currentSave;
}

// Keeps the damaged file for inspection, writes a fresh record in its place and returns it.
GameData startFresh(const std::filesystem::path& path, std::string_view problem) {
  const std::filesystem::path damaged = SaveManager::DamagedSavePath();
  const std::string message =
      "Save file " + path.string() + " is damaged (" + std::string(problem) + ")";
  platform::IoStatus moved = platform::moveFile(path, damaged);
  if (!moved.ok())
    return keep(path, message + "; it could not be moved aside (" + moved.error + ")");
  platform::Log::warning(message + "; moved to " + damaged.string() + " and starting fresh");
  const GameData fresh;
  write(fresh);
  return fresh;
}

}  // namespace

std::filesystem::path SaveManager::SavePath() { return platform::DataFolder::file(fileName); }

std::filesystem::path SaveManager::DamagedSavePath() {
  std::filesystem::path path = SavePath();
  path += ".bad";
  return path;
}

bool SaveManager::SaveGame() { return write(currentSave); }

GameData SaveManager::LoadGame() {
  const std::filesystem::path path = SavePath();
  g_keptFile.clear();
  // Temporary files of writers killed mid-write are never read; tidy those no one still uses.
  platform::removeStaleTemporaryFiles(path);
  if (platform::pathMissing(path)) {
    platform::Log::info("Creating save file in " + path.string());
    if (!SaveGame()) return currentSave;
  }

  // One byte more than a save holds tells a longer file without reading all of it.
  platform::ReadResult file = platform::readFile(path, fileSize);
  if (!file.ok())
    return keep(path, "Save file " + path.string() + " cannot be read (" + file.error + ")");
  if (file.bytes.size() > fileSize) {
    return startFresh(path, "it is longer than " + std::to_string(fileSize) + " bytes");
  }
  std::string problem;
  if (std::optional<GameData> data = decode(file.bytes, problem)) {
    // No level scene lies below the first: such a record would ask for one on every start.
    if (data->level < 1) {
      platform::Log::warning("Save file " + path.string() + " holds level " +
                             std::to_string(data->level) + "; playing level 1");
      data->level = 1;
    }
    return *data;
  }
  return startFresh(path, problem);
}

void SaveManager::ResetSave() { currentSave = GameData{}; }

}  // namespace kit
