// Slip Away. Saves against other processes: a writer killed at random moments in the middle of
// its writes, and two writers sharing one data folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kit/core/save_manager.h"
#include "platform/core/log.h"
#include "platform/io/data_folder.h"
#include "platform/io/files.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using kit::GameData;
using kit::SaveManager;
using Clock = std::chrono::steady_clock;

namespace {

// The record of write number n: every member carries n, so a record read back tells which
// write made it, and a mix of two writes matches neither.
GameData recordNumber(std::int64_t n) {
  return {static_cast<std::int32_t>(n), static_cast<std::int32_t>(n * 7 + 3),
          static_cast<std::int32_t>(n ^ 0x5A5A5A), static_cast<float>(n % 1000) / 1000.0f,
          static_cast<float>(n) * 0.5f};
}

// What a writer process tells the test, in memory both processes share.
struct Progress {
  std::atomic<std::int64_t> begun{0};     // the number of the write under way, or last begun
  std::atomic<std::int64_t> finished{0};  // the last number whose SaveGame() returned true
  std::atomic<std::int64_t> failures{0};  // SaveGame() calls that returned false
  std::atomic<bool> go{false};            // writers wait for this before their first write
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

class SharedProgress {
 public:
  SharedProgress() {
    void* memory =
        mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) progress_ = new (memory) Progress;
  }
  ~SharedProgress() {
    if (progress_ != nullptr) munmap(progress_, sizeof(Progress));
  }
  SharedProgress(const SharedProgress&) = delete;
  SharedProgress& operator=(const SharedProgress&) = delete;
  Progress* get() const { return progress_; }

 private:
  Progress* progress_ = nullptr;
};

// A writer process: saves records `from`, `from + 1`, ... up to `to` (or until it is killed),
// reporting each write as it begins and as it ends. Its own log is dropped: the test judges
// by the file and the counters.
pid_t startWriter(Progress& progress, std::int64_t from, std::int64_t to) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  platform::Log::setSink([](platform::LogLevel, std::string_view) {});
  while (!progress.go.load()) std::this_thread::yield();
  for (std::int64_t n = from; n <= to; ++n) {
    SaveManager::currentSave = recordNumber(n);
    progress.begun.store(n);
    if (SaveManager::SaveGame()) {
      progress.finished.store(n);
    } else {
      progress.failures.fetch_add(1);
    }
  }
  _exit(0);
}

// Writer processes still running when a test ends early are killed and reaped, so none goes
// on writing into a folder that is being removed.
class WriterGuard {
 public:
  void add(pid_t pid) { pids_.push_back(pid); }
  // Marks `pid` as reaped by the test itself.
  void reaped(pid_t pid) { std::erase(pids_, pid); }
  ~WriterGuard() {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

 private:
  std::vector<pid_t> pids_;
};

// A data folder of its own per test. A kill stops a process, not the machine: what the next
// reader sees is the kernel's view of the folder, the same in memory as on a disk, so the
// folder goes in memory (/dev/shm) where there is one, and a write's flush costs nothing.
class SaveProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    const fs::path base =
        fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "slipaway-kill-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    platform::DataFolder::setOverride(folder_);
    SaveManager::ResetSave();
    ASSERT_NE(shared_.get(), nullptr);
  }
  void TearDown() override {
    platform::DataFolder::clearOverride();
    SaveManager::ResetSave();
    std::error_code error;
    fs::remove_all(folder_, error);
  }

  fs::path savePath() const { return folder_ / "GameSave.s"; }

  // The record the file holds, checked from its bytes alone: the layout of a record the game
  // wrote, with the values of one of the numbered records. Nothing if it is anything else.
  std::optional<std::int64_t> numberInFile(const std::vector<std::uint8_t>& layout) const {
    platform::ReadResult file = platform::readFile(savePath(), SaveManager::fileSize);
    if (!file.ok() || file.bytes.size() != SaveManager::fileSize) return std::nullopt;
    for (std::size_t i = 0; i < SaveManager::fileSize; ++i) {
      if ((i < 218 || i == 238) && file.bytes[i] != layout[i]) return std::nullopt;
    }
    auto value = [&](std::size_t at) {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits |= std::uint32_t{file.bytes[at + i]} << (8 * i);
      return bits;
    };
    const GameData record{std::bit_cast<std::int32_t>(value(218)),
                          std::bit_cast<std::int32_t>(value(222)),
                          std::bit_cast<std::int32_t>(value(226)), std::bit_cast<float>(value(230)),
                          std::bit_cast<float>(value(234))};
    if (record != recordNumber(record.level)) return std::nullopt;
    return record.level;
  }

  fs::path folder_;
  SharedProgress shared_;
  WriterGuard writers_;
  testing_support::LogCapture log_;
};

// A writer saving as fast as it can is killed 1000 times, each time at a random moment within
// a few writes' time of its first. After each kill the game starts again: its load must find
// the old record or the one being written, whole, with nothing to warn about; the temporary
// file a kill leaves behind, aged as if the next start came later, is tidied by that load.
TEST_F(SaveProcessesTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewRecordWhole) {
  constexpr int kKills = 1000;
  Progress& progress = *shared_.get();

  std::int64_t current = 1;
  SaveManager::currentSave = recordNumber(current);
  ASSERT_TRUE(SaveManager::SaveGame());
  const std::vector<std::uint8_t> layout = platform::readFile(savePath()).bytes;
  // How long one write takes here, to spread the kills over a few writes.
  const auto calibrationStart = Clock::now();
  constexpr int kCalibrationWrites = 50;
  for (int i = 0; i < kCalibrationWrites; ++i) ASSERT_TRUE(SaveManager::SaveGame());
  const auto writeTime = (Clock::now() - calibrationStart) / kCalibrationWrites;
  const auto window = std::max<Clock::duration>(writeTime * 3, std::chrono::microseconds(20));

  const std::uint32_t seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<Clock::rep> moment(0, window.count());
  int killedMidWrite = 0;
  int leftTemporaryFile = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
    progress.begun.store(current);
    progress.finished.store(current);
    progress.go.store(false);
    const pid_t writer =
        startWriter(progress, current + 1, std::numeric_limits<std::int64_t>::max());
    ASSERT_GT(writer, 0);
    writers_.add(writer);
    progress.go.store(true);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (progress.begun.load() == current && Clock::now() < deadline) std::this_thread::yield();
    // Spin rather than sleep: a sleep's granularity is coarser than a write here.
    const auto at = Clock::now() + Clock::duration(moment(random));
    while (Clock::now() < at) {
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    writers_.reaped(writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const std::int64_t begun = progress.begun.load();
    const std::int64_t finished = progress.finished.load();
    ASSERT_GT(begun, current) << "the writer never began a write";
    ASSERT_EQ(progress.failures.load(), 0);
    if (begun != finished) ++killedMidWrite;

    // What is on disk, from its bytes alone.
    const std::optional<std::int64_t> inFile = numberInFile(layout);
    ASSERT_TRUE(inFile.has_value()) << "GameSave.s is not a whole record";
    ASSERT_TRUE(*inFile == finished || *inFile == begun)
        << "the file holds write " << *inFile << "; the writer had begun " << begun
        << " and finished " << finished;

    // The next start, a while later.
    const std::vector<fs::path> leftovers = platform::temporaryFilesFor(savePath());
    leftTemporaryFile += leftovers.empty() ? 0 : 1;
    ASSERT_LE(leftovers.size(), 1u);
    for (const fs::path& leftover : leftovers) {
      fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::seconds(20));
    }
    log_.clear();
    ASSERT_EQ(SaveManager::LoadGame(), recordNumber(*inFile));
    ASSERT_TRUE(log_.warnings().empty()) << log_.warnings().front();
    ASSERT_TRUE(platform::temporaryFilesFor(savePath()).empty());
    ASSERT_FALSE(fs::exists(SaveManager::DamagedSavePath()));
    current = *inFile;
  }

  std::cout << kKills << " kills, " << killedMidWrite << " in the middle of a write, "
            << leftTemporaryFile << " leaving a temporary file; one write takes "
            << std::chrono::duration_cast<std::chrono::microseconds>(writeTime).count() << " us\n";
  // The kills must have landed inside writes, or this test proves nothing.
  EXPECT_GE(killedMidWrite, kKills / 2);
  EXPECT_GT(leftTemporaryFile, 0);
}

// Two game processes with one data folder save in a loop at the same moment. No write may
// fail, every read in between finds one whole record of either writer, and the last whole
// record written is what stays.
TEST_F(SaveProcessesTest, TwoWritersSharingAFolderNeverLoseAWrite) {
  constexpr std::int64_t kWrites = 300;
  constexpr std::int64_t kFirst = 1'000'000;
  constexpr std::int64_t kSecond = 2'000'000;
  SaveManager::currentSave = recordNumber(1);
  ASSERT_TRUE(SaveManager::SaveGame());
  const std::vector<std::uint8_t> layout = platform::readFile(savePath()).bytes;
  SharedProgress second;
  ASSERT_NE(second.get(), nullptr);
  Progress* progress[2] = {shared_.get(), second.get()};

  const pid_t writers[2] = {startWriter(*progress[0], kFirst + 1, kFirst + kWrites),
                            startWriter(*progress[1], kSecond + 1, kSecond + kWrites)};
  ASSERT_GT(writers[0], 0);
  ASSERT_GT(writers[1], 0);
  writers_.add(writers[0]);
  writers_.add(writers[1]);
  progress[0]->go.store(true);
  progress[1]->go.store(true);

  int reads = 0;
  int statuses[2] = {-1, -1};
  bool running[2] = {true, true};
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while ((running[0] || running[1]) && Clock::now() < deadline) {
    const std::optional<std::int64_t> inFile = numberInFile(layout);
    ASSERT_TRUE(inFile.has_value()) << "read " << reads << " found no whole record";
    const bool ofAWriter = (*inFile > kFirst && *inFile <= kFirst + kWrites) ||
                           (*inFile > kSecond && *inFile <= kSecond + kWrites) || *inFile == 1;
    ASSERT_TRUE(ofAWriter) << *inFile;
    ++reads;
    for (int i = 0; i < 2; ++i) {
      if (running[i] && waitpid(writers[i], &statuses[i], WNOHANG) == writers[i]) {
        running[i] = false;
        writers_.reaped(writers[i]);
      }
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (running[i]) {
      ::kill(writers[i], SIGKILL);
      waitpid(writers[i], &statuses[i], 0);
      writers_.reaped(writers[i]);
    }
    SCOPED_TRACE("writer " + std::to_string(i));
    EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << statuses[i];
    EXPECT_EQ(progress[i]->failures.load(), 0) << "writes that lost their file";
    EXPECT_EQ(progress[i]->finished.load(), (i == 0 ? kFirst : kSecond) + kWrites);
  }

  const GameData last = SaveManager::LoadGame();
  EXPECT_TRUE(last == recordNumber(kFirst + kWrites) || last == recordNumber(kSecond + kWrites))
      << "level " << last.level;
  EXPECT_TRUE(log_.warnings().empty());
  EXPECT_TRUE(platform::temporaryFilesFor(savePath()).empty());
  std::cout << reads << " whole records read while the two wrote\n";
}

}  // namespace
