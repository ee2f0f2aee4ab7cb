#include "core/query/query_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::query {
namespace {

std::vector<std::string> chips(const std::string& query) {
  std::vector<std::string> out;
  for (const auto& p : describe_query_parts(parse_query(query))) {
    out.push_back(std::string(p.label) + ":" + p.text + (p.is_notice ? " (notice)" : ""));
  }
  return out;
}

TEST(DescribeQueryParts, OneChipPerPieceInTextOrder) {
  using C = std::vector<std::string>;
  EXPECT_EQ(
      chips("supply 3.3..5V -noise \"dead band\" file:stm32 OR"),
      (C{"Range:3.3 \u2013 5 V", "Without:noise", "Phrase:\u201Cdead band\u201D", "File:stm32"}));
  EXPECT_EQ(chips("buck OR boost"), (C{"Match:OR"}));
  EXPECT_EQ(chips("< 5"), (C{":Add a unit, like < 50mA (notice)"}));
  EXPECT_EQ(chips("author:kim -\u201Cold rev\u201D <= 2 A"),
            (C{"Author:kim", "Without:\u201Cold rev\u201D", "At most:2 A"}));
  EXPECT_TRUE(chips("plain words only").empty());
}

TEST(RemoveQueryPart, JoinsTheRestWithOneSpace) {
  EXPECT_EQ(remove_query_part("a file:x b", 2, 8), "a b");
  EXPECT_EQ(remove_query_part("file:x b", 0, 6), "b");
  EXPECT_EQ(remove_query_part("a \"b c\" d", 2, 7), "a d");
  EXPECT_EQ(remove_query_part("  \"x\"  ", 2, 5), "");
  // Spans that could not come from the chip row leave the text as it is.
  EXPECT_EQ(remove_query_part("a\u00B5F b", 2, 4), "a\u00B5F b");
  EXPECT_EQ(remove_query_part("ab", 1, 9), "ab");
  EXPECT_EQ(remove_query_part("ab", 2, 1), "ab");
}

TEST(RemoveQueryPart, EveryChipOfAQueryCanBeRemoved) {
  const std::string query =
      "k\u03A9 < 5k\u03A9 \u201C\u00B5F cap\u201D -\u65E5\u672C x 10..20\u00B0C";
  const auto parts = describe_query_parts(parse_query(query));
  ASSERT_EQ(parts.size(), 4u);
  for (const auto& p : parts) {
    const std::string rest = remove_query_part(query, p.start, p.end);
    EXPECT_EQ(describe_query_parts(parse_query(rest)).size(), parts.size() - 1) << rest;
  }
}

TEST(AddQueryExample, TextAndSelectionPerKey) {
  struct Case {
    std::string text, key, result;
    std::size_t start, end;
  };
  const Case cases[] = {
      {"buck ", "range", "buck 3.3..5V", 5, 12},
      {"", "phrase", "\"\"", 1, 1},
      {"a", "phrase", "a \"\"", 3, 3},
      {"", "or", " OR ", 0, 0},
      {"a  ", "or", "a OR ", 5, 5},
      {"a", "vs", "a  vs ", 2, 2},
      {"", "vs", " vs ", 0, 0},
      {"a", "file", "a file:", 7, 7},
      {"a", "chart", "a  graph", 2, 2},
      {"a", "atmost", "a <= 50mA", 5, 9},
      {"a", "exclude", "a -", 3, 3},
      {" a  ", "unknown", " a  ", 4, 4},
      {"a", "Range", "a", 1, 1},
  };
  for (const auto& c : cases) {
    const EditedQuery e = add_query_example(c.text, c.key);
    EXPECT_EQ(e.text, c.result) << c.key;
    EXPECT_EQ(e.selection_start, c.start) << c.key;
    EXPECT_EQ(e.selection_end, c.end) << c.key;
  }
}

TEST(CheckRangeDialogInput, ClauseOrMessage) {
  struct Case {
    std::string min, max, unit;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"3.3", "5", "V", true, "3.3..5V"},
      {" 3.3 ", " 5 ", " mA ", true, "3.3..5mA"},
      {"", "5", "V", true, "<=5V"},
      {"3", "", "k\u03A9", true, ">=3k\u03A9"},
      {"3,5", "", "V", true, ">=3,5V"},
      {"5", "3", "V", true, "5..3V"},
      {"", "", "", false, "Add a unit, like V, mA, k\u03A9, MHz, \u00B5F or \u00B0C"},
      {"3", "5", "xyz", false,
       "Unknown unit \u201Cxyz\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C"},
      {"", "", "V", false, "Enter a minimum, a maximum, or both"},
      {"3.3V", "5", "V", false, "Enter numbers, like 3.3 and 5"},
      {"3", "x", "V", false, "Enter numbers, like 3.3 and 5"},
  };
  for (const auto& c : cases) {
    const auto r = check_range_dialog_input(c.min, c.max, c.unit);
    ASSERT_EQ(r.has_value(), c.ok) << c.min << "|" << c.max << "|" << c.unit;
    EXPECT_EQ(c.ok ? *r : r.error(), c.text);
  }
  // A clause the dialog builds reads back as one range.
  const auto clause = check_range_dialog_input("3.3", "5", "V");
  EXPECT_EQ(parse_query(*clause).ranges.size(), 1u);
}

}  // namespace
}  // namespace vorn::query
