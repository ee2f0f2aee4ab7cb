#include "core/query/highlight.h"

#include <gtest/gtest.h>

#include "core/query/parse.h"
#include "core/query/plan.h"

namespace vorn::query {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto w : tokenize_snippet_text(text)) out.emplace_back(w);
  return out;
}

TEST(Highlight, WordSpansSplitAtPunctuationAndZeroWidthSpaces) {
  EXPECT_EQ(words_of("Vcc=3.3V (max)"), (std::vector<std::string>{"Vcc", "3", "3V", "max"}));
  EXPECT_EQ(words_of("cafe\u0301 x"), (std::vector<std::string>{"cafe\u0301", "x"}));
  EXPECT_EQ(words_of("ab\u200Bcd"), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_TRUE(snippet_word_spans("").empty());
  EXPECT_TRUE(snippet_word_spans(" ,.; ").empty());
}

TEST(Highlight, CollectedTermsTakePrefixPolicyAndOrGroups) {
  auto plan_of = [](std::string_view q) { return plan_query_terms(parse_query(q), {}, {}); };
  auto last_prefix = [](const std::vector<HighlightTerm>& t, std::size_t i) {
    return t[i].words.back().front().prefix;
  };
  const auto planned = plan_of("ab a abc");
  auto p0 = collect_highlight_terms(planned, 0);
  auto p2 = collect_highlight_terms(planned, 2);
  auto p3 = collect_highlight_terms(planned, 3);
  ASSERT_EQ(p0.size(), 3u);
  EXPECT_TRUE(last_prefix(p0, 0));
  EXPECT_FALSE(last_prefix(p0, 1));
  EXPECT_FALSE(last_prefix(p2, 0));
  EXPECT_TRUE(last_prefix(p2, 2));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(last_prefix(p3, i));

  auto groups = collect_highlight_terms(plan_of("alpha OR beta gamma"), 1);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].group, 0u);
  EXPECT_EQ(groups[1].group, 0u);
  EXPECT_EQ(groups[2].group, 1u);

  auto phrase = collect_highlight_terms(plan_of("\"Forward Voltage\""), 0);
  ASSERT_EQ(phrase.size(), 1u);
  EXPECT_TRUE(phrase[0].join_span);
  EXPECT_FALSE(last_prefix(phrase, 0));
  EXPECT_EQ(phrase[0].words[0][0].text, "forward");
  EXPECT_EQ(phrase[0].label, "Forward Voltage");
}

TEST(Highlight, PreviewTermsDropShortPiecesUnlessTheQueryIsThatWord) {
  EXPECT_EQ(highlight_terms_for_query("a"), std::vector<std::string>{"a"});
  EXPECT_TRUE(highlight_terms_for_query("a b").empty());
  EXPECT_EQ(highlight_terms_for_query("\"forward voltage\""),
            std::vector<std::string>{"forward voltage"});
  // Sara am stays the one letter pages write (NFKC alone would cut it in two).
  EXPECT_EQ(highlight_terms_for_query("ทำงาน"), std::vector<std::string>{"ทำงาน"});
}

// Words split where the index splits them: '_' separates, a combining accent belongs to its word.
TEST(Highlight, RangesUseTheIndexWordCharacters) {
  struct Case {
    std::string_view text, term;
    bool exact, matches;
  };
  const Case cases[] = {
      {"snake_case", "case", false, true},
      {"snake_case", "snake", true, true},
      {"snake_case", "snake_case", true, true},
      {"a_b", "b", false, true},
      {"re\u0301sume\u0301", "r\u00E9sum\u00E9", true, true},
      {"re\u0301sume\u0301", "resume", false, true},
      {"\u0301abc", "abc", true, false},
      {"staircase", "case", false, false},
      // Thai writes no space between words: an exact word is found at the start of its run too.
      {"ภาษาไทย", "ภาษา", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_term_at_word_boundary(c.text, c.term, false, c.exact), c.matches)
        << c.text << " / " << c.term << (c.exact ? " exact" : "");
  }
  const std::vector<protocol::OcrWordBox> boxes{
      {"snake_case", {}}, {"staircase", {}}, {"Case:", {}}, {"cafe\u0301s", {}}};
  std::vector<std::string> marked;
  for (const auto* box : find_highlight_ranges(boxes, {"case", "caf\u00E9"}, false, false)) {
    marked.push_back(box->text);
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"snake_case", "Case:", "cafe\u0301s"}));
}

TEST(Highlight, HitFieldsAreCheckedInOrderAndFileNameOnlyWhenAsked) {
  const std::vector<WordSequence> seqs{{{"power", "sup"}, true}};
  SearchRequest req;
  const std::array<std::string_view, 3> none{"x", "y", "z"};
  const std::array<std::string_view, 3> chrome{"x", "y", "power supply"};
  EXPECT_TRUE(check_hit_fields_for_terms(chrome, req, "", seqs));
  EXPECT_FALSE(check_hit_fields_for_terms(none, req, "power supply", seqs));
  req.match_file_names = true;
  EXPECT_TRUE(check_hit_fields_for_terms(none, req, "power supply", seqs));
  EXPECT_FALSE(check_hit_fields_for_terms(chrome, req, "", {}));
}

}  // namespace
}  // namespace vorn::query
