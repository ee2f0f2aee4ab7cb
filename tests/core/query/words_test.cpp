#include "core/query/words.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::query {
namespace {

TEST(CollapseWhitespace, JoinsWordsWithSingleSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  a  b\t\nc ", "a b c"},
      {"\u3000中文\u00A0\u2003text\u200B", "中文 text\u200B"},  // U+200B is no whitespace
      {"one", "one"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(collapse_whitespace(in), out) << in;
}

TEST(NonNumericChar, OnlyAsciiDigitsAndFullStopsAreNumeric) {
  EXPECT_FALSE(has_non_numeric_char("3.14"));
  EXPECT_FALSE(has_non_numeric_char("..."));
  EXPECT_FALSE(has_non_numeric_char(""));
  EXPECT_TRUE(has_non_numeric_char("3,14"));
  EXPECT_TRUE(has_non_numeric_char("1e5"));
  EXPECT_TRUE(has_non_numeric_char("１"));  // full-width digit
}

}  // namespace
}  // namespace vorn::query
