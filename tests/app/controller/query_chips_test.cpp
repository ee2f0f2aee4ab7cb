#include "app/controller/query_chips.h"

#include <gtest/gtest.h>

namespace vorn::app {
namespace {

TEST(QueryChips, TypedPartsInTextOrderThenTheReadingsOfTheSearch) {
  const std::vector<query::ExplanationLine> readings{{"near:valve", "valve near pump", "Near"}};
  const auto chips = build_query_chips("\"flow rate\" -pump", readings);
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0].label, "Phrase");
  EXPECT_EQ(chips[0].key, "");
  EXPECT_EQ(chips[1].label, "Without");
  EXPECT_EQ(chips[1].text, "pump");
  EXPECT_EQ(chips[2].key, "near:valve");
  EXPECT_EQ(chips[2].label, "Near");
  EXPECT_FALSE(chips[2].plain_term);
  EXPECT_TRUE(build_query_chips("", {}).empty());
}

TEST(QueryChips, SpansCountUtf16UnitsForNonAsciiQueries) {
  struct Case {
    std::string query;
    std::size_t start;  // of the last chip, in UTF-16 units as the text field counts
    std::size_t end;
  };
  const std::vector<Case> cases{
      {"µF cap -\"kΩ load\"", 7, 17}, {"°C sensor 3.3..5V", 10, 17},
      {"电容器 \"漏电流\" x", 4, 9},  {"😀 -bolt", 3, 8},
      {"\"😀 ok\" -µ", 8, 10},         {"kΩ µF -tolerance", 6, 16},
  };
  for (const auto& c : cases) {
    const auto chips = build_query_chips(c.query, {});
    ASSERT_FALSE(chips.empty()) << c.query;
    EXPECT_EQ(chips.back().start, c.start) << c.query;
    EXPECT_EQ(chips.back().end, c.end) << c.query;
  }
}

TEST(QueryChips, RemovingAPartLeavesOneSpaceAndTheCursorAtTheEndInUtf16) {
  auto edit = remove_typed_part("µF -kΩ °C", 0);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text, "µF °C");
  EXPECT_EQ(edit->selection_start, 5);
  EXPECT_EQ(edit->selection_end, 5);
  EXPECT_FALSE(remove_typed_part("µF -kΩ", 3));
  EXPECT_FALSE(remove_typed_part("µF -kΩ", -1));
  edit = remove_typed_part("-a 😀", 0);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text, "😀");
  EXPECT_EQ(edit->selection_end, 2);
}

TEST(QueryChips, ExamplesAndClausesPlaceTheSelectionInUtf16Units) {
  auto range = to_field_edit(query::add_query_example("µF", "range"));
  EXPECT_EQ(range.text, "µF 3.3..5V");
  EXPECT_EQ(range.selection_start, 3);
  EXPECT_EQ(range.selection_end, 10);
  auto phrase = to_field_edit(query::add_query_example("😀", "phrase"));
  EXPECT_EQ(phrase.text, "😀 \"\"");
  EXPECT_EQ(phrase.selection_start, 4);
  const auto clause = append_query_clause("opamp   ", "3.3..5V");
  EXPECT_EQ(clause.text, "opamp 3.3..5V");
  EXPECT_EQ(clause.selection_start, 13);
  EXPECT_EQ(append_query_clause("", "<=50mA").text, "<=50mA");
}

TEST(QueryChips, QueryWithoutTerms) {
  EXPECT_TRUE(query_has_no_terms(query::parse_query("")));
  EXPECT_TRUE(query_has_no_terms(query::parse_query("   ")));
  EXPECT_FALSE(query_has_no_terms(query::parse_query("valve")));
  EXPECT_FALSE(query_has_no_terms(query::parse_query("-valve")));
  EXPECT_FALSE(query_has_no_terms(query::parse_query("file:manual")));
}

TEST(PdfCount, Table) {
  EXPECT_EQ(format_pdf_count(1, 0, 0), "1 PDF indexed");
  EXPECT_EQ(format_pdf_count(0, 0, 0), "0 PDFs indexed");
  EXPECT_EQ(format_pdf_count(240, 2, 1),
            "240 PDFs indexed \u00B7 3 skipped (1 encrypted, 2 unreadable)");
  EXPECT_EQ(format_pdf_count(5, 0, 2), "5 PDFs indexed \u00B7 2 skipped (2 encrypted)");
  EXPECT_EQ(format_pdf_count(5, 4, 0), "5 PDFs indexed \u00B7 4 skipped (4 unreadable)");
}

}  // namespace
}  // namespace vorn::app
