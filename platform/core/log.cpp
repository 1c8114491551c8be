// Slip Away. Log routing: console through spdlog, or a sink installed by tests.
#include "platform/core/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <string>

namespace platform {
namespace {
Log::Sink g_sink;
LogLevel g_consoleLevel = LogLevel::Info;

// The console is standard error, so that a headless run's standard output is only its summary.
spdlog::logger& consoleLogger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_mt("slipaway");
    l->set_pattern("[%l] %v");
    return l;
  }();
  return *logger;
}

void console(LogLevel level, std::string_view message) {
  if (level < g_consoleLevel) return;
  switch (level) {
    case LogLevel::Info: consoleLogger().info("{}", message); break;
    case LogLevel::Warning: consoleLogger().warn("{}", message); break;
    case LogLevel::Error: consoleLogger().error("{}", message); break;
  }
}
}  // namespace

void Log::info(std::string_view message) { write(LogLevel::Info, message); }
void Log::warning(std::string_view message) { write(LogLevel::Warning, message); }
void Log::error(std::string_view message) { write(LogLevel::Error, message); }

void Log::write(LogLevel level, std::string_view message) {
  if (g_sink) {
    g_sink(level, message);
  } else {
    console(level, message);
  }
}

Log::Sink Log::setSink(Sink sink) {
  Sink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

void Log::setConsoleLevel(LogLevel level) { g_consoleLevel = level; }

namespace detail {
void checkFailed(const char* condition, std::string_view message, const char* file, int line) {
  Log::error(std::string(message) + " (" + condition + " failed at " + file + ":" +
             std::to_string(line) + ")");
}
}  // namespace detail

}  // namespace platform
