// Slip Away. The platform log: every warning and error of the game and the engine goes here.
// Tests capture it (LogCapture in tests/support) to check what was said.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void info(std::string_view message);
  static void warning(std::string_view message);
  static void error(std::string_view message);
  static void write(LogLevel level, std::string_view message);

  // Replaces the active sink (empty restores the console); returns the previous one.
  static Sink setSink(Sink sink);
  // Console output below this level is dropped (the sink still sees everything).
  static void setConsoleLevel(LogLevel level);
};

// A programmer error: logged as an error with its place, then the program goes on.
#define PLATFORM_CHECK(condition, message)                                              \
  do {                                                                                  \
    if (!(condition))                                                                   \
      ::platform::detail::checkFailed(#condition, message, __FILE__, __LINE__);         \
  } while (0)

namespace detail {
void checkFailed(const char* condition, std::string_view message, const char* file, int line);
}

}  // namespace platform
