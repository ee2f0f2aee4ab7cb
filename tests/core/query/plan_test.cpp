#include "core/query/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode/cjk.h"
#include "tests/core/query/fts_table.h"

namespace vorn::query {
namespace {

using Strings = std::vector<std::string>;

std::vector<PlannedTerm> plan_of(const std::string& query, std::vector<TermGroup> groups = {},
                                 Strings hints = {}) {
  return plan_query_terms(parse_query(query), groups, hints);
}

std::string clause_of(const std::string& query, std::uint8_t rule,
                      std::vector<TermGroup> groups = {}) {
  const auto plan = plan_of(query, std::move(groups));
  return plan.size() == 1 ? build_fts_term_clause(plan.front(), rule) : "<" + query + ">";
}

TermGroup group(std::size_t first, std::size_t count, Strings forms) {
  TermGroup g;
  g.first_term = first;
  g.term_count = count;
  for (auto& f : forms) g.forms.push_back({std::move(f)});
  return g;
}

TEST(BuildFtsTermClause, WorkedExamples) {
  struct Case {
    std::string query;
    std::uint8_t rule;
    std::vector<TermGroup> groups;
    std::string clause;
  };
  const Case cases[] = {
      {"panel", 0, {}, "\"panel\"*"},
      {"panel", 1, {}, "\"panel\""},
      {"panel", 3, {}, "\"panel\""},
      {"pa", 2, {}, "\"pa\""},
      {"pan", 2, {}, "\"pan\"*"},
      // Also joined, as a line break may join it: the whole word, never a prefix.
      {"wi-fi", 0, {}, "(\"wi fi\"* OR \"wifi\")"},
      {"\"self-contained\"", 0, {}, "(\"self contained\" OR \"selfcontained\")"},
      {"\"a self-contained pa", 0, {}, "(\"a self contained pa\"* OR \"a selfcontained pa\")"},
      {"3-1", 0, {}, "\"3 1\""},  // digits are not joined
      {"A-4", 0, {}, "\"A 4\""},
      {"\u65E5\u672C\u8A9E", 0, {}, "\"\u65E5 \u672C \u8A9E\""},
      {"\"solar panel\"", 0, {}, "\"solar panel\""},
      {"\"solar pan", 0, {}, "\"solar pan\"*"},
      {"ml", 0, {group(0, 1, {"machine learning"})}, "(\"ml\"* OR \"machine learning\"*)"},
      {"machine learning", 0, {group(0, 2, {"ML"})}, "(\"machine learning\" OR \"ML\")"},
      {"x", 0, {}, "\"x\""},  // one Latin character is too short for a prefix
      {"ab\u65E5", 0, {}, "\"ab \u65E5\""},
  };
  for (const auto& c : cases) EXPECT_EQ(clause_of(c.query, c.rule, c.groups), c.clause) << c.query;
}

TEST(BuildFtsMatch, RendersExclusions) {
  const ParsedQuery q = parse_query("a -obsolete -\"first version\" -\"open end");
  EXPECT_EQ(build_fts_match(q, 0), "\"obsolete\"* OR \"first version\" OR \"open end\"*");
  EXPECT_EQ(build_fts_match(q, 3), "\"obsolete\" OR \"first version\" OR \"open end\"");
  EXPECT_EQ(build_fts_match(parse_query("a b"), 0), std::nullopt);

  ParsedQuery hand;
  hand.excluded_words.push_back({"--", 0, 3});
  hand.excluded_phrases.push_back({"!!", 4, 8, true});
  EXPECT_EQ(build_fts_match(hand, 0), "\"\"");
}

TEST(PlanQueryTerms, PlainWordsQuantitiesAndPhrasesInTextOrder) {
  const auto plan = plan_of("\"dead band\" supply 5V");
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_TRUE(plan[0].is_phrase);
  EXPECT_TRUE(plan[0].exact_forms);
  EXPECT_EQ(plan[1].texts, Strings{"supply"});
  EXPECT_FALSE(plan[1].exact_forms);
  EXPECT_FALSE(plan[1].is_phrase || plan[1].facet_word || plan[1].or_with_previous);
  EXPECT_TRUE(plan[2].exact_forms);
  EXPECT_GE(plan[2].texts.size(), 2u);
  EXPECT_EQ(plan[2].texts.front(), "5V");
  EXPECT_EQ(plan[2].alternatives.size(), plan[2].texts.size());
  for (const auto& alt : plan[2].alternatives) EXPECT_FALSE(alt.empty());
}

TEST(PlanQueryTerms, TermGroupsThatCannotApplyAreIgnored) {
  struct Case {
    std::string query;
    std::vector<TermGroup> groups;
    std::size_t expected_terms;
  };
  const Case cases[] = {
      {"low \"x\" noise", {group(0, 2, {"lna"})}, 3},            // a phrase inside its span
      {"buck OR boost", {group(0, 2, {"converter"})}, 2},        // an OR inside its span
      {"supply 5V", {group(0, 2, {"power"})}, 2},                // a quantity among its words
      {"a b c", {group(0, 2, {"ab"}), group(1, 2, {"bc"})}, 2},  // shares a word
      {"a b", {group(1, 5, {"x"})}, 2},                          // runs past the end
      {"a b", {group(0, 2, {})}, 2},                             // no forms
      {"a b", {group(0, 2, {"x"})}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plan_of(c.query, c.groups).size(), c.expected_terms) << c.query;

  const auto plan = plan_of("ml", {group(0, 1, {"machine learning", "ML", "ml"})});
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_FALSE(plan[0].is_phrase);
  EXPECT_EQ(plan[0].texts, (Strings{"ml", "machine learning", "ML"}));
  EXPECT_EQ(plan[0].alternatives.size(), 3u);  // "ML" tokens differ from "ml": case is kept
}

TEST(PlanQueryTerms, VersusWordsLeaveLongQueries) {
  auto texts = [](const std::vector<PlannedTerm>& plan) {
    Strings out;
    for (const auto& t : plan) out.push_back(t.texts.front());
    return out;
  };
  EXPECT_EQ(texts(plan_of("a vs b")), (Strings{"a", "b"}));
  EXPECT_EQ(texts(plan_of("a vs b", {}, {"near"})), (Strings{"a", "vs", "b"}));
  EXPECT_EQ(texts(plan_of("a vs")), (Strings{"a", "vs"}));
  EXPECT_EQ(texts(plan_of("a V v V. vs. Versus b")), (Strings{"a", "V", "b"}));
}

TEST(PlanQueryTerms, OrJoinsAndRuns) {
  const auto plan = plan_of("\"solar cell\" OR panel efficiency");
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_FALSE(plan[0].or_with_previous);
  EXPECT_TRUE(plan[1].or_with_previous);
  EXPECT_FALSE(plan[2].or_with_previous);
  const auto runs = group_term_runs(plan);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), 2u);
  EXPECT_EQ(runs[1].size(), 1u);
  EXPECT_TRUE(group_term_runs({}).empty());
}

Strings first_texts(const std::vector<PlannedTerm>& plan) {
  Strings out;
  for (const auto& t : plan) out.push_back(t.texts.front());
  return out;
}

std::string numbered_words(std::size_t from, std::size_t count, std::string_view join = " ") {
  std::string q;
  for (std::size_t k = from; k < from + count; ++k) {
    if (!q.empty()) q += join;
    q += "w" + std::to_string(k);
  }
  return q;
}

TEST(PlanQueryTerms, RepeatsCollapseAndLongQueriesKeepTheirFirstTerms) {
  std::string repeated;
  for (int k = 0; k < 200; ++k) repeated += " w1 w2 \"w3 w4\" w5";
  const struct {
    std::string query;
    Strings expected;
  } cases[] = {
      {"voltage voltage voltage", {"voltage"}},
      {"\"solar cell\" panel \"solar cell\"", {"solar cell", "panel"}},
      {repeated, {"w1", "w2", "w3 w4", "w5"}},
      // A repeat inside an OR run changes what the run matches, so it stays.
      {"a OR b a", {"a", "b", "a"}},
      {"a b a OR c", {"a", "b", "a", "c"}},
      {numbered_words(0, kMaxPlannedTerms), Strings{}},
      {numbered_words(0, kMaxPlannedTerms + 100), Strings{}},
      // Whole OR runs or none, unless the first run alone is too long.
      {numbered_words(0, kMaxPlannedTerms - 2) + " x OR y OR z", Strings{}},
      {numbered_words(0, kMaxPlannedTerms + 10, " OR "), Strings{}},
  };
  for (const auto& c : cases) {
    Strings expected = c.expected;
    if (expected.empty()) {
      const bool or_run_cut = c.query.ends_with("x OR y OR z");
      for (std::size_t k = 0; k < (or_run_cut ? kMaxPlannedTerms - 2 : kMaxPlannedTerms); ++k) {
        expected.push_back("w" + std::to_string(k));
      }
    }
    const auto plan = plan_of(c.query);
    EXPECT_EQ(first_texts(plan), expected) << c.query.substr(0, 60);
    if (!plan.empty()) EXPECT_FALSE(plan.front().or_with_previous);
  }
  // A repeated phrase is one term; the same words unquoted are other terms.
  EXPECT_EQ(first_texts(plan_of("\"a b\" a b \"a b\"")), (Strings{"a b", "a", "b"}));
}

// A word or phrase of many tokens (a pasted chain "a-a-a-…", a quoted page) is looked for by its
// first tokens only: every page that holds it holds them, and the search stays quick.
TEST(PlanQueryTerms, LongWordsAndPhrasesKeepTheirFirstTokens) {
  std::string chain, phrase = "\"", first_words;
  for (int k = 0; k < 50'000; ++k) chain += "a-";
  for (std::size_t k = 0; k < 3 * kMaxFormTokens; ++k) {
    phrase += "w" + std::to_string(k) + " ";
    if (k < kMaxFormTokens) first_words += (k ? " w" : "w") + std::to_string(k);
  }
  const auto words = plan_of(chain);
  ASSERT_EQ(words.size(), 1u);
  ASSERT_EQ(words[0].alternatives.size(), 2u);
  EXPECT_EQ(words[0].alternatives[0], Strings(kMaxFormTokens, "a"));
  EXPECT_EQ(words[0].alternatives[1], Strings{std::string(50'000, 'a')});  // the joined form
  const auto quoted = plan_of(phrase + "\"");
  ASSERT_EQ(quoted.size(), 1u);
  EXPECT_EQ(build_fts_term_clause(quoted[0], 0), "\"" + first_words + "\"");
}

TEST(PlanQueryTerms, FacetWordNeedsTheExactHint) {
  EXPECT_TRUE(plan_of("tables", {}, {"facet:table"})[0].facet_word);
  EXPECT_FALSE(plan_of("tables", {}, {"facet:tables"})[0].facet_word);
  EXPECT_FALSE(plan_of("tables")[0].facet_word);
}

TEST(ClassifyIntentWord, PrefixesWholeWordsAndTableWords) {
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"dimension", "drawing"},      {"dimensions", "drawing"},
      {"dimensio", std::nullopt},    {"packaged", "drawing"},
      {"Outlines", "drawing"},       {"mechanically", "drawing"},
      {"Tables", "table"},           {"references", "references"},
      {"reference", std::nullopt},   {"Statistics", "correlation"},
      {"statistical", std::nullopt}, {"graphs", "chart"},
      {"methodology", "methods"},    {"", std::nullopt},
      {"tabless", std::nullopt},
  };
  for (const auto& [word, intent] : cases) EXPECT_EQ(classify_intent_word(word), intent) << word;
}

TEST(QuoteFtsPhrase, DoublesInnerQuotes) {
  EXPECT_EQ(quote_fts_phrase("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(quote_fts_phrase(""), "\"\"");
}

// Every expression built from user text must be accepted by FTS5 and must only find what the
// words say: syntax typed by the user stays text.
TEST(FtsExpressions, CompileAndMatchOnARealTable) {
  testing::FtsTable table;
  table.add_page("solar panel efficiency at 5 V supply", "panels.pdf");
  table.add_page("DROP TABLE files; body NEAR x", "sql.pdf");
  table.add_page(unicode::split_cjk_for_fts("\u65E5\u672C\u8A9E text"), "jp.pdf");

  const std::pair<std::string, std::int64_t> cases[] = {
      {"solar panel", 1},
      {"sol pan", 1},
      {"\"solar panel\"", 1},
      {"solar -efficiency", 0},
      {"panel OR drop", 2},
      {"'; DROP TABLE files; --", 1},
      {"body:x NEAR/2 OR AND NOT", 0},
      {"{body} : solar", 0},
      {"\u65E5\u672C", 1},
      {"5V", 1},
      {"x* ^y \"", 0},
      {"-\"\" -( )", 0},
      // OR binds its run before AND joins the runs.
      {"efficiency panel OR drop", 1},
      {"panel OR drop efficiency", 1},
      {"tables drop", 0},
  };
  const std::vector<std::string> no_hints;
  const std::vector<std::string> facet_hints = {"facet:table"};
  for (const auto& [query, rows] : cases) {
    const ParsedQuery parsed = parse_query(query);
    for (const auto* hints : {&no_hints, &facet_hints}) {
      const auto plan = plan_query_terms(parsed, {}, *hints);
      for (const auto& built : testing::keyword_match_expressions(parsed, plan)) {
        const auto result = table.count(built.expression);
        EXPECT_FALSE(result.error)
            << query << " -> " << built.expression << ": " << result.error.value_or("");
        if (built.mode == 0 && built.column_scope == 0 && !built.file_names && hints == &no_hints) {
          EXPECT_EQ(result.rows, rows) << query << " -> " << built.expression;
        }
      }
    }
  }
}

// The rows each expression finds, for every column scope with and without file names: a
// facet word ("tables" with its facet hint) is looked for in the page's text (and file name)
// only, never in a figure's text, while the other words are looked for in every column of the
// scope.
TEST(FtsExpressions, RowsPerColumnScopeFileNamesAndFacetWords) {
  testing::FtsTable table;
  table.add_page("solar panel efficiency", "panels.pdf");
  table.add_page("wind turbine", "wind.pdf", "solar tables");
  table.add_page("tables of voltage", "solar.pdf");

  enum class Modes { Every, AllWords, AnyWord, AnyWordFirstLeftOut };
  struct Case {
    std::string query;
    bool facet_hint;
    Modes modes;
    std::int64_t rows[3][2];  // [column scope][with file names]
  };
  const Case cases[] = {
      {"solar", false, Modes::Every, {{1, 2}, {1, 2}, {2, 3}}},
      {"tables", false, Modes::Every, {{1, 1}, {1, 1}, {2, 2}}},
      {"tables", true, Modes::Every, {{1, 1}, {1, 1}, {1, 1}}},
      {"solar tables", true, Modes::AllWords, {{0, 1}, {0, 1}, {0, 1}}},
      {"solar tables", true, Modes::AnyWord, {{2, 2}, {2, 2}, {3, 3}}},
      {"solar tables", true, Modes::AnyWordFirstLeftOut, {{1, 1}, {1, 1}, {1, 1}}},
      {"solar wind", false, Modes::AnyWord, {{2, 3}, {2, 3}, {2, 3}}},
  };
  const std::vector<std::string> no_hints;
  const std::vector<std::string> facet_hints = {"facet:table"};
  for (const auto& c : cases) {
    const ParsedQuery parsed = parse_query(c.query);
    const auto plan = plan_query_terms(parsed, {}, c.facet_hint ? facet_hints : no_hints);
    int checked = 0;
    for (const auto& built : testing::keyword_match_expressions(parsed, plan)) {
      const bool any_word = built.mode == 2;
      switch (c.modes) {
        case Modes::Every:
          break;
        case Modes::AllWords:
          if (any_word) continue;
          break;
        case Modes::AnyWord:
          if (!any_word || built.first_left_out) continue;
          break;
        case Modes::AnyWordFirstLeftOut:
          if (!any_word || !built.first_left_out) continue;
          break;
      }
      const auto result = table.count(built.expression);
      ASSERT_FALSE(result.error) << c.query << " -> " << built.expression << ": "
                                 << result.error.value_or("");
      EXPECT_EQ(result.rows, c.rows[built.column_scope][built.file_names ? 1 : 0])
          << c.query << (c.facet_hint ? " (facet)" : "") << " mode " << int(built.mode) << " -> "
          << built.expression;
      ++checked;
    }
    EXPECT_GT(checked, 0) << c.query;
  }
}

}  // namespace
}  // namespace vorn::query
