#include "core/query/word_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/query/plan.h"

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

// What the searches read from a parsed query, positions left out: quoting moves every offset.
std::string dump_reading(const ParsedQuery& q) {
  std::string out;
  for (const auto& t : q.terms) out += "term[" + t.text + "] ";
  for (const auto& p : q.phrases) out += "phrase[" + p.text + (p.closed ? "] " : "> ");
  for (const auto& w : q.excluded_words) out += "not[" + w.text + "] ";
  for (const auto& p : q.excluded_phrases) out += "not-phrase[" + p.text + "] ";
  for (const auto& r : q.ranges) out += "range[" + r.display + "] ";
  for (const auto& n : q.notices) out += "notice[" + n.text + "] ";
  for (const auto& f : q.file_filters) out += "file[" + f.text + "] ";
  for (const auto& a : q.author_filters) out += "author[" + a.text + "] ";
  out += "or:" + std::to_string(q.or_spans.size()) + " plan:";
  for (const auto& t : plan_query_terms(q, {}, {})) {
    out += " (";
    for (const auto& text : t.texts) out += text + "|";
    out += t.is_phrase ? "P" : "";
    out += t.open_phrase ? "O" : "";
    out += t.exact_forms ? "X" : "";
    out += t.or_with_previous ? "R" : "";
    out += ")";
  }
  return out;
}

TEST(QuoteWordRuns, ParsedReadingMatchesTheQuotedText) {
  const std::string cases[] = {
      "buck converter",
      "buck converter 5V",
      "3.3V buck converter",
      "buck OR boost converter",
      "low noise OR buck converter",
      "OR gate logic",
      "buck converter OR",
      "a OR OR b c",
      "buck -noise converter output",
      "buck \"x y\" converter stage",
      "low  noise\tamp , gain",
      "a b -c d e -\"f g\" h i",
      "Table 3 A current",
      "x table 5 V y",
      "supply 3 to 5 V rail",
      "voltage < 50 mA range",
      "< a b",
      "tables of results",
      "file:spec low noise author:jane high gain",
      "\u00FC\u0308ber m\u00E4\u00DFig",
      "\uFF21\uFF22\uFF23 def ghi",
      "a\u00A0b c\u3000d",
      "\u4E2D\u6587 \u68C0\u7D22 test",
      "\u201Cquoted\u201D words after",
      "-40\u00B0C low temperature drift",
      "effect of heat on drift",
  };
  for (const auto& q : cases) {
    EXPECT_EQ(dump_reading(quote_word_runs(parse_query(q), q)),
              dump_reading(parse_query(quote_word_runs(q))))
        << q;
  }
  // Without runs the reading is the query's own.
  EXPECT_EQ(dump_reading(quote_word_runs(parse_query("buck -x 5V"), "buck -x 5V")),
            dump_reading(parse_query("buck -x 5V")));
}

// A quote written into the text where no word starts was not read as one: words glued to a
// closing quote came out as words holding a quote mark. The parsed reading makes them a phrase.
TEST(QuoteWordRuns, RunRightAfterAPhraseBecomesAPhrase) {
  const std::string q = "\"x\"a b";
  const ParsedQuery read = quote_word_runs(parse_query(q), q);
  EXPECT_TRUE(read.terms.empty());
  ASSERT_EQ(read.phrases.size(), 2u);
  EXPECT_EQ(read.phrases[0].text, "x");
  EXPECT_EQ(read.phrases[1].text, "a b");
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
