#include "core/query/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text/text_functions.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "tests/core/query/fts_table.h"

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
  for (const auto& [in, out] : cases) EXPECT_EQ(text::collapse_whitespace(in), out) << in;
}

TEST(NonNumericChar, OnlyAsciiDigitsAndFullStopsAreNumeric) {
  EXPECT_FALSE(text::has_non_numeric_char("3.14"));
  EXPECT_FALSE(text::has_non_numeric_char("..."));
  EXPECT_FALSE(text::has_non_numeric_char(""));
  EXPECT_TRUE(text::has_non_numeric_char("3,14"));
  EXPECT_TRUE(text::has_non_numeric_char("1e5"));
  EXPECT_TRUE(text::has_non_numeric_char("１"));  // full-width digit
}

using Tokens = std::vector<std::string>;

TEST(TokenizeForFts, CutsAtSeparatorsAndAroundEveryCjkCharacter) {
  const std::pair<std::string, Tokens> cases[] = {
      {"", {}},
      {"---", {}},
      {"\u200B\u200B", {}},
      {"a,b", {"a", "b"}},
      {"e-mail", {"e", "mail"}},
      {"3.5", {"3", "5"}},
      {"don't", {"don", "t"}},
      {"\u00B5m", {"\u00B5m"}},
      {"Na\u0308ive", {"Na\u0308ive"}},  // combining marks stay inside the word
      {"\u0301x", {"x"}},                // ... but one on no letter is left out
      {"x\u20DDy", {"x\u20DDy"}},        // ... and so do the other marks
      // Vowel signs, viramas and tone marks belong to the word they spell.
      {"\u0915\u093E\u092E \u0915\u092E\u0940", {"\u0915\u093E\u092E", "\u0915\u092E\u0940"}},
      {"\u0E23\u0E48\u0E27\u0E21\u200B\u0E01\u0E31\u0E19 \u0E04\u0E23\u0E39",
       {"\u0E23\u0E48\u0E27\u0E21", "\u0E01\u0E31\u0E19", "\u0E04\u0E23\u0E39"}},
      {"\u65E5\u672C\u8A9Eabc", {"\u65E5", "\u672C", "\u8A9E", "abc"}},
      {"abc\u65E5\u672C", {"abc", "\u65E5", "\u672C"}},
      {"x\u00B2 \u2167", {"x\u00B2", "\u2167"}},  // superscript two, Roman numeral eight
      {"Caf\u00E9 ML", {"Caf\u00E9", "ML"}},      // case kept
      {"a\xFF"
       "b",
       {"a", "b"}},  // a malformed byte separates
      // Arabic vowels and tatweel fold away inside the word, as the index stores it.
      {"\u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631\u064F",
       {"\u0627\u0644\u062D\u0645\u0627\u0631"}},
      {"\u0627\u0644\u062D\u0640\u0640\u0645\u0627\u0631",
       {"\u0627\u0644\u062D\u0645\u0627\u0631"}},
      // So do Hebrew points, cantillation and the grapheme joiner between two marks; the maqaf
      // joins two words as a hyphen does.
      {"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u034F\u05E9\u05C1\u05B4\u0596\u05D9\u05EA",
       {"\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA"}},
      {"\u05DB\u05BC\u05B8\u05DC\u05BE\u05D4\u05B8\u05D0\u05B8\u05E8\u05B6\u05E5",
       {"\u05DB\u05DC", "\u05D4\u05D0\u05E8\u05E5"}},
      // A Persian half-space (zero-width non-joiner) stays inside its word.
      {"\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F", {"\u0645\u06CC\u06A9\u0646\u06CC\u062F"}},
      {"\u05B0 \u0640", {}},  // a lone point or tatweel makes no token
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(tokenize_for_fts(in), out) << in;
}

// The search side cuts text into the tokens the index's own tokenizer makes of it, so that a
// query's words are the index's terms: in every script, marks and all.
TEST(TokenizeForFts, TokensAreTheTermsOfTheIndexTokenizer) {
  const std::string texts[] = {
      "\u0915\u093E\u092E \u0915\u092E\u0940 \u0917\u094D\u0930\u093E\u0939\u0915",
      "\u0997\u09CD\u09B0\u09BE\u09B9\u0995 \u09AC\u09BE\u0982\u09B2\u09BE",
      "\u0B85\u0BB2\u0BC1\u0BB5\u0BB2\u0B95\u0BAE\u0BCD",
      "\u0E25\u0E39\u0E01\u0E04\u0E49\u0E32\u0E21\u0E32\u0E2B\u0E32",
      "\u1781\u17D2\u1798\u17C2\u179A \u1019\u103C\u1014\u103A\u1019\u102C",
      "x\u20D7 \u0628\u064E\u0627\u0628 \u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    testing::FtsTable table;
    table.add_page(unicode::split_cjk_for_fts(text));
    std::vector<std::string> terms;
    auto stmt = table.db().prepare("SELECT term FROM pages_vocab ORDER BY term");
    ASSERT_TRUE(stmt);
    while (*stmt->step()) terms.push_back(*stmt->get_text(0));
    std::vector<std::string> tokens = tokenize_for_fts(text);
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    EXPECT_EQ(tokens, terms);
  }
}

// Of the combining accents, the index's tokenizer leaves a few out of their token wherever they
// stand; a word compared without them is compared as the index compares it.
TEST(IndexFoldedMarks, AreTheAccentsTheIndexTokenizerLeavesOut) {
  testing::FtsTable table;
  for (char32_t c = 0x0300; c <= 0x036F; ++c) {
    std::string text = "x";
    unicode::append_utf8(text, c);
    text += "y";
    table.exec("DELETE FROM pages_fts");
    table.add_page(text);
    auto stmt = table.db().prepare("SELECT term FROM pages_vocab");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(*stmt->get_text(0) == "xy", is_index_folded_mark(c))
        << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(without_index_folded_marks("\u03B1\u0301"), "\u03B1");
  EXPECT_EQ(without_index_folded_marks("\u0915\u093E\u092E"), std::nullopt);
}

TEST(TokenizeForFts, TokenizerStateStopsAtTheEnd) {
  IndexTokenizer state{" ab  c "};
  EXPECT_EQ(next_index_token(state), "ab");
  EXPECT_EQ(next_index_token(state), "c");
  EXPECT_EQ(next_index_token(state), std::nullopt);
  EXPECT_TRUE(state.finished);
  EXPECT_EQ(next_index_token(state), std::nullopt);
}

TEST(SplitOnWhitespace, OneGroupPerPieceWithTokens) {
  using Groups = std::vector<Tokens>;
  EXPECT_EQ(split_on_whitespace("\uFB01le  data"), (Groups{{"file"}, {"data"}}));
  EXPECT_EQ(split_on_whitespace("3.5 V"), (Groups{{"3", "5"}, {"V"}}));
  EXPECT_EQ(split_on_whitespace("-- x"), (Groups{{"x"}}));
  EXPECT_EQ(split_on_whitespace("\uFF21\uFF22\u3000c"), (Groups{{"AB"}, {"c"}}));
  EXPECT_TRUE(split_on_whitespace("").empty());
}

TEST(FoldCaseAndDiacritics, FoldsLatinAccentsAndKeepsOtherScripts) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"ABC-def 12!", "abc-def 12!"},
      {"\u00C9COLE", "ecole"},
      {"\u00C9clair", "eclair"},
      {"na\u00EFve", "naive"},
      {"Stra\u00DFe", "stra\u00DFe"},
      {"\u017F", "s"},
      {"\u00B5m", "\u03BCm"},
      {"\u03A3\u039F\u03A6\u039F\u03A3", "\u03C3\u03BF\u03C6\u03BF\u03C3"},
      {"\u03C3\u03BF\u03C6\u03BF\u03C2", "\u03C3\u03BF\u03C6\u03BF\u03C3"},
      {"\u03AC", "\u03AC"},  // Greek accent survives, recomposed
      {"\u0419", "\u0439"},  // Cyrillic short i keeps its breve
      {"\u00C6\u00D8\u0141", "\u00E6\u00F8\u0142"},
      {"\u0130", "i"},                   // dotted capital I: the dot is an accent on a Latin letter
      {"\uD55C", "\u1112\u1161\u11AB"},  // Hangul leaves decomposed
      {"\uD55C\u03AC", "\uD55C\u03AC"},  // ... unless a kept accent recomposes
      {std::string(70, 'A') + "\u00C9", std::string(70, 'a') + "e"},
      // Arabic short vowels, shadda and tatweel fold away.
      {"\u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631\u064F",
       "\u0627\u0644\u062D\u0645\u0627\u0631"},
      {"\u0634\u064E\u0651\u0640\u0645\u0652\u0633", "\u0634\u0645\u0633"},
      // Hebrew points and cantillation, the grapheme joiner and the half-space as well; a
      // letter with its point written as one presentation form gives its letter.
      {"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u034F\u05E9\u05C1\u05B4\u0596\u05D9\u05EA",
       "\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA"},
      {"\uFB2A\u05DC\u05D5\u05B9\u05DD", "\u05E9\u05DC\u05D5\u05DD"},
      {"\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F", "\u0645\u06CC\u06A9\u0646\u06CC\u062F"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fold_case_and_diacritics(in), out) << in;
}

TEST(MakeTermVariants, SuffixRulesInOrder) {
  const std::pair<std::string, Tokens> cases[] = {
      {"cats", {"cat"}},
      {"bus", {}},
      {"glass", {}},
      {"virus", {}},
      {"analysis", {}},
      {"studies", {"study", "studie"}},
      {"studied", {"study", "studi", "studie"}},
      {"boxes", {"box", "boxe"}},
      {"knives", {"knife", "knif", "knive"}},
      {"matrices", {"matrix", "matrex", "matrice"}},
      {"running", {"runn", "runne", "run"}},
      {"falling", {"fall", "falle"}},
      {"stopped", {"stopp", "stoppe", "stop"}},
      {"creation", {"creae", "crea"}},
      {"golden", {"gold", "golde"}},
      {"animais", {"animal"}},
      {"chevaux", {"cheval", "chevau"}},
      {"informa\u00E7\u00F5es", {"informacao", "informacoe"}},
      {"uses", {"use"}},
      {"used", {}},
      {"x-ray", {}},
      {"\u0141\u00F3d\u017A", {}},
      {"2024s", {}},
      {"\u65E5\u672C\u8A9E\u8A9E", {}},
      {"", {}},
      {"CATS", {"cat"}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(make_term_variants(in), out) << in;
}

TEST(PushTermVariant, DropsShortRepeatedAndSelf) {
  Tokens list;
  push_term_variant("cats", list, "ca");
  push_term_variant("cats", list, "cats");
  push_term_variant("cats", list, "cat");
  push_term_variant("cats", list, "cat");
  EXPECT_EQ(list, Tokens{"cat"});
}

TEST(CjkTests, AllAndAnyCjk) {
  EXPECT_TRUE(is_all_cjk("\u65E5\u672C"));
  EXPECT_FALSE(is_all_cjk("\u65E5\u672C2"));
  EXPECT_FALSE(is_all_cjk(""));
  EXPECT_FALSE(is_all_cjk("\xE6\x97"));  // a truncated CJK sequence is no character
  EXPECT_TRUE(unicode::has_cjk_char("a\u3007"));
  EXPECT_FALSE(unicode::has_cjk_char("a\u3001"));
}

}  // namespace
}  // namespace vorn::query
