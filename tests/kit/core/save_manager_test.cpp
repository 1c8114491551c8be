// Slip Away. Tests of the save record and its 239-byte file.
#include "kit/core/save_manager.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using kit::GameData;
using kit::SaveManager;

namespace {
// The info lines a capture holds (a first start's "Creating save file" is one: it is normal).
std::vector<std::string> infos(const testing_support::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& e : log.entries())
    if (e.level == platform::LogLevel::Info) out.push_back(e.message);
  return out;
}
}  // namespace
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kLibrary =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view kClass = "VORLIKGameKit.GameData";

void appendLe32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void appendString(Bytes& out, std::string_view text) {
  out.push_back(static_cast<std::uint8_t>(text.size()));  // every name here is under 128 bytes
  out.insert(out.end(), text.begin(), text.end());
}
Bytes le32(std::uint32_t value) {
  Bytes out;
  appendLe32(out, value);
  return out;
}
Bytes lengthPrefixed(std::string_view text) {
  Bytes out;
  appendString(out, text);
  return out;
}

// One member of a hand-built stream: name, primitive type, the value's four bytes.
struct Member {
  std::string name;
  std::uint8_t type;
  std::uint32_t bits;
};
constexpr std::uint8_t kInt32 = 0x08;
constexpr std::uint8_t kSingle = 0x0B;

// A GameData stream with the given members, in the given order.
Bytes stream(const std::vector<Member>& members) {
  Bytes out = {0x00};
  for (std::uint32_t v : {1u, 0xFFFFFFFFu, 1u, 0u}) appendLe32(out, v);
  out.push_back(0x0C);
  appendLe32(out, 2);
  appendString(out, kLibrary);
  out.push_back(0x05);
  appendLe32(out, 1);
  appendString(out, kClass);
  appendLe32(out, static_cast<std::uint32_t>(members.size()));
  for (const Member& m : members) appendString(out, m.name);
  for (std::size_t i = 0; i < members.size(); ++i) out.push_back(0x00);
  for (const Member& m : members) out.push_back(m.type);
  appendLe32(out, 2);
  for (const Member& m : members) appendLe32(out, m.bits);
  out.push_back(0x0B);
  return out;
}

std::vector<Member> membersOf(const GameData& d) {
  return {
      {"level", kInt32, std::bit_cast<std::uint32_t>(d.level)},
      {"keyCount", kInt32, std::bit_cast<std::uint32_t>(d.keyCount)},
      {"currencyCount", kInt32, std::bit_cast<std::uint32_t>(d.currencyCount)},
      {"currentRewardLoadingPercent", kSingle,
       std::bit_cast<std::uint32_t>(d.currentRewardLoadingPercent)},
      {"bestDistanceTravelled", kSingle, std::bit_cast<std::uint32_t>(d.bestDistanceTravelled)}};
}

// Ends the test process if a call under test blocks instead of failing at once, so a
// regression shows as a failed test rather than a stuck test run.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
};

// Caps the size of every file this process writes, as a full disk would stop a write part-way.
// A write past the cap fails with EFBIG; SIGXFSZ, which would end the process, is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

// What a LoadGame() and a SaveGame() after it did in a process that file permissions stop.
struct Outcome {
  GameData loaded;
  bool saved = false;
  std::vector<std::string> warnings;
};

// Runs a load, then a save of the loaded record, in a child process. Permissions do not stop
// root, so when the tests run as root the child becomes the user nobody first. Nothing if
// that cannot be done.
std::optional<Outcome> loadAndSaveWithoutPrivileges(const GameData& inMemory) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0)) {
      _exit(77);
    }
    testing_support::LogCapture log;
    SaveManager::currentSave = inMemory;
    const GameData loaded = SaveManager::LoadGame();
    SaveManager::currentSave = loaded;
    const bool saved = SaveManager::SaveGame();
    std::string report =
        std::to_string(loaded.level) + " " + std::to_string(loaded.keyCount) + " " +
        std::to_string(loaded.currencyCount) + " " +
        std::to_string(std::bit_cast<std::uint32_t>(loaded.currentRewardLoadingPercent)) + " " +
        std::to_string(std::bit_cast<std::uint32_t>(loaded.bestDistanceTravelled)) + " " +
        (saved ? "1" : "0") + "\n";
    for (const std::string& warning : log.warnings()) report += warning + "\n";
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      const ssize_t written = write(channel[1], data, left);
      if (written <= 0) _exit(1);
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

  std::istringstream lines(report);
  Outcome outcome;
  std::uint32_t percent = 0, best = 0;
  int saved = 0;
  lines >> outcome.loaded.level >> outcome.loaded.keyCount >> outcome.loaded.currencyCount >>
      percent >> best >> saved;
  outcome.loaded.currentRewardLoadingPercent = std::bit_cast<float>(percent);
  outcome.loaded.bestDistanceTravelled = std::bit_cast<float>(best);
  outcome.saved = saved != 0;
  lines.ignore(1);
  for (std::string line; std::getline(lines, line);) outcome.warnings.push_back(line);
  return outcome;
}

// A fresh data folder and a fresh record per test, and the log captured meanwhile.
class SaveManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "slipaway-save-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    platform::DataFolder::setOverride(folder_);
    SaveManager::ResetSave();
  }
  void TearDown() override {
    platform::DataFolder::clearOverride();
    SaveManager::ResetSave();
    fs::remove_all(folder_);
  }

  fs::path savePath() const { return folder_ / "GameSave.s"; }
  fs::path badPath() const { return folder_ / "GameSave.s.bad"; }

  static Bytes read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The file the game writes for `data`.
  Bytes fileFor(const GameData& data) {
    SaveManager::currentSave = data;
    EXPECT_TRUE(SaveManager::SaveGame());
    return read(savePath());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  fs::path folder_;
  testing_support::LogCapture log_;
};

TEST_F(SaveManagerTest, FirstLaunchCreatesAFreshFile) {
  const GameData loaded = SaveManager::LoadGame();

  EXPECT_EQ(loaded, GameData{});
  EXPECT_TRUE(log_.warnings().empty()) << "a first start is normal, not a warning";
  EXPECT_EQ(infos(log_), std::vector<std::string>{"Creating save file in " + savePath().string()});
  const Bytes file = read(savePath());
  ASSERT_EQ(file.size(), 239u);
  Bytes tail = {0x01, 0x00, 0x00, 0x00};
  tail.resize(4 + 16, 0x00);
  tail.push_back(0x0B);
  EXPECT_EQ(Bytes(file.begin() + 218, file.end()), tail);
}

TEST_F(SaveManagerTest, AMissingFileIsCreatedFromTheRecordInMemory) {
  SaveManager::currentSave.level = 5;

  EXPECT_EQ(SaveManager::LoadGame().level, 5);
  EXPECT_EQ(read(savePath()).at(218), 5);
}

TEST_F(SaveManagerTest, ValuesAreWrittenAtTheirOffsetsAndReadBack) {
  const GameData record{12, 3, 450, 0.25f, 0.0f};
  const Bytes file = fileFor(record);

  ASSERT_EQ(file.size(), 239u);
  const Bytes values = {0x0C, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xC2, 0x01,
                        0x00, 0x00, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(file.begin() + 218, file.begin() + 238), values);

  SaveManager::ResetSave();
  EXPECT_EQ(SaveManager::LoadGame(), record);
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(SaveManagerTest, ExtremeValuesSurviveBitForBit) {
  const GameData record{std::numeric_limits<std::int32_t>::max(),
                        std::numeric_limits<std::int32_t>::min(), -1, -0.0f,
                        std::numeric_limits<float>::denorm_min()};
  fileFor(record);

  const GameData loaded = SaveManager::LoadGame();
  EXPECT_EQ(loaded.level, record.level);
  EXPECT_EQ(loaded.keyCount, record.keyCount);
  EXPECT_EQ(loaded.currencyCount, -1);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded.currentRewardLoadingPercent), 0x80000000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded.bestDistanceTravelled), 1u);
}

// A record below the first level would ask for a scene that does not exist on every start.
TEST_F(SaveManagerTest, ALevelBelowOneIsReadAsLevelOneAndTheRestIsKept) {
  for (const std::int32_t level : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    fileFor({level, 3, 450, 0.25f, 17.5f});
    log_.clear();
    const GameData loaded = SaveManager::LoadGame();
    EXPECT_EQ(loaded, (GameData{1, 3, 450, 0.25f, 17.5f})) << "level " << level;
    EXPECT_EQ(log_.warnings(),
              std::vector<std::string>{"Save file " + savePath().string() + " holds level " +
                                       std::to_string(level) + "; playing level 1"});
    EXPECT_FALSE(fs::exists(badPath())) << "the file is not damaged";
  }
}

TEST_F(SaveManagerTest, HeaderMatchesTheLayoutByteForByte) {
  const Bytes file = fileFor(GameData{77, 1, 2, 0.5f, 9.0f});
  ASSERT_EQ(file.size(), 239u);

  struct Field {
    std::size_t offset;
    Bytes bytes;
  };
  const Field layout[] = {
      {0, {0x00}},
      {1, le32(1)},
      {5, {0xFF, 0xFF, 0xFF, 0xFF}},
      {9, le32(1)},
      {13, le32(0)},
      {17, {0x0C}},
      {18, le32(2)},
      {22, lengthPrefixed(kLibrary)},
      {93, {0x05}},
      {94, le32(1)},
      {98, lengthPrefixed(kClass)},
      {121, le32(5)},
      {125, lengthPrefixed("level")},
      {131, lengthPrefixed("keyCount")},
      {140, lengthPrefixed("currencyCount")},
      {154, lengthPrefixed("currentRewardLoadingPercent")},
      {182, lengthPrefixed("bestDistanceTravelled")},
      {204, {0x00, 0x00, 0x00, 0x00, 0x00}},
      {209, {0x08, 0x08, 0x08, 0x0B, 0x0B}},
      {214, le32(2)},
      {238, {0x0B}},
  };
  std::size_t expectedOffset = 0;
  for (const Field& field : layout) {
    SCOPED_TRACE("offset " + std::to_string(field.offset));
    if (field.offset == 238) expectedOffset += 20;  // the values, checked elsewhere
    EXPECT_EQ(field.offset, expectedOffset);        // the table itself has no gaps
    ASSERT_LE(field.offset + field.bytes.size(), file.size());
    EXPECT_EQ(Bytes(file.begin() + field.offset, file.begin() + field.offset + field.bytes.size()),
              field.bytes);
    expectedOffset = field.offset + field.bytes.size();
  }
  EXPECT_EQ(expectedOffset, 239u);
}

TEST_F(SaveManagerTest, WritingTwiceGivesTheSameFileAndNoTemporaryFile) {
  SaveManager::currentSave = GameData{4, 2, 90, 0.75f, 12.5f};
  ASSERT_TRUE(SaveManager::SaveGame());
  const Bytes first = read(savePath());
  ASSERT_TRUE(SaveManager::SaveGame());

  EXPECT_EQ(read(savePath()), first);
  EXPECT_EQ(names(), std::vector<std::string>{"GameSave.s"});
}

TEST_F(SaveManagerTest, ResetSaveChangesTheRecordInMemoryOnly) {
  const Bytes file = fileFor(GameData{9, 1, 1, 0.5f, 1.0f});

  SaveManager::ResetSave();

  EXPECT_EQ(SaveManager::currentSave, GameData{});
  EXPECT_EQ(read(savePath()), file);
}

TEST_F(SaveManagerTest, MembersInAnotherOrderAreReadByName) {
  const GameData record{8, 2, 300, 0.5f, 42.0f};
  std::vector<Member> members = membersOf(record);
  ASSERT_EQ(stream(members), fileFor(record));  // the hand-built stream is the real layout
  std::rotate(members.begin(), members.begin() + 2, members.end());
  std::swap(members[0], members[4]);
  const Bytes permuted = stream(members);
  put(savePath(), permuted);
  SaveManager::ResetSave();

  EXPECT_EQ(SaveManager::LoadGame(), record);
  EXPECT_TRUE(log_.entries().empty());
  EXPECT_EQ(read(savePath()), permuted);  // read as it is, not rewritten
}

TEST_F(SaveManagerTest, ADamagedFileIsMovedAsideAndReplacedByAFreshRecord) {
  const Bytes fresh = fileFor(GameData{});
  const Bytes good = fileFor(GameData{6, 1, 250, 0.25f, 3.0f});
  auto changed = [&](std::function<void(Bytes&)> change) {
    Bytes bytes = good;
    change(bytes);
    return bytes;
  };
  auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
  std::vector<Member> swappedNames = membersOf(GameData{});
  std::swap(swappedNames[0].name, swappedNames[3].name);  // types stay where they were
  std::vector<Member> twice = membersOf(GameData{});
  twice[1].name = "level";
  std::vector<Member> six = membersOf(GameData{});
  six.push_back({"extra", kInt32, 0});
  std::vector<Member> four = membersOf(GameData{});
  four.pop_back();
  std::mt19937 generator(20240611);
  Bytes noise(239);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(generator());

  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"cut in the library name", cut(50), "ends at offset 50, in the library name"},
      {"cut before the end record", cut(238), "ends at offset 238, in the end record"},
      {"one byte too many", changed([](Bytes& b) { b.push_back(0x00); }),
       "it is longer than 239 bytes"},
      {"wrong header byte", changed([](Bytes& b) { b[0] = 0x01; }), "header record type"},
      {"wrong major version", changed([](Bytes& b) { b[9] = 0x02; }), "major version"},
      {"wrong class name", changed([](Bytes& b) { b[120] = 'b'; }),
       "class name at offset 98 is not"},
      {"wrong member type", changed([](Bytes& b) { b[209] = kSingle; }),
       "primitive type of \"level\""},
      {"member not primitive", changed([](Bytes& b) { b[206] = 0x01; }), "binary type"},
      {"unknown member name", changed([](Bytes& b) { b[126] = 'L'; }), "not a GameData member"},
      {"wrong end record", changed([](Bytes& b) { b[238] = 0x0A; }), "end record"},
      {"string length beyond the file", changed([](Bytes& b) { b[182] = 0xFF, b[183] = 0x7F; }),
       "ends at offset 239"},
      {"string length too long to be one",
       changed([](Bytes& b) { std::fill(b.begin() + 98, b.begin() + 103, 0xFF); }), "bad length"},
      {"names permuted, types not", stream(swappedNames), "primitive type of"},
      {"a member twice", stream(twice), "appears twice"},
      {"four members", stream(four), "member count"},
      {"six members", stream(six), "it is longer than 239 bytes"},
      {"random bytes", noise, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(savePath(), c.bytes);
    SaveManager::currentSave = GameData{99, 9, 9, 0.5f, 0.5f};
    log_.clear();

    EXPECT_EQ(SaveManager::LoadGame(), GameData{});

    EXPECT_EQ(read(badPath()), c.bytes);
    EXPECT_EQ(read(savePath()), fresh);
    EXPECT_EQ(names(), (std::vector<std::string>{"GameSave.s", "GameSave.s.bad"}));
    ASSERT_EQ(log_.warnings().size(), 1u);
    EXPECT_THAT(log_.warnings()[0],
                StartsWith("Save file " + savePath().string() + " is damaged ("));
    EXPECT_THAT(log_.warnings()[0], HasSubstr(c.reason));
    EXPECT_THAT(log_.warnings()[0],
                HasSubstr("); moved to " + badPath().string() + " and starting fresh"));
  }
}

// Every cut of the file, and every change of a byte outside the five values, is rejected;
// under AddressSanitizer this also shows that no cut makes the reader run past the end.
TEST_F(SaveManagerTest, EveryCutAndEveryChangedLayoutByteIsRejected) {
  const Bytes good = fileFor(GameData{6, 1, 250, 0.25f, 3.0f});
  std::vector<std::pair<std::string, Bytes>> damaged;
  for (std::size_t size = 0; size < good.size(); ++size) {
    damaged.emplace_back("cut to " + std::to_string(size) + " bytes",
                         Bytes(good.begin(), good.begin() + size));
  }
  for (std::size_t offset = 0; offset < good.size(); ++offset) {
    if (offset >= 218 && offset < 238) continue;  // the values may be anything
    Bytes changed = good;
    changed[offset] ^= 0x01;
    damaged.emplace_back("byte " + std::to_string(offset) + " changed", changed);
  }
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    put(savePath(), bytes);
    SaveManager::currentSave = GameData{99, 9, 9, 0.5f, 0.5f};
    log_.clear();

    EXPECT_EQ(SaveManager::LoadGame(), GameData{});
    ASSERT_EQ(log_.warnings().size(), 1u);
    EXPECT_THAT(log_.warnings()[0], HasSubstr(" is damaged ("));
  }
}

// What cannot be read may still hold the player's progress (a folder restored from a backup,
// a link to a card not mounted yet): the game goes on with the record in memory and neither
// moves, deletes nor writes over it, until a later load can read what is there.
TEST_F(SaveManagerTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder",
       [](const fs::path& p) {
         fs::create_directory(p);
         put(p / "inside", {0x01});
       },
       "Is a directory"},
      // A plain open of a named pipe waits for a writer that never comes.
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "it is a named pipe, not a regular file"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a character device, not a regular file"},
      {"a link to nowhere",
       [this](const fs::path& p) { fs::create_symlink(folder_ / "card" / "GameSave.s", p); },
       "No such file or directory"},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p, p); },
       "Too many levels of symbolic links"},
  };
  const GameData inMemory{7, 1, 20, 0.5f, 3.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(savePath());
    const fs::file_type kind = fs::symlink_status(savePath()).type();
    SaveManager::currentSave = inMemory;
    log_.clear();

    HangGuard guard(20);
    EXPECT_EQ(SaveManager::LoadGame(), inMemory);
    ASSERT_EQ(log_.warnings().size(), 1u);
    EXPECT_THAT(log_.warnings()[0],
                StartsWith("Save file " + savePath().string() + " cannot be read ("));
    EXPECT_THAT(log_.warnings()[0], HasSubstr(c.reason));
    EXPECT_THAT(log_.warnings()[0], HasSubstr("kept as it is"));

    EXPECT_FALSE(SaveManager::SaveGame());
    EXPECT_THAT(log_.warnings().back(),
                StartsWith("Save file not written: " + savePath().string() + " could not be read"));
    EXPECT_EQ(fs::symlink_status(savePath()).type(), kind);
    EXPECT_FALSE(fs::exists(fs::symlink_status(badPath())));
    EXPECT_TRUE(platform::temporaryFilesFor(savePath()).empty());

    // Once the obstacle is gone, the next load starts a file as on a first launch.
    fs::remove_all(savePath());
    log_.clear();
    EXPECT_EQ(SaveManager::LoadGame(), inMemory);
    EXPECT_TRUE(log_.warnings().empty());
    EXPECT_EQ(infos(log_), std::vector<std::string>{"Creating save file in " + savePath().string()});
    EXPECT_TRUE(SaveManager::SaveGame());
    fs::remove(savePath());
  }
}

// Only a save's length is ever read: a link to a sparse terabyte is damaged at byte 240.
// The link is what is set aside; the file it points to is not touched.
TEST_F(SaveManagerTest, ALinkToAHugeFileIsReadOnlyAsFarAsASaveGoes) {
  const fs::path huge = folder_ / "huge";
  put(huge, {});
  std::error_code error;
  fs::resize_file(huge, std::uintmax_t{1} << 40, error);
  if (error) fs::resize_file(huge, std::uintmax_t{1} << 32);
  const std::uintmax_t size = fs::file_size(huge);
  const Bytes fresh = fileFor(GameData{});
  fs::remove(savePath());
  fs::create_symlink(huge, savePath());

  EXPECT_EQ(SaveManager::LoadGame(), GameData{});

  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_EQ(log_.warnings()[0], "Save file " + savePath().string() +
                                    " is damaged (it is longer than 239 bytes); moved to " +
                                    badPath().string() + " and starting fresh");
  EXPECT_TRUE(fs::is_symlink(badPath()));
  EXPECT_EQ(read(savePath()), fresh);
  EXPECT_EQ(fs::file_size(huge), size);
}

TEST_F(SaveManagerTest, ADamagedFileThatCannotBeMovedIsKeptAndNeverWrittenOver) {
  const Bytes damaged = {0x00, 0x01};
  put(savePath(), damaged);
  fs::create_directory(badPath());
  put(badPath() / "keep", {0x01});
  SaveManager::currentSave = GameData{5, 0, 10, 0.0f, 0.0f};

  EXPECT_EQ(SaveManager::LoadGame(), (GameData{5, 0, 10, 0.0f, 0.0f}));
  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_THAT(log_.warnings()[0], HasSubstr("could not be moved aside"));
  EXPECT_THAT(log_.warnings()[0], HasSubstr("kept as it is"));

  EXPECT_FALSE(SaveManager::SaveGame());
  EXPECT_EQ(read(savePath()), damaged);
  EXPECT_EQ(read(badPath() / "keep"), Bytes{0x01});
}

// A full disk, as a file-size limit shows it: the write fails part-way through the temporary
// file, the old save stays whole and nothing is left behind; the game goes on.
TEST_F(SaveManagerTest, AFullDiskLeavesTheOldSaveWhole) {
  const GameData record{3, 1, 30, 0.25f, 0.0f};
  const Bytes old = fileFor(record);
  {
    FileSizeLimit full(100);
    SaveManager::currentSave = GameData{4, 1, 80, 0.5f, 0.0f};
    EXPECT_FALSE(SaveManager::SaveGame());
  }
  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_THAT(log_.warnings()[0],
              StartsWith("Save file not written: Cannot write " + savePath().string() +
                         " (writing " + savePath().string() + "."));
  EXPECT_THAT(log_.warnings()[0], HasSubstr("File too large"));
  EXPECT_EQ(read(savePath()), old);
  EXPECT_EQ(names(), std::vector<std::string>{"GameSave.s"});
  EXPECT_EQ(SaveManager::LoadGame(), record);

  // A first launch on a full disk plays from the record in memory.
  fs::remove(savePath());
  log_.clear();
  {
    FileSizeLimit full(0);
    SaveManager::currentSave = GameData{};
    EXPECT_EQ(SaveManager::LoadGame(), GameData{});
  }
  EXPECT_EQ(infos(log_), std::vector<std::string>{"Creating save file in " + savePath().string()});
  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_THAT(log_.warnings()[0], HasSubstr("File too large"));
  EXPECT_TRUE(names().empty());
}

// Folders and files the game's user may not read or write: the game goes on with a warning
// that names the file, and a save it could not read is never moved, deleted or written over.
TEST_F(SaveManagerTest, FilesTheGameMayNotReadOrWriteAreKept) {
  const GameData onDisk{9, 2, 300, 0.75f, 1.0f};
  const GameData inMemory{4, 0, 50, 0.25f, 0.0f};
  const Bytes good = fileFor(onDisk);
  const Bytes damaged = {0x00, 0x01, 0x02};
  fs::remove(savePath());
  fs::permissions(folder_, fs::perms(0755));  // the child may look inside

  struct Case {
    const char* what;
    fs::perms folder;                   // the data folder's permissions
    std::optional<Bytes> save;          // the save file in it, if any
    fs::perms file;                     // and its permissions
    GameData loaded;                    // what the load gives
    std::vector<std::string> warnings;  // each contains this, in order ({save}: the save's path)
  };
  const Case cases[] = {
      {"an unreadable save",
       fs::perms(0777),
       good,
       fs::perms::none,
       inMemory,
       {"Save file {save} cannot be read (Cannot read {save}: Permission denied); it is kept as it "
        "is",
        "Save file not written: {save} could not be read when the game loaded it"}},
      {"a read-only folder holding a save",
       fs::perms(0555),
       good,
       fs::perms(0644),
       onDisk,
       {"Save file not written: Cannot write {save} (creating {save}."}},
      {"a read-only folder and no save",
       fs::perms(0555),
       std::nullopt,
       fs::perms::none,
       inMemory,
       {"Save file not written: Cannot write {save} (creating {save}.",
        "Save file not written: Cannot write {save} (creating {save}."}},
      {"a damaged save in a read-only folder",
       fs::perms(0555),
       damaged,
       fs::perms(0644),
       inMemory,
       {"Save file {save} is damaged (", "Save file not written: {save} could not be read"}},
      {"a folder that may not be searched",
       fs::perms(0666),
       good,
       fs::perms(0644),
       inMemory,
       {"Save file {save} cannot be read (Cannot read {save}: Permission denied)",
        "Save file not written: {save} could not be read"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = folder_ / ("case-" + std::to_string(++number));
    const fs::path path = folder / "GameSave.s";
    fs::create_directory(folder);
    if (c.save) {
      put(path, *c.save);
      fs::permissions(path, c.file);
    }
    fs::permissions(folder, c.folder);
    platform::DataFolder::setOverride(folder);

    const std::optional<Outcome> outcome = loadAndSaveWithoutPrivileges(inMemory);

    fs::permissions(folder, fs::perms(0755));
    if (c.save) fs::permissions(path, fs::perms(0644));
    if (!outcome) GTEST_SKIP() << "cannot run a process that file permissions stop";
    EXPECT_EQ(outcome->loaded, c.loaded);
    EXPECT_FALSE(outcome->saved);
    ASSERT_EQ(outcome->warnings.size(), c.warnings.size())
        << ::testing::PrintToString(outcome->warnings);
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      std::string expected = c.warnings[i];
      for (std::size_t at; (at = expected.find("{save}")) != std::string::npos;)
        expected.replace(at, 6, path.string());
      EXPECT_THAT(outcome->warnings[i], HasSubstr(expected));
    }
    EXPECT_THAT(outcome->warnings, ::testing::Contains(HasSubstr("Permission denied")));
    // The save is as it was, and nothing was set aside or left behind.
    std::vector<std::string> present;
    for (const auto& entry : fs::directory_iterator(folder))
      present.push_back(entry.path().filename().string());
    EXPECT_EQ(present,
              c.save ? std::vector<std::string>{"GameSave.s"} : std::vector<std::string>{});
    if (c.save) {
      EXPECT_EQ(read(path), *c.save);
    }
  }
}

TEST_F(SaveManagerTest, AFailedWriteIsAWarningAndTheGameGoesOn) {
  put(folder_ / "file", {0x01});
  platform::DataFolder::setOverride(folder_ / "file" / "data");
  SaveManager::currentSave.level = 3;

  EXPECT_FALSE(SaveManager::SaveGame());
  ASSERT_FALSE(log_.warnings().empty());
  EXPECT_THAT(log_.warnings().back(), StartsWith("Save file not written: "));

  log_.clear();
  EXPECT_EQ(SaveManager::LoadGame().level, 3);
  EXPECT_THAT(infos(log_), ::testing::Contains(StartsWith("Creating save file in ")));
}

}  // namespace
