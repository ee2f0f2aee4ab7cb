#include "core/query/utf16_offsets.h"

#include <gtest/gtest.h>

#include <string>

#include "core/query/query_parts.h"

namespace vorn::query {
namespace {

TEST(Utf16Offsets, ConvertsBothWays) {
  const std::string text = "a\u00B5F k\u03A9 \U0001F600x";  // 1+2+1+1+1+2+1+4+1 bytes
  struct Case {
    std::size_t bytes, units;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {3, 2}, {4, 3},  {5, 4},
                        {6, 5}, {8, 6}, {9, 7}, {13, 9}, {14, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16_offset(text, c.bytes), c.units) << c.bytes;
    EXPECT_EQ(utf16_to_utf8_offset(text, c.units), c.bytes) << c.units;
  }
  EXPECT_EQ(utf8_to_utf16_offset(text, 2), 1u);  // inside the micro sign
  EXPECT_EQ(utf16_to_utf8_offset(text, 8), 9u);  // between the halves of the emoji
  EXPECT_EQ(utf8_to_utf16_offset(text, 999), 10u);
  EXPECT_EQ(utf16_to_utf8_offset(text, 999), 14u);
  EXPECT_EQ(utf8_to_utf16_offset("a\xFF"
                                 "b",
                                 3),
            3u);
}

TEST(Utf16Offsets, ChipSpansSurviveTheRoundTrip) {
  const std::string query = "\u00B5F <= 5k\u03A9 \U0001F600 -\u65E5";
  for (const auto& p : describe_query_parts(parse_query(query))) {
    const std::size_t s16 = utf8_to_utf16_offset(query, p.start);
    const std::size_t e16 = utf8_to_utf16_offset(query, p.end);
    EXPECT_EQ(utf16_to_utf8_offset(query, s16), p.start);
    EXPECT_EQ(utf16_to_utf8_offset(query, e16), p.end);
  }
}

}  // namespace
}  // namespace vorn::query
