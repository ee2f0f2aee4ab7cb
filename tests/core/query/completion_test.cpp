#include "core/query/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/query/fts_table.h"

namespace vorn::query {
namespace {

std::optional<std::string> suggest(const testing::FtsTable& table, std::string_view text) {
  auto r = suggest_vocab_terms(table.db(), text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
  return r ? *r : std::nullopt;
}

// 'resistor' on 50 pages 4 times each, 'resistance' on 80 pages, 90 times in all.
void fill_resist_pages(testing::FtsTable& table) {
  table.exec("BEGIN");
  for (int i = 0; i < 80; ++i) {
    std::string body = i < 10 ? "resistance resistance" : "resistance";
    if (i < 50) body += " resistor resistor resistor resistor";
    table.add_page(body);
  }
  table.exec("COMMIT");
}

TEST(SuggestVocabTerms, PrefersTheTermUsedMostPerPage) {
  testing::FtsTable table;
  fill_resist_pages(table);
  EXPECT_EQ(suggest(table, "resist"), "or");
  EXPECT_EQ(suggest(table, "RESIST"), "OR");
  EXPECT_EQ(suggest(table, "Resist"), "or");
  EXPECT_EQ(suggest(table, "circuit resist"), std::nullopt);  // never on a page with 'circuit'
}

TEST(SuggestVocabTerms, CasesThatOfferNothing) {
  testing::FtsTable table;
  table.add_page("res res res resolution electron the there a ab abc e-mail 3.3 \u65E5\u672C");
  for (const char* text : {"", "res", "a", "resolution ", "e-", "3.3", "\u65E5", "x\u65E5", "th",
                           "the", "zzz", "\xFF", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_EQ(suggest(table, text), std::nullopt) << text;
  }
}

TEST(SuggestVocabTerms, FoldedPrefixCompletesAccentedTyping) {
  testing::FtsTable table;
  table.add_page("\u00C9lectron electron electronics");
  EXPECT_EQ(suggest(table, "\u00C9le"), "ctron");
}

TEST(SuggestVocabTerms, PrecedingWordsPickTheCandidateOnTheirPages) {
  testing::FtsTable table;
  table.exec("BEGIN");
  for (int i = 0; i < 30; ++i) table.add_page("voltmeter voltmeter volts voltages everywhere");
  table.add_page("zener diode voltage rating");
  table.add_page("zener diode and the avalanche voltage");
  table.add_page("diode diodes dio");
  table.exec("COMMIT");
  EXPECT_EQ(suggest(table, "volt"), "meter");
  EXPECT_EQ(suggest(table, "zener diode volt"), "age");
  EXPECT_EQ(suggest(table, "diode dio"), "des");     // 'diode' was typed already
  EXPECT_EQ(suggest(table, "zener a"), "valanche");  // one letter completes after other words
  EXPECT_EQ(suggest(table, "\"zener\" -diode vol"), "tage");
}

// Preceding words go into MATCH expressions; whatever the user typed, FTS5 must accept them.
TEST(SuggestVocabTerms, HostilePrecedingTextNeverBreaksTheQuery) {
  testing::FtsTable table;
  table.add_page("near and or not body voltage volts \"quoted\" x");
  const std::string inputs[] = {
      "NEAR(a b) vol", "\" vol",       "a\"b\" c\"\" vol", "{body} : vol",
      "body:x vol",    "^x* vol",      "OR AND NOT vol",   "'; DROP TABLE x; -- vol",
      "\xFF\xFE vol",  "\x01\x02 vol", "( ( ( vol",        std::string(10000, 'a') + " vol",
  };
  for (const auto& in : inputs) {
    const auto r = suggest_vocab_terms(table.db(), in);
    EXPECT_TRUE(r) << in << ": " << (r ? "" : r.error().message);
  }
}

TEST(SuggestVocabTerms, DatabaseErrorsComeBack) {
  testing::FtsTable table;
  table.exec("DROP TABLE pages_vocab");
  const auto r = suggest_vocab_terms(table.db(), "abc");
  EXPECT_FALSE(r);
}

TEST(FilterVocabCandidates, DropsUnhelpfulRows) {
  const std::vector<std::vector<std::string>> groups = {{"diode"}};
  std::vector<VocabCandidate> rows = {
      {"dio", 1, 1},       {"diode", 5, 9},  {"dio-x", 2, 2},  {"there", 4, 4},
      {"dio\u65E5", 2, 2}, {"diodes", 0, 0}, {"diodes", 3, 3},
  };
  const auto kept = filter_vocab_candidates(rows, "dio", groups);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].term, "dio");
  EXPECT_EQ(kept[1].term, "diodes");
}

TEST(PickBestSuggestion, TiesKeepTheEarlierCandidate) {
  const std::vector<VocabCandidate> rows = {{"a", 10, 20}, {"b", 10, 20}, {"c", 1, 1}};
  EXPECT_EQ(pick_best_suggestion(rows), 0u);
  EXPECT_EQ(pick_best_suggestion({}), std::nullopt);
}

}  // namespace
}  // namespace vorn::query
