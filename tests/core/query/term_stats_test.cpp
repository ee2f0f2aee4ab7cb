#include "core/query/term_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/core/query/fts_table.h"

namespace vorn::query {
namespace {

std::vector<HighlightTerm> highlight(const std::string& query, std::uint8_t policy) {
  const auto plan = plan_query_terms(parse_query(query), {}, {});
  return collect_highlight_terms(plan, policy);
}

TEST(CollectHighlightTerms, PrefixPolicyOnTheLastWord) {
  struct Case {
    std::string word;
    std::uint8_t policy;
    bool prefix;
  };
  const Case cases[] = {
      {"ab", 0, true},   {"a", 0, false},   {"ab", 2, false},           {"abc", 2, true},
      {"abc", 1, false}, {"abc", 3, false}, {"\u65E5\u672C", 0, false},
  };
  for (const auto& c : cases) {
    const auto terms = highlight(c.word, c.policy);
    ASSERT_FALSE(terms.empty()) << c.word;
    EXPECT_EQ(terms.front().words.back().front().prefix, c.prefix) << c.word << " " << +c.policy;
  }
}

TEST(CollectHighlightTerms, GroupsFoldingAndPhrases) {
  const auto terms = highlight("\u00C9cole OR Lyc\u00E9e \"Solar Panel\" x", 0);
  ASSERT_EQ(terms.size(), 4u);
  EXPECT_EQ(terms[0].group, 0u);
  EXPECT_EQ(terms[1].group, 0u);
  EXPECT_EQ(terms[2].group, 1u);
  EXPECT_EQ(terms[3].group, 2u);
  EXPECT_EQ(terms[0].label, "\u00C9cole");
  EXPECT_EQ(terms[0].words[0][0].text, "ecole");
  EXPECT_FALSE(terms[0].join_span);
  ASSERT_EQ(terms[2].words.size(), 2u);
  EXPECT_EQ(terms[2].words[1][0].text, "panel");
  EXPECT_FALSE(terms[2].words[1][0].prefix);  // a closed phrase has no prefix
  EXPECT_TRUE(terms[2].join_span);
  EXPECT_TRUE(terms[2].in_sequence);
}

TEST(LoadTermDocFrequencies, RarerTermsWeighMore) {
  testing::FtsTable table;
  table.exec("BEGIN");
  for (int i = 0; i < 20; ++i) table.add_page(i < 2 ? "zener diode" : "diode");
  table.exec("COMMIT");
  auto terms = highlight("diode zener zen", 1);
  TermFrequencyCache cache;
  ASSERT_TRUE(load_term_doc_frequencies(table.db(), terms, cache));
  EXPECT_EQ(cache.page_count, 20);
  EXPECT_FLOAT_EQ(terms[0].weight, std::max(std::log(21.0f / 20.5f), 0.1f));
  EXPECT_FLOAT_EQ(terms[1].weight, std::log(21.0f / 2.5f));
  EXPECT_FLOAT_EQ(terms[2].weight, std::log(21.0f / 0.5f));  // no whole word "zen"

  auto prefixed = highlight("zen", 0);
  ASSERT_TRUE(load_term_doc_frequencies(table.db(), prefixed, cache));
  EXPECT_FLOAT_EQ(prefixed[0].weight, std::log(21.0f / 2.5f));

  std::vector<HighlightTerm> none;
  testing::FtsTable empty;
  empty.exec("DROP TABLE pages_meta");
  TermFrequencyCache fresh;
  EXPECT_TRUE(load_term_doc_frequencies(empty.db(), none, fresh));  // no database access
  auto one = highlight("x", 0);
  EXPECT_FALSE(load_term_doc_frequencies(empty.db(), one, fresh));
}

TEST(CollectTermStats, LabelOfTheRarestTerm) {
  testing::FtsTable table;
  table.exec("BEGIN");
  for (int i = 0; i < 10; ++i) table.add_page(i == 0 ? "zener diode voltage" : "diode voltage");
  table.exec("COMMIT");
  TermFrequencyCache cache;
  auto stats = [&](const std::string& q) {
    auto r = collect_term_stats(table.db(), plan_query_terms(parse_query(q), {}, {}), cache);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  };
  EXPECT_EQ(stats("Diode Zener voltage"), "Zener");
  EXPECT_EQ(stats("diode"), "diode");
  EXPECT_EQ(stats("diode voltage"), "voltage");  // equal weights: the later term
  EXPECT_EQ(stats(""), std::nullopt);
}

}  // namespace
}  // namespace vorn::query
