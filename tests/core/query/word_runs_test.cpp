#include "core/query/word_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::query {
namespace {

TEST(QuoteWordRuns, QuotesOnlyRunsOfPlainWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"buck converter", "\"buck converter\""},
      {"buck", "buck"},
      {"", ""},
      {"buck converter 5V", "\"buck converter\" 5V"},
      {"3.3V buck converter", "3.3V \"buck converter\""},
      {"buck OR boost", "buck OR boost"},
      {"buck -noise converter", "buck -noise converter"},
      {"buck \"x y\" converter", "buck \"x y\" converter"},
      {"a\"b c", "a\"b c"},
      {"low  noise\tamp , gain", "\"low  noise\tamp\" , gain"},
      {"a b -c d e", "\"a b\" -c \"d e\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote_word_runs(in), out) << in;
}

TEST(CollectNegativeQuantities, NegativeValuesWithUnitsOnly) {
  const ParsedQuery q = parse_query("-40\u00B0C noise -5 \u22123.3V +5V -0V");
  const auto found = collect_negative_quantities(q.terms);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].unit, units::UnitKind::Celsius);
  EXPECT_DOUBLE_EQ(found[0].bound.min, -40.0);
  EXPECT_DOUBLE_EQ(found[0].bound.max, -40.0);
  for (const auto& t : found[0].texts) EXPECT_TRUE(t.starts_with("40")) << t;
  EXPECT_EQ(found[1].unit, units::UnitKind::Volt);
  EXPECT_DOUBLE_EQ(found[1].bound.min, -3.3);
  for (const auto& t : found[1].texts) EXPECT_TRUE(t.starts_with("3.3")) << t;
}

TEST(CollectNegativeQuantities, SpellingVariantsOfMicroAndOhm) {
  const std::vector<SpannedText> terms = {{"-10\u03BCA", 0, 6}, {"-2k\u03A9", 7, 12}};
  const auto found = collect_negative_quantities(terms);
  ASSERT_EQ(found.size(), 2u);
  auto has = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  EXPECT_TRUE(has(found[0].texts, "10\u00B5A"));
  EXPECT_TRUE(has(found[0].texts, "10\u03BCA"));
  EXPECT_TRUE(has(found[1].texts, "2k\u2126"));
  EXPECT_TRUE(has(found[1].texts, "2k\u03A9"));
  EXPECT_NEAR(found[1].bound.min, -2000.0, 1e-9);
}

}  // namespace
}  // namespace vorn::query
