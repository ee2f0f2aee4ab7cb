#include "core/viewer/find_in_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::viewer {
namespace {

std::vector<OcrWordBox> row_of_words(const std::vector<std::string>& texts, float y = 0.1f) {
  std::vector<OcrWordBox> words;
  float x = 0.05f;
  for (const std::string& text : texts) {
    words.push_back({text, {x, y, x + 0.08f, y + 0.02f}});
    x += 0.1f;
  }
  return words;
}

TEST(FindInPage, WordRunsIgnoreCaseAndPunctuation) {
  const auto words = row_of_words({"The", "output", "voltage,", "is"});
  const auto box = find_text_in_page_words(words, "Output Voltage");
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->x0, words[1].rect.x0);
  EXPECT_FLOAT_EQ(box->x1, words[2].rect.x1);
  EXPECT_FALSE(find_text_in_page_words({}, "Output Voltage"));
  EXPECT_FALSE(find_text_in_page_words(words, "a b"));      // no token of two characters
  EXPECT_FALSE(find_text_in_page_words(words, "voltage"));  // one Latin token never matches
}

TEST(FindInPage, WindowAndQualifyingCounts) {
  // Two tokens must fall within min(4, n, 16) words.
  const auto spread = row_of_words({"alpha", "x1", "x2", "x3", "x4", "beta"});
  EXPECT_FALSE(find_text_in_page_words(spread, "alpha beta"));
  const auto three = row_of_words({"alpha", "x1", "beta"});
  EXPECT_TRUE(find_text_in_page_words(three, "alpha beta"));
  // Four tokens need three matches; three tokens need two.
  const auto page = row_of_words({"one", "two", "zz", "yy", "ww", "vv", "uu", "tt"});
  EXPECT_FALSE(find_text_in_page_words(page, "one two five six"));
  EXPECT_TRUE(find_text_in_page_words(page, "one two five"));
  // Equal counts: the earlier window wins.
  const auto twice = row_of_words({"red", "car", "q1", "q2", "q3", "q4", "red", "car"});
  const auto box = find_text_in_page_words(twice, "red car");
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->x0, twice[0].rect.x0);
}

TEST(FindInPage, CharacterPairsForCjk) {
  std::vector<OcrWordBox> words{{"\u8A2D", {0.1f, 0.1f, 0.12f, 0.12f}},
                                {"\u8A08", {0.12f, 0.1f, 0.14f, 0.12f}},
                                {"ABC", {0.14f, 0.1f, 0.2f, 0.12f}},
                                {"\u4ED5", {0.2f, 0.1f, 0.22f, 0.12f}},
                                {"\u69D8", {0.22f, 0.1f, 0.24f, 0.12f}}};
  const auto box = find_text_in_page_words(words, "\u8A2D\u8A08\u4ED5\u69D8");
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->x0, 0.1f);   // first ideograph
  EXPECT_FLOAT_EQ(box->x1, 0.24f);  // last ideograph; the Latin word between is covered
  EXPECT_FALSE(find_text_in_page_words(words, "\u8A2D\u8A08\u4ED5"));  // fewer than 4 chars
}

TEST(FindInPage, CoveringBoxStaysOnThePageButASingleWordIsKept) {
  std::vector<OcrWordBox> words{{"wide", {-0.2f, 0.1f, 0.3f, 0.12f}},
                                {"words", {0.3f, 0.1f, 1.3f, 0.12f}}};
  auto box = find_text_in_page_words(words, "wide words");
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->x0, 0.0f);
  EXPECT_FLOAT_EQ(box->x1, 1.0f);
  std::vector<OcrWordBox> one{{"\u8A2D\u8A08\u4ED5\u69D8", {-0.1f, 0.1f, 1.2f, 0.12f}}};
  box = find_text_in_page_words(one, "\u8A2D\u8A08\u4ED5\u69D8");
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->x0, -0.1f);
}

}  // namespace
}  // namespace vorn::viewer
