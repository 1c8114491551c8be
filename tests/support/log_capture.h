// Slip Away tests. Records everything written to the platform log while it lives.
#pragma once

#include <string>
#include <vector>

#include "platform/core/log.h"

namespace testing_support {

class LogCapture {
 public:
  struct Entry {
    platform::LogLevel level;
    std::string message;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<std::string> warnings() const;
  std::vector<std::string> errors() const;
  // True when some entry's message contains `text`.
  bool contains(const std::string& text) const;
  int count(const std::string& text) const;
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
  platform::Log::Sink previous_;
};

}  // namespace testing_support
