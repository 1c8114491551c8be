// Slip Away tests. Log capture.
#include "tests/support/log_capture.h"

namespace testing_support {

// Replaces the log's sink with one that stores each message without forwarding it, and puts the
// former sink back on destruction.
LogCapture::LogCapture() {
  previous_ = platform::Log::setSink([this](platform::LogLevel level, std::string_view message) {
    entries_.push_back({level, std::string(message)});
  });
}

// Nested captures must end in reverse order of creation, or a sink holding a dead `this` is
// reinstated.
LogCapture::~LogCapture() { platform::Log::setSink(std::move(previous_)); }

std::vector<std::string> LogCapture::warnings() const {
  std::vector<std::string> out;
  for (auto& e : entries_)
    if (e.level == platform::LogLevel::Warning) out.push_back(e.message);
  return out;
}

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> out;
  for (auto& e : entries_)
    if (e.level == platform::LogLevel::Error) out.push_back(e.message);
  return out;
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

// Counts entries, not occurrences: a message holding `text` twice adds 1, and an empty `text`
// matches every entry.
int LogCapture::count(const std::string& text) const {
  int n = 0;
  for (auto& e : entries_)
    if (e.message.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace testing_support
