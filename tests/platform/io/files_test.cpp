// Slip Away. Tests of whole-file I/O and the data folder.
#include "platform/io/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/data_folder.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh empty folder per test, removed afterwards, and the log captured meanwhile.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "slipaway-io-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    platform::DataFolder::clearOverride();
    fs::remove_all(folder_);
  }

  static void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "save";
  put(target, "a much longer old content");
  // A temporary file left by a write that crashed half-way must not get in the way.
  put(platform::temporaryPathFor(target), "half a wri");

  ASSERT_TRUE(platform::writeFileAtomic(target, bytesOf("new")).ok());

  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"save"});
}

TEST_F(FilesTest, FailedAtomicWriteNamesThePathAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    fs::path target;
    const char* reason;
  };
  fs::create_directory(folder_ / "occupied");
  put(folder_ / "occupied" / "inside", "kept");
  const Case cases[] = {
      {"missing folder", folder_ / "missing" / "save", "No such file or directory"},
      {"a folder in the way", folder_ / "occupied", "renaming"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::IoStatus status = platform::writeFileAtomic(c.target, bytesOf("data"));
    EXPECT_FALSE(status.ok());
    EXPECT_THAT(status.error, HasSubstr(c.target.string()));
    EXPECT_THAT(status.error, HasSubstr(c.reason));
    EXPECT_FALSE(fs::exists(platform::temporaryPathFor(c.target)));
  }
  EXPECT_EQ(contents(folder_ / "occupied" / "inside"), "kept");
}

TEST_F(FilesTest, ReadFileReturnsEveryByte) {
  // Zero bytes and a size that spans several read calls.
  Bytes bytes(10000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(platform::writeFileAtomic(folder_ / "big", bytes).ok());
  ASSERT_TRUE(platform::writeFileAtomic(folder_ / "empty", Bytes{}).ok());

  platform::ReadResult big = platform::readFile(folder_ / "big");
  platform::ReadResult empty = platform::readFile(folder_ / "empty");

  ASSERT_TRUE(big.ok()) << big.error;
  EXPECT_EQ(big.bytes, bytes);
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(FilesTest, ReadFailuresNameThePathAndTheReason) {
  struct Case {
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {folder_ / "absent", "No such file or directory"},
      {folder_, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    platform::ReadResult result = platform::readFile(c.path);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.bytes.empty());
    EXPECT_THAT(result.error, HasSubstr(c.path.string()));
    EXPECT_THAT(result.error, HasSubstr(c.reason));
  }
}

TEST_F(FilesTest, MoveFileReplacesTheTarget) {
  put(folder_ / "from", "moved");
  put(folder_ / "to", "old");

  ASSERT_TRUE(platform::moveFile(folder_ / "from", folder_ / "to").ok());
  EXPECT_EQ(contents(folder_ / "to"), "moved");
  EXPECT_FALSE(fs::exists(folder_ / "from"));

  platform::IoStatus missing = platform::moveFile(folder_ / "from", folder_ / "to");
  EXPECT_THAT(missing.error, HasSubstr((folder_ / "from").string()));
  EXPECT_THAT(missing.error, HasSubstr((folder_ / "to").string()));
  EXPECT_EQ(contents(folder_ / "to"), "moved");
}

TEST_F(FilesTest, AppendLineStartsANewLineAfterACutShortOne) {
  const fs::path log = folder_ / "events";
  ASSERT_TRUE(platform::appendLine(log, "one").ok());
  ASSERT_TRUE(platform::appendLine(log, "two").ok());
  EXPECT_EQ(contents(log), "one\ntwo\n");

  put(log, "one\ncut sh");
  ASSERT_TRUE(platform::appendLine(log, "three").ok());
  EXPECT_EQ(contents(log), "one\ncut sh\nthree\n");

  EXPECT_FALSE(platform::appendLine(folder_, "into a folder").ok());
}

TEST(DataFolderTest, UserFolderFollowsTheEnvironment) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/data", "/home/ana", "/data/slipaway"},
      {nullptr, "/home/ana", "/home/ana/.local/share/slipaway"},
      {"", "/home/ana", "/home/ana/.local/share/slipaway"},
      {"relative/data", "/home/ana", "/home/ana/.local/share/slipaway"},
      {nullptr, nullptr, "slipaway-data"},
      {"", "", "slipaway-data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.string());
    EXPECT_EQ(platform::DataFolder::userFolder(c.xdgDataHome, c.home), c.expected);
  }
}

TEST_F(FilesTest, OverrideIsCreatedOnDemandAndJoinsFileNames) {
  const fs::path folder = folder_ / "a" / "b";
  platform::DataFolder::setOverride(folder);

  EXPECT_EQ(platform::DataFolder::path(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(platform::DataFolder::file("GameSave.s"), folder / "GameSave.s");
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(FilesTest, RelativeOverrideIsMadeAbsolute) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  platform::DataFolder::setOverride("data");
  fs::current_path(previous);

  EXPECT_EQ(platform::DataFolder::path(), folder_ / "data");
}

TEST_F(FilesTest, ClearingTheOverrideGoesBackToTheUserFolder) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_DATA_HOME", folder_.c_str(), 1);

  platform::DataFolder::setOverride(folder_ / "elsewhere");
  platform::DataFolder::clearOverride();
  const fs::path path = platform::DataFolder::path();

  if (previous) {
    setenv("XDG_DATA_HOME", previous->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(path, folder_ / "slipaway");
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(FilesTest, AFolderThatCannotBeCreatedIsAWarning) {
  put(folder_ / "file", "not a folder");
  platform::DataFolder::setOverride(folder_ / "file" / "data");

  EXPECT_EQ(platform::DataFolder::path(), folder_ / "file" / "data");
  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_THAT(log_.warnings()[0],
              HasSubstr("Cannot create the data folder " + (folder_ / "file" / "data").string()));
}

}  // namespace
