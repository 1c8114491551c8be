// The portable number texts match the standard library's, text for text and bit for bit.
#include "platform/core/numbers.h"
#include "platform/core/hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

std::string standardText(float value) {
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

TEST(Numbers, ShortestTextIsTheStandardLibrarys) {
  const float fixedCases[] = {0.0f, -0.0f, 1.0f, 1.5f, 2.0f, 10.0f, 100.0f, 1000.0f, 1e7f, 1e10f,
                              123456.0f, 0.1f, 0.25f, 3.14159f, 1e-5f, 0.0001f, 1.2e-38f, 1e-45f,
                              std::numeric_limits<float>::max(), -7.5f, 16777216.0f, 5e-5f};
  for (float v : fixedCases) EXPECT_EQ(platform::portable::shortestText(v), standardText(v)) << v;
  // And across the whole range of bit patterns.
  std::mt19937 bits(7);
  for (int i = 0; i < 200000; ++i) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(platform::portable::shortestText(v), standardText(v)) << std::bit_cast<std::uint32_t>(v);
  }
}

TEST(Numbers, ParseFloatReadsAndRefusesAsTheStandardLibrary) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {{"0", true},     {"-0", true},     {"1.5", true},    {".5", true},
                        {"5.", true},    {"1e3", true},    {"1E-3", true},   {"-2.25e+2", true},
                        {"", false},     {"+1", false},    {" 1", false},    {"1 ", false},
                        {"1e", false},   {"1e+", false},   {".", false},     {"-", false},
                        {"0x1p3", false}, {"inf", false},  {"nan", false},   {"1e50", false},
                        {"1,5", false},  {"--1", false},   {"340282346638528859811704183484516925440", true}};
  for (const Case& c : cases) {
    float portable = -1, standard = -1;
    EXPECT_EQ(platform::portable::parseFloat(c.text, portable), c.accepted) << c.text;
    EXPECT_EQ(platform::parseFloat(c.text, standard), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(portable), std::bit_cast<std::uint32_t>(standard)) << c.text;
    }
  }
  // Every shortest text reads back to its float, by both readers.
  std::mt19937 bits(11);
  for (int i = 0; i < 100000; ++i) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
    if (!std::isnormal(v)) continue;
    float back = 0;
    ASSERT_TRUE(platform::portable::parseFloat(standardText(v), back)) << standardText(v);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v));
  }
}

}  // namespace

// The one FNV-1a of the project against the published 64-bit vectors, and a hash that goes on
// from an earlier one equals the hash of the whole (the stored sums depend on both).
TEST(Fnv1a, MatchesThePublishedVectorsAndGoesOnWhereItLeftOff) {
  struct Case {
    std::string_view text;
    std::uint64_t hash;
  } cases[] = {{"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
  for (const Case& c : cases) EXPECT_EQ(platform::fnv1a(c.text), c.hash) << c.text;
  EXPECT_EQ(platform::fnv1a("bar", platform::fnv1a("foo")), platform::fnv1a("foobar"));
  const std::uint8_t bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  EXPECT_EQ(platform::fnv1a(std::span<const std::uint8_t>(bytes)), 0x85944171f73967e8ull);
}
