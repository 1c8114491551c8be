// Slip Away. Tests of the analytics event file.
#include "platform/analytics/analytics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/data_folder.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using platform::Analytics;
using ::testing::HasSubstr;

namespace {

// A fresh data folder per test, and the log captured meanwhile.
class AnalyticsTest : public ::testing::Test {
 protected:
  // Each test gets its own folder and points the data folder at it, so events are written there
  // and not into the user's real data.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "slipaway-analytics-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so only after this call does the pattern hold the
    // folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    platform::DataFolder::setOverride(folder_);
  }
  void TearDown() override {
    platform::DataFolder::clearOverride();
    fs::remove_all(folder_);
  }

  // Returns an empty string if the file was never created, since a stream that failed to open
  // yields no characters.
  std::string events() const {
    std::ifstream in(folder_ / "analytics.jsonl", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path folder_;
  testing_support::LogCapture log_;
};

TEST_F(AnalyticsTest, EachEventIsOneJsonLineAppended) {
  Analytics::gameStarted("3");
  Analytics::gameFinished(true, 120.0f, "3");
  Analytics::gameFinished(false, 12.5f, "4");

  // The exact text pins the key order too. A whole score is written without a fraction (120), and
  // 12.5 has an exact float value, so no rounding digits appear.
  EXPECT_EQ(events(),
            "{\"event\":\"game_started\",\"level\":\"3\"}\n"
            "{\"event\":\"game_finished\",\"level\":\"3\",\"score\":120,\"success\":true}\n"
            "{\"event\":\"game_finished\",\"level\":\"4\",\"score\":12.5,\"success\":false}\n");
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(AnalyticsTest, LevelTextIsEscaped) {
  // The level is a 7, a quote, a backslash and a newline. A raw newline would split the record
  // over two lines.
  Analytics::gameStarted("7\"\\\n");
  Analytics::gameStarted("\xff");  // not UTF-8

  EXPECT_EQ(events(),
            "{\"event\":\"game_started\",\"level\":\"7\\\"\\\\\\n\"}\n"
            "{\"event\":\"game_started\",\"level\":\"\xEF\xBF\xBD\"}\n");
}

TEST_F(AnalyticsTest, AFailedWriteIsAWarningAndLaterEventsAreRecorded) {
  // A folder under the file's own name makes opening it for writing fail.
  fs::create_directory(folder_ / "analytics.jsonl");

  Analytics::gameFinished(true, 50.0f, "2");

  ASSERT_EQ(log_.warnings().size(), 1u);
  EXPECT_THAT(log_.warnings()[0], HasSubstr("Analytics event not recorded"));
  EXPECT_THAT(log_.warnings()[0], HasSubstr((folder_ / "analytics.jsonl").string()));

  // With the obstacle gone, the next event creates the file. The failed event is lost, not queued,
  // so just the later one is expected.
  fs::remove(folder_ / "analytics.jsonl");
  Analytics::gameStarted("2");
  EXPECT_EQ(events(), "{\"event\":\"game_started\",\"level\":\"2\"}\n");
}

}  // namespace

// The log is rotated once it holds a megabyte, so that years of play keep it about that size:
// the full file becomes the older one (replacing the one before) and the next event starts a
// fresh file. A file just under the size takes one more event whole.
TEST_F(AnalyticsTest, TheLogIsRotatedOnceItHoldsAMegabyteKeepingOneOlderFile) {
  const std::string started = "{\"event\":\"game_started\",\"level\":\"1\"}\n";
  auto fill = [&](std::uintmax_t bytes, char c) {
    std::ofstream out(folder_ / "analytics.jsonl", std::ios::binary | std::ios::trunc);
    out << std::string(bytes - 1, c) << '\n';
  };
  auto older = [&] {
    std::ifstream in(folder_ / "analytics.1.jsonl", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  fill(Analytics::kRotateBytes - 1, 'a');
  Analytics::gameStarted("1");  // under the size: appended
  EXPECT_EQ(events().size(), Analytics::kRotateBytes - 1 + started.size());
  EXPECT_FALSE(fs::exists(folder_ / "analytics.1.jsonl"));

  Analytics::gameStarted("1");  // now over it: the file moves aside first
  EXPECT_EQ(events(), started);
  EXPECT_EQ(older().size(), Analytics::kRotateBytes - 1 + started.size());
  EXPECT_EQ(older().substr(older().size() - started.size()), started);

  fill(Analytics::kRotateBytes, 'b');  // the next rotation replaces the older file
  Analytics::gameStarted("1");
  EXPECT_EQ(events(), started);
  EXPECT_EQ(older(), std::string(Analytics::kRotateBytes - 1, 'b') + "\n");
  EXPECT_TRUE(log_.entries().empty());
}
