#include "core/viewer/text_selection.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn::viewer {
namespace {

OcrWordBox word(std::string text, float x0, float y0, float x1, float y1) {
  return OcrWordBox{std::move(text), NormRect{x0, y0, x1, y1}};
}

// Two columns of three lines, two words a line. The gutter (0.25) is wider than three median word
// heights (0.06); the gap inside a column (1/64) is not. Binary fractions keep distances exact.
std::vector<OcrWordBox> two_column_page() {
  std::vector<OcrWordBox> words;
  const float tops[] = {0.10f, 0.15f, 0.20f};
  for (int line = 0; line < 3; ++line) {
    const float y0 = tops[line];
    const float y1 = y0 + 0.02f;
    const std::string n = std::to_string(line + 1);
    // The right column first, so list order differs from reading order.
    words.push_back(word("R" + n + "a", 0.625f, y0, 0.75f, y1));
    words.push_back(word("R" + n + "b", 0.765625f, y0, 0.875f, y1));
    words.push_back(word("L" + n + "a", 0.125f, y0, 0.25f, y1));
    words.push_back(word("L" + n + "b", 0.265625f, y0, 0.375f, y1));
  }
  return words;
}

std::string texts(const std::vector<OcrWordBox>& words, const WordSet& set) {
  std::string out;
  for (std::size_t pos : set) out += (out.empty() ? "" : " ") + words[pos].text;
  return out;
}

// Between the two words of a left-column line.
constexpr float kInWordGap = 0.2578125f;

TEST(TextSelection, DragsOnATwoColumnPage) {
  struct Case {
    const char* name;
    float sx, sy, ex, ey;
    const char* selected;
  };
  const Case cases[] = {
      {"click on a word", 0.1875f, 0.16f, 0.1875f, 0.16f, "L2a"},
      {"click between two words", kInWordGap, 0.16f, kInWordGap, 0.16f, ""},
      {"drag down the left column", kInWordGap, 0.11f, kInWordGap, 0.21f, "L1b L2a L2b L3a"},
      {"the same drag upwards", kInWordGap, 0.21f, kInWordGap, 0.11f, "L1b L2a L2b L3a"},
      {"drag from the left into the right column", kInWordGap, 0.11f, 0.7578125f, 0.21f,
       "L1b R1a R1b L2a L2b R2a R2b L3a L3b R3a"},
      {"the same drag backwards", 0.7578125f, 0.21f, kInWordGap, 0.11f,
       "L1b R1a R1b L2a L2b R2a R2b L3a L3b R3a"},
      {"drag within the gap between two lines", 0.15f, 0.13f, 0.3f, 0.14f, ""},
      {"drag on one line, backwards", 0.35f, 0.11f, 0.15f, 0.11f, "L1a L1b"},
      {"point far left of the text", -5.0f, 0.16f, 0.3f, 0.16f, "L2a L2b"},
      {"point far below the text", 0.65f, 0.11f, 0.65f, 9.0f, "R1a R1b R2a R2b R3a"},
      {"range touching a word's right edge", 0.25f, 0.11f, 0.25f, 0.11f, "L1a"},
      {"range touching a word's left edge", 0.265625f, 0.11f, 0.265625f, 0.11f, "L1b"},
  };
  const auto words = two_column_page();
  for (const Case& c : cases) {
    EXPECT_EQ(texts(words, select_words_between(words, c.sx, c.sy, c.ex, c.ey)), c.selected)
        << c.name;
  }
}

TEST(TextSelection, EmptyPageSelectsNothing) {
  EXPECT_TRUE(select_words_between({}, 0.1f, 0.1f, 0.9f, 0.9f).empty());
}

TEST(TextSelection, NaNEndXUsesTheStartXForBothBounds) {
  const auto words = two_column_page();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(texts(words, select_words_between(words, 0.15f, 0.11f, nan, 0.11f)), "L1a");
}

// The point P = (0.25, 0.5) has run A level with it at horizontal distance 0.25 and run B below
// it. Which of the two is nearer decides whether the span reaches B's column; the end point lies
// on run C, in A's column, further down.
std::vector<OcrWordBox> nearest_run_page(float b_distance_below) {
  const float h = 0.0625f;
  const float b_top = 0.5f + b_distance_below;
  return {word("A", 0.5f, 0.5f - h / 2, 0.75f, 0.5f + h / 2),
          word("B", 0.125f, b_top, 0.375f, b_top + h), word("C", 0.5f, 1.0f, 0.75f, 1.0f + h)};
}

TEST(TextSelection, VerticalDistanceCountsFourTimesAndTiesGoToTheUpperRun) {
  struct Case {
    float b_distance_below;
    const char* selected;
  };
  const Case cases[] = {
      {0.0625f, "A C"},      // 4 × 0.0625 = 0.25 ties with A; the upper run wins
      {0.046875f, "A B C"},  // 0.1875 < 0.25: B is nearer, so the span reaches its column
      {0.125f, "A C"},
  };
  for (const Case& c : cases) {
    const auto words = nearest_run_page(c.b_distance_below);
    EXPECT_EQ(texts(words, select_words_between(words, 0.25f, 0.5f, 0.75f, 1.03125f)), c.selected)
        << c.b_distance_below;
  }
}

TEST(TextSelection, AtEqualHeightsTheStartPointIsTheTopPoint) {
  // Two tall lines overlap vertically, so a point at y = 0.27 lies on both of them.
  const std::vector<OcrWordBox> words = {
      word("a1", 0.0f, 0.1f, 0.2f, 0.3f), word("a2", 0.22f, 0.1f, 0.6f, 0.3f),
      word("b1", 0.0f, 0.25f, 0.2f, 0.45f), word("b2", 0.22f, 0.25f, 0.6f, 0.45f)};
  EXPECT_EQ(texts(words, select_words_between(words, 0.5f, 0.27f, 0.1f, 0.27f)), "a2 b1");
  EXPECT_EQ(texts(words, select_words_between(words, 0.1f, 0.27f, 0.5f, 0.27f)), "a1 a2 b1 b2");
}

TEST(TextSelection, TieOnOneLineGoesToTheLeftRun) {
  // A point in the middle of the gutter is 0.125 from both runs of line 2; the left one wins, so
  // a drag from there down the left column stays in it, and one into the right column spans both.
  const auto words = two_column_page();
  EXPECT_EQ(texts(words, select_words_between(words, 0.5f, 0.16f, 0.1875f, 0.21f)), "L3a");
  EXPECT_EQ(texts(words, select_words_between(words, 0.5f, 0.16f, 0.65f, 0.21f)),
            "R2a R2b L3a L3b R3a");
}

}  // namespace
}  // namespace vorn::viewer
