// Where a key of letters stands among a list of words run together: inside one word, or over
// the starts of several (OCR's "The some thing else" against a layer's "something").
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/unicode/unicode.h"

namespace vorn::unicode {
namespace {

TEST(WordLetters, TellsTheWordsAKeyRunsOver) {
  // A word of marks only ("--", "§") starts nothing: "something" runs over two words, not more.
  const std::vector<std::string_view> words = {"The", "some", "--", "thing", "§", "else,", "X-ray"};
  const WordLetters letters(words);
  struct Case {
    std::string_view key;
    bool contains, inside_one_word;
    std::size_t words_run_over;
  };
  const Case cases[] = {
      {"some", true, true, 1},       {"thin", true, true, 1},
      {"something", true, false, 2}, {"thesomething", true, false, 3},
      {"else", true, true, 1},       {"xray", true, true, 1},
      {"ethin", true, false, 2},     {"gelsexray", true, false, 3},
      {"nothing", false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(letters.contains(c.key), c.contains) << c.key;
    EXPECT_EQ(letters.inside_one_word(c.key), c.inside_one_word) << c.key;
    EXPECT_EQ(letters.words_run_over(c.key), c.words_run_over) << c.key;
  }
  // Where a key stands more than once, the place over the most words counts.
  const std::vector<std::string_view> twice = {"abc", "ab", "c"};
  EXPECT_EQ(WordLetters(twice).words_run_over("abc"), 2u);
  EXPECT_TRUE(WordLetters(twice).inside_one_word("abc"));
}

}  // namespace
}  // namespace vorn::unicode
