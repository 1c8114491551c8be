// Slip Away. Numbers to and from text, and a value's bits seen as another type, the same on
// every toolchain: the standard library's where it has them (std::bit_cast, floating-point
// std::to_chars / std::from_chars), else small portable forms that give the same bytes and text
// (the browser build's library lacks them). The replay, the save and the UI's texts call these.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// std::bit_cast: the bits of `from` as a To of the same size.
template <class To, class From>
To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
                std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// The whole of `text` read as a finite float, as std::from_chars reads it (no leading '+' or
// white space, no hexadecimal; a value out of the float's range is refused). False otherwise.
bool parseFloat(std::string_view text, float& out);
// The shortest text that reads back as the same float, as std::to_chars(first, last, value)
// writes it: fixed or scientific, whichever is shorter ("1.5", "100", "1e+10", "-0").
std::string shortestText(float value);

// a + b, held at the type's least or greatest value where the sum would leave its range (a
// count that has reached the top stays there instead of wrapping to a negative number).
template <class Int>
constexpr Int saturatingAdd(Int a, Int b) noexcept {
  static_assert(std::is_integral_v<Int>);
  Int sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
}

// `value` rounded up and held within int's range (NaN counts as 0).
int ceilToIntSaturated(double value) noexcept;

namespace portable {
// The portable forms themselves, kept callable everywhere so that tests can hold them to the
// standard library's.
bool parseFloat(std::string_view text, float& out);
std::string shortestText(float value);
}  // namespace portable

}  // namespace platform
