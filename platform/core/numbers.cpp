// Slip Away. Numbers to and from text, the same on every toolchain.
#include "platform/core/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace platform {

bool parseFloat(std::string_view text, float& out) {
#if defined(__cpp_lib_to_chars)
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
#else
  return portable::parseFloat(text, out);
#endif
}

std::string shortestText(float value) {
#if defined(__cpp_lib_to_chars)
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
#else
  return portable::shortestText(value);
#endif
}

int ceilToIntSaturated(double value) noexcept {
  if (std::isnan(value)) return 0;
  const double up = std::ceil(value);
  if (up >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (up <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(up);
}

namespace portable {

bool parseFloat(std::string_view text, float& out) {
  // What std::from_chars takes in its general format: -?(digits[.digits]|.digits)([eE][+-]?digits)?
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < n && text[i] == '-') ++i;
  std::size_t mantissa = digits();
  if (i < n && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != n || n > 512) return false;
  char buffer[520];
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  // strtof reads the "C" locale's decimal point: the game never sets another.
  errno = 0;
  char* end = nullptr;
  const float value = std::strtof(buffer, &end);
  if (end != buffer + n || errno == ERANGE || !std::isfinite(value)) return false;
  out = value;
  return true;
}

std::string shortestText(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  // The fewest significant digits that read back as the same float (nine always do).
  char sci[32];
  int precision = 1;
  for (; precision < 9; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision - 1, static_cast<double>(std::fabs(value)));
    if (std::strtof(sci, nullptr) == std::fabs(value)) break;
  }
  std::snprintf(sci, sizeof sci, "%.*e", precision - 1, static_cast<double>(std::fabs(value)));
  // sci is d[.ddd]e(+|-)xx: its digits and its exponent.
  std::string significant;
  const char* p = sci;
  for (; *p != 'e'; ++p)
    if (*p != '.') significant += *p;
  const int exponent = std::atoi(p + 1);
  while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
  // Scientific as to_chars writes it: at least two exponent digits.
  std::string scientific = significant.substr(0, 1);
  if (significant.size() > 1) scientific.append(".").append(significant, 1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += tail;
  // Fixed: the same digits around the decimal point.
  std::string fixed;
  const int count = static_cast<int>(significant.size());
  if (exponent < 0) {
    fixed.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(significant);
  } else if (exponent >= count - 1) {
    // A whole number is written with its exact digits, as printf's %.0f writes them.
    char whole[64];
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
    fixed = whole;
  } else {
    const auto point = static_cast<std::size_t>(exponent) + 1;
    fixed.append(significant, 0, point).append(".").append(significant, point);
  }
  std::string text = sign;
  text += fixed.size() <= scientific.size() ? fixed : scientific;
  return text;
}

}  // namespace portable
}  // namespace platform
