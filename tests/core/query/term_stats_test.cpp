#include "core/query/term_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/query/parse.h"
#include "core/query/plan.h"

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

}  // namespace
}  // namespace vorn::query
