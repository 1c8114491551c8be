// Slip Away. Tests of whole-file I/O and the data folder.
#include "platform/io/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// Sets a file's change time `age` into the past, as if it had been left there that long ago.
void age(const fs::path& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// The pid of a process that has come and gone (reaped, so nothing runs under it for now).
pid_t finishedPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// Ends the test process if a call under test blocks instead of failing at once, so a
// regression shows as a failed test rather than a stuck test run.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { alarm(seconds); }
  ~HangGuard() { alarm(0); }
};

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "save";
  put(target, "a much longer old content");
  ASSERT_TRUE(platform::writeFileAtomic(target, bytesOf("new")).ok());

  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"save"});
}

// Temporary files left by writers that were killed half-way, under every name they can have
// (this build's names, one of this very process's pid, and the older fixed name), neither get
// in the way of a write nor are touched by it: a live writer may own one.
TEST_F(FilesTest, LeftoverTemporaryFilesDoNotGetInTheWay) {
  const fs::path target = folder_ / "save";
  const std::vector<std::string> leftovers = {
      "save.1-0.tmp", "save." + std::to_string(getpid()) + "-0.tmp", "save.tmp"};
  for (const std::string& name : leftovers) put(folder_ / name, "half a wri");

  ASSERT_TRUE(platform::writeFileAtomic(target, bytesOf("new")).ok());
  ASSERT_TRUE(platform::writeFileAtomic(target, bytesOf("newer")).ok());

  EXPECT_EQ(contents(target), "newer");
  for (const std::string& name : leftovers) EXPECT_EQ(contents(folder_ / name), "half a wri");
  EXPECT_EQ(platform::temporaryFilesFor(target).size(), leftovers.size());
}

// A writer that died after creating its temporary file keeps that name taken (and a new
// process may get the dead one's pid): the next write picks a free name instead of sharing.
TEST_F(FilesTest, AWriteSkipsTemporaryNamesThatAreTaken) {
  const fs::path target = folder_ / "save";
  const pid_t child = fork();
  if (child == 0) {
    // Take the first fifty names of this process (a test process that has not written yet
    // starts at the first), then write.
    for (int n = 0; n < 50; ++n) {
      std::ofstream(folder_ /
                    ("save." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp"))
          << "taken";
    }
    _exit(platform::writeFileAtomic(target, bytesOf("child")).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write found a free name";
  EXPECT_EQ(contents(target), "child");
  EXPECT_EQ(platform::temporaryFilesFor(target).size(), 50u);
}

TEST_F(FilesTest, FailedAtomicWriteNamesThePathAndLeavesNoTemporaryFile) {
  struct Case {
    const char* what;
    fs::path target;
    const char* reason;
  };
  fs::create_directory(folder_ / "occupied");
  put(folder_ / "occupied" / "inside", "kept");
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0644), 0);
  const Case cases[] = {
      {"missing folder", folder_ / "missing" / "save", "No such file or directory"},
      {"a folder in the way", folder_ / "occupied", "Is a directory"},
      {"a named pipe in the way", folder_ / "pipe", "it is a named pipe, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::IoStatus status = platform::writeFileAtomic(c.target, bytesOf("data"));
    EXPECT_FALSE(status.ok());
    EXPECT_THAT(status.error, HasSubstr(c.target.string()));
    EXPECT_THAT(status.error, HasSubstr(c.reason));
    EXPECT_TRUE(platform::temporaryFilesFor(c.target).empty());
  }
  EXPECT_EQ(contents(folder_ / "occupied" / "inside"), "kept");
  EXPECT_TRUE(fs::is_fifo(folder_ / "pipe"));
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

// None of these may hang or read without end: a named pipe with no writer blocks a plain
// open forever, and /dev/zero never ends.
TEST_F(FilesTest, ReadFailuresNameThePathAndTheReason) {
  struct Case {
    fs::path path;
    const char* reason;
  };
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", folder_ / "zeros");
  fs::create_symlink(folder_ / "pipe", folder_ / "to-pipe");
  fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  fs::create_symlink(folder_ / "loop", folder_ / "loop");
  const Case cases[] = {
      {folder_ / "absent", "No such file or directory"},
      {folder_, "Is a directory"},
      {folder_ / "pipe", "it is a named pipe, not a regular file"},
      {folder_ / "to-pipe", "it is a named pipe, not a regular file"},
      {folder_ / "zeros", "it is a character device, not a regular file"},
      {folder_ / "dangling", "No such file or directory"},
      {folder_ / "loop", "Too many levels of symbolic links"},
  };
  HangGuard guard(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    for (std::size_t limit : {std::size_t{239}, platform::kNoReadLimit}) {
      platform::ReadResult result = platform::readFile(c.path, limit);
      EXPECT_FALSE(result.ok());
      EXPECT_TRUE(result.bytes.empty());
      EXPECT_THAT(result.error, HasSubstr(c.path.string()));
      EXPECT_THAT(result.error, HasSubstr(c.reason));
    }
  }
}

// A link to a file far too large to hold in memory (a sparse terabyte) is read only up to
// one byte past the limit; files within the limit come whole.
TEST_F(FilesTest, ReadFileStopsOneBytePastTheLimit) {
  const fs::path huge = folder_ / "huge";
  put(huge, "");
  std::error_code error;
  fs::resize_file(huge, std::uintmax_t{1} << 40, error);
  if (error) fs::resize_file(huge, std::uintmax_t{1} << 32);  // file systems with a lower cap
  fs::create_symlink(huge, folder_ / "link");
  Bytes exact(239, 0x5A);
  ASSERT_TRUE(platform::writeFileAtomic(folder_ / "exact", exact).ok());

  struct Case {
    fs::path path;
    std::size_t limit;
    std::size_t size;
  };
  const Case cases[] = {
      {folder_ / "link", 239, 240},    {huge, 0, 1},
      {folder_ / "exact", 239, 239},   {folder_ / "exact", 238, 239},
      {folder_ / "exact", 10000, 239},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
    platform::ReadResult result = platform::readFile(c.path, c.limit);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.bytes.size(), c.size);
  }
  EXPECT_EQ(platform::readFile(folder_ / "exact", 239).bytes, exact);
}

TEST_F(FilesTest, PathMissingOnlyWhenNothingCanBeThere) {
  put(folder_ / "file", "x");
  fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  struct Case {
    fs::path path;
    bool missing;
  };
  const Case cases[] = {
      {folder_ / "absent", true},
      {folder_ / "absent" / "deeper", true},
      {folder_ / "file" / "in", true},
      {folder_ / "file", false},
      {folder_, false},
      {folder_ / "dangling", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(platform::pathMissing(c.path), c.missing);
    EXPECT_EQ(platform::pathExists(c.path), !c.missing);
  }
}

TEST(TemporaryFileNamesTest, OnlyTheWritersOwnNamesCount) {
  const fs::path target = "/data/GameSave.s";
  struct Case {
    fs::path candidate;
    bool temporary;
  };
  const Case cases[] = {
      {"/data/GameSave.s.123-0.tmp", true},
      {"/data/GameSave.s.1-18446744073709551615.tmp", true},
      {"/data/GameSave.s.tmp", true},  // the name older builds used
      {"/data/GameSave.s", false},
      {"/data/GameSave.s.bad", false},
      {"/data/GameSave.s.bad.tmp", false},
      {"/data/GameSave.s.123.tmp", false},
      {"/data/GameSave.s.-1.tmp", false},
      {"/data/GameSave.s.0-1.tmp", false},
      {"/data/GameSave.s.12a-1.tmp", false},
      {"/data/GameSave.s.123-0.tmp.x", false},
      {"/data/GameSave.s123-0.tmp", false},
      {"/data/Other.s.123-0.tmp", false},
      {"/elsewhere/GameSave.s.123-0.tmp", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::isTemporaryFileFor(target, c.candidate), c.temporary)
        << c.candidate.string();
  }
}

// A leftover goes once no writer can still be using it: its writer's process has gone and
// it has been quiet for a while, or it has been quiet far longer than any write takes.
TEST_F(FilesTest, StaleTemporaryFilesAreRemovedAndLiveOnesKept) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  const fs::path target = folder_ / "save";
  const std::string gone = std::to_string(finishedPid());
  const std::string running = std::to_string(getppid());
  struct Case {
    std::string name;
    seconds quiet;
    bool removed;
  };
  const Case cases[] = {
      {"save." + gone + "-0.tmp", seconds(60), true},
      {"save." + gone + "-1.tmp", seconds(2), false},  // perhaps a writer we cannot see
      {"save." + running + "-0.tmp", minutes(5), false},
      {"save." + running + "-1.tmp", minutes(11), true},
      {"save.tmp", minutes(5), false},
      {"save.tmp.bak", minutes(60), false},  // not ours
      {"save.bad", minutes(60), false},
  };
  for (const Case& c : cases) {
    put(folder_ / c.name, "left over");
    age(folder_ / c.name, c.quiet);
  }
  put(target, "the file itself");
  age(target, minutes(60));

  std::size_t expected = 0;
  for (const Case& c : cases) expected += c.removed ? 1 : 0;
  EXPECT_EQ(platform::removeStaleTemporaryFiles(target), expected);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(folder_ / c.name), !c.removed) << c.name;
  EXPECT_EQ(contents(target), "the file itself");

  age(folder_ / "save.tmp", minutes(11));  // the older builds' name goes by age alone
  EXPECT_EQ(platform::removeStaleTemporaryFiles(target), 1u);
  EXPECT_FALSE(fs::exists(folder_ / "save.tmp"));
  EXPECT_EQ(platform::removeStaleTemporaryFiles(folder_ / "missing" / "save"), 0u);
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
  ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0644), 0);
  HangGuard guard(20);
  platform::IoStatus pipe = platform::appendLine(folder_ / "pipe", "into a pipe");
  EXPECT_THAT(pipe.error, HasSubstr("it is a named pipe, not a regular file"));
}

// Under a file-size limit (RLIMIT_FSIZE) the kernel ends a writer that crosses it with SIGXFSZ
// unless the signal is ignored. In a child process with a 4 KiB limit: each write that would
// cross the limit returns "File too large" and leaves what was there whole (the old file, the
// log without a torn line), and the process goes on to report it.
TEST_F(FilesTest, AWritePastTheFileSizeLimitFailsAndTheWriterGoesOn) {
  const fs::path log = folder_ / "events", save = folder_ / "save";
  put(log, "one\n");
  put(save, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    const std::string longLine(6000, 'x');
    const Bytes big(8000, 7);
    int failed = 0;
    if (platform::IoStatus s = platform::appendLine(log, longLine);
        !s.ok() && s.error.find("File too large") != std::string::npos)
      failed |= 1;
    if (platform::IoStatus s = platform::writeFileAtomic(save, big);
        !s.ok() && s.error.find("File too large") != std::string::npos)
      failed |= 2;
    if (platform::appendLine(log, "two").ok()) failed |= 4;  // within the limit: written
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 7) << "1: the line refused, 2: the save refused, 4: a short line written";
  EXPECT_EQ(contents(log), "one\ntwo\n");
  EXPECT_EQ(contents(save), "old");
  EXPECT_TRUE(platform::temporaryFilesFor(save).empty());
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

TEST_F(FilesTest, CacheFolderFollowsTheEnvironmentUnlessADataFolderIsNamed) {
  EXPECT_EQ(platform::DataFolder::userCacheFolder("/cache", "/home/ana"), fs::path("/cache/slipaway"));
  EXPECT_EQ(platform::DataFolder::userCacheFolder(nullptr, "/home/ana"), fs::path("/home/ana/.cache/slipaway"));
  EXPECT_EQ(platform::DataFolder::userCacheFolder("relative", "/home/ana"), fs::path("/home/ana/.cache/slipaway"));
  EXPECT_EQ(platform::DataFolder::userCacheFolder("", ""), fs::path("slipaway-cache"));
  // A data folder named for a run (--data-dir, a test's folder) keeps its cache inside it.
  platform::DataFolder::setOverride(folder_);
  EXPECT_EQ(platform::DataFolder::cachePath(), folder_ / "cache");
  EXPECT_TRUE(fs::is_directory(folder_ / "cache"));
  platform::DataFolder::clearOverride();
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
