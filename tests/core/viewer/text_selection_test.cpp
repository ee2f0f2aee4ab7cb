#include "core/page_layout/reading.h"
#include "core/viewer/text_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vorn::viewer {
namespace {

OcrWordBox word(std::string text, float x0, float y0, float x1, float y1) {
  return OcrWordBox{std::move(text), NormRect{x0, y0, x1, y1}};
}

// Two columns of three lines, two words a line. The gutter (0.25) is empty down the page; the gap
// inside a column (1/64) is narrower than 0.8 median word heights (0.016). Binary fractions keep
// distances exact.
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
      // Reading order: the left column to its end, then the right one from its top.
      {"drag from the left into the right column", kInWordGap, 0.11f, 0.7578125f, 0.21f,
       "L1b L2a L2b L3a L3b R1a R1b R2a R2b R3a"},
      {"the same drag backwards", 0.7578125f, 0.21f, kInWordGap, 0.11f,
       "L1b L2a L2b L3a L3b R1a R1b R2a R2b R3a"},
      {"drag up from the left into the right column", kInWordGap, 0.21f, 0.7578125f, 0.11f,
       "L3b R1a"},
      {"drag along one line across the gutter", kInWordGap, 0.16f, 0.7578125f, 0.16f,
       "L2b L3a L3b R1a R1b R2a"},
      {"drag within the gap between two lines", 0.15f, 0.13f, 0.3f, 0.14f, ""},
      {"drag on one line, backwards", 0.35f, 0.11f, 0.15f, 0.11f, "L1a L1b"},
      {"point far left of the text", -5.0f, 0.16f, 0.3f, 0.16f, "L2a L2b"},
      // A drag let go below the text takes the text it passed to its end.
      {"point far below the text", 0.65f, 0.11f, 0.65f, 9.0f, "R1a R1b R2a R2b R3a R3b"},
      {"range touching a word's right edge", 0.25f, 0.11f, 0.25f, 0.11f, "L1a"},
      {"range touching a word's left edge", 0.265625f, 0.11f, 0.265625f, 0.11f, "L1b"},
  };
  const auto words = two_column_page();
  for (const Case& c : cases) {
    EXPECT_EQ(texts(words, select_words_between(words, c.sx, c.sy, c.ex, c.ey)), c.selected)
        << c.name;
  }
}

// OCR words of a scan fed in 1.7 degrees askew: four lines of eight words climbing (or falling)
// to the right, the end of each line past the start of its neighbour. A drag from a word to a word
// takes the lines between them, whichever end of its line a point is at.
TEST(TextSelection, ADragOnAScanThatSitsAskewFollowsItsLines) {
  struct Case {
    int from_line, from_word, to_line, to_word;
    const char* selected;
  };
  const Case cases[] = {
      {1, 2, 2, 5, "w12 w13 w14 w15 w16 w17\nw20 w21 w22 w23 w24 w25"},
      {1, 0, 2, 7, "w10 w11 w12 w13 w14 w15 w16 w17\nw20 w21 w22 w23 w24 w25 w26 w27"},
      {2, 7, 1, 0, "w10 w11 w12 w13 w14 w15 w16 w17\nw20 w21 w22 w23 w24 w25 w26 w27"},
      {0, 7, 3, 0, "w07\nw10 w11 w12 w13 w14 w15 w16 w17\nw20 w21 w22 w23 w24 w25 w26 w27\nw30"},
  };
  for (const float slope : {-0.035f, 0.035f}) {
    std::vector<OcrWordBox> words;
    for (int line = 0; line < 4; ++line) {
      for (int k = 0; k < 8; ++k) {
        const float x = 0.1f + 0.1f * k;
        const float y = 0.3f + 0.025f * line + slope * (x - 0.1f);
        words.push_back(
            word("w" + std::to_string(line) + std::to_string(k), x, y, x + 0.092f, y + 0.018f));
      }
    }
    const auto centre = [&](int line, int k) {
      const NormRect& r = words[line * 8 + k].rect;
      return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    };
    for (const Case& c : cases) {
      const auto [sx, sy] = centre(c.from_line, c.from_word);
      const auto [ex, ey] = centre(c.to_line, c.to_word);
      const TextSelection selection = select_text_between(words, sx, sy, ex, ey);
      EXPECT_EQ(selection_text(words, selection.words), c.selected)
          << slope << ": " << c.from_line << "." << c.from_word << " to " << c.to_line << "."
          << c.to_word;
    }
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
      {0.0625f, "A C"},  // 4 × 0.0625 = 0.25 ties with A; the upper run wins
      // 0.1875 < 0.25: B is nearer; it stands in a column of its own left of A and C, which is
      // read first.
      {0.046875f, "B A C"},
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
  // a drag from there down the left column stays in it, and one into the right column reads the
  // rest of the left column first.
  const auto words = two_column_page();
  EXPECT_EQ(texts(words, select_words_between(words, 0.5f, 0.16f, 0.1875f, 0.21f)), "L3a");
  EXPECT_EQ(texts(words, select_words_between(words, 0.5f, 0.16f, 0.65f, 0.21f)),
            "L3a L3b R1a R1b R2a R2b R3a");
}

// Pages set in points on a letter page (612 x 792), 10 pt type: words 11 pt high, lines 12 pt
// apart, five-letter words 25 pt wide.
constexpr float kPageW = 612.0f, kPageH = 792.0f;

// One line of `count` words from `left` to `right` points, justified: the spaces share what the
// words leave.
void set_line(std::vector<OcrWordBox>& words, const std::string& name, float left, float right,
              float top, int count, float height = 11.0f) {
  const float width = 25.0f;
  const float space = count > 1 ? (right - left - count * width) / (count - 1) : 0.0f;
  for (int i = 0; i < count; ++i) {
    const float x = left + i * (width + space);
    words.push_back(word(name + "w" + std::to_string(i + 1), x / kPageW, top / kPageH,
                         (x + width) / kPageW, (top + height) / kPageH));
  }
}

// A journal page: a title across the page, then two columns of twelve lines, 240 pt wide with a
// 15 pt gutter. Words are named after their column and line ("L3w2": left column, line 3, word 2)
// and listed as the text layer gives them: the left column first.
std::vector<OcrWordBox> journal_page() {
  std::vector<OcrWordBox> words;
  set_line(words, "T", 54, 549, 60, 15);
  for (int line = 1; line <= 12; ++line) {
    set_line(words, "L" + std::to_string(line), 54, 294, 90 + 12.0f * line, 8);
  }
  for (int line = 1; line <= 12; ++line) {
    set_line(words, "R" + std::to_string(line), 309, 549, 90 + 12.0f * line, 8);
  }
  return words;
}

// The page point at `x` points across and in the middle of line `line` of the journal page.
struct PagePoint {
  float x, y;
};
PagePoint on_line(float x, int line) { return {x / kPageW, (90 + 12.0f * line + 5.5f) / kPageH}; }

TEST(TextSelection, ColumnsOfAJournalPageWithANarrowGutter) {
  // The gutter is 15 pt, narrower than three median word heights (33 pt), yet a column of its own.
  const auto words = journal_page();
  struct Case {
    const char* name;
    PagePoint from, to;
    const char* text;
  };
  const Case cases[] = {
      {"four lines down the left column", on_line(55, 3), on_line(290, 6),
       "L3w1 L3w2 L3w3 L3w4 L3w5 L3w6 L3w7 L3w8\nL4w1 L4w2 L4w3 L4w4 L4w5 L4w6 L4w7 L4w8\n"
       "L5w1 L5w2 L5w3 L5w4 L5w5 L5w6 L5w7 L5w8\nL6w1 L6w2 L6w3 L6w4 L6w5 L6w6 L6w7 L6w8"},
      {"the same drag upwards", on_line(290, 6), on_line(55, 3),
       "L3w1 L3w2 L3w3 L3w4 L3w5 L3w6 L3w7 L3w8\nL4w1 L4w2 L4w3 L4w4 L4w5 L4w6 L4w7 L4w8\n"
       "L5w1 L5w2 L5w3 L5w4 L5w5 L5w6 L5w7 L5w8\nL6w1 L6w2 L6w3 L6w4 L6w5 L6w6 L6w7 L6w8"},
      {"two lines down the right column", on_line(400, 7), on_line(420, 8),
       "R7w4 R7w5 R7w6 R7w7 R7w8\nR8w1 R8w2 R8w3 R8w4"},
      {"from the left column's last lines up into the right column", on_line(205, 11),
       on_line(340, 2),
       "L11w6 L11w7 L11w8\nL12w1 L12w2 L12w3 L12w4 L12w5 L12w6 L12w7 L12w8\n"
       "R1w1 R1w2 R1w3 R1w4 R1w5 R1w6 R1w7 R1w8\nR2w1 R2w2"},
      {"along one line of the left column", on_line(60, 5), on_line(140, 5), "L5w1 L5w2 L5w3"},
      {"from the title down into the left column",
       {54.5f / kPageW, 65.0f / kPageH},
       on_line(60, 2),
       "Tw1 Tw2 Tw3 Tw4 Tw5 Tw6 Tw7 Tw8 Tw9 Tw10 Tw11 Tw12 Tw13 Tw14 Tw15\n"
       "L1w1 L1w2 L1w3 L1w4 L1w5 L1w6 L1w7 L1w8\nL2w1"},
  };
  for (const Case& c : cases) {
    const TextSelection s = select_text_between(words, c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(selection_text(words, s.words), c.text) << c.name;
    EXPECT_EQ(s.words, select_words_between(words, c.from.x, c.from.y, c.to.x, c.to.y)) << c.name;
    // One box for each line of a column; none but the title's crosses the gutter.
    for (const NormRect& box : s.boxes) {
      if (box.y1 < 90.0f / kPageH) continue;  // the title runs across the page
      EXPECT_TRUE(box.x1 <= 294.5f / kPageW || box.x0 >= 308.5f / kPageW) << c.name;
    }
  }
}

TEST(TextSelection, AJustifiedLineWithWideSpacesStaysOneRun) {
  // One column of text, 495 pt wide; line 4 holds four words only, 132 pt apart, wider than any
  // gutter. The lines around it fill the space, so it is one line of one column.
  std::vector<OcrWordBox> words;
  for (int line = 1; line <= 7; ++line) {
    set_line(words, "S" + std::to_string(line), 54, 549, 90 + 12.0f * line, line == 4 ? 4 : 18);
  }
  const PagePoint from = on_line(55, 3);
  const PagePoint to = on_line(548, 5);
  const TextSelection s = select_text_between(words, from.x, from.y, to.x, to.y);
  EXPECT_EQ(s.words.size(), 40u);
  EXPECT_EQ(s.boxes.size(), 3u);
  // A drag from the line's first word to its last one takes the line whole.
  const PagePoint a = on_line(60, 4);
  const PagePoint b = on_line(540, 4);
  EXPECT_EQ(selection_text(words, select_words_between(words, a.x, a.y, b.x, b.y)),
            "S4w1 S4w2 S4w3 S4w4");
  EXPECT_EQ(selection_boxes(words, select_words_between(words, a.x, a.y, b.x, b.y)).size(), 1u);
}

// A scanned newsletter as the recogniser reads it (no baselines): justified columns of words of
// many widths, 11 pt boxes, and gutters between the boxes narrower than the loosest spaces of the
// lines. Each column's lines are `lines` long, its paragraphs' last lines short.
struct Newsletter {
  int columns = 3;
  float gutter = 5.0f;  // points between the columns' boxes
  int lines = 14;
};

std::vector<OcrWordBox> newsletter_page(const Newsletter& n) {
  std::vector<OcrWordBox> words;
  const float left = 54, right = 558;
  const float width =
      (right - left - n.gutter * static_cast<float>(n.columns - 1)) / static_cast<float>(n.columns);
  for (int line = 1; line <= n.lines; ++line) {
    for (int c = 0; c < n.columns; ++c) {
      const float x0 = left + static_cast<float>(c) * (width + n.gutter);
      // Word widths that change from line to line, so that no spaces line up by chance; spaces
      // of 2.4 to 3.6 pt in the justified lines, tighter in a paragraph's last line.
      const int count = static_cast<int>(std::lround(width / 27.5f));
      const bool ends = (line + 2 * c) % 5 == 0;  // a paragraph's last line, short of the gutter
      const float space = ends ? 2.0f : 2.4f + 0.6f * static_cast<float>((line + c) % 3);
      std::vector<float> widths;
      float used = 0;
      for (int i = 0; i + 1 < count; ++i) {
        widths.push_back(18.0f + static_cast<float>((line * 7 + i * 5 + c * 3) % 13));
        used += widths.back() + space;
      }
      widths.push_back(ends ? 20.0f : width - used);
      float x = x0;
      const float top = 90 + 12.0f * static_cast<float>(line);
      for (int i = 0; i < count; ++i) {
        words.push_back(word(std::string(1, static_cast<char>('A' + c)) + std::to_string(line) +
                                 "w" + std::to_string(i + 1),
                             x / kPageW, top / kPageH, (x + widths[i]) / kPageW,
                             (top + 11.0f) / kPageH));
        x += widths[i] + space;
      }
    }
  }
  return words;
}

// The column a newsletter word of newsletter_page stands in, and its line.
std::pair<char, int> column_and_line(const OcrWordBox& w) {
  return {w.text[0], std::stoi(w.text.substr(1, w.text.find('w') - 1))};
}

TEST(TextSelection, ANewslettersNarrowGuttersKeepItsColumnsApart) {
  const Newsletter cases[] = {{3, 5.0f, 14}, {3, 4.5f, 14}, {2, 5.0f, 10}, {3, 5.0f, 7}};
  for (const Newsletter& n : cases) {
    SCOPED_TRACE(testing::Message()
                 << n.columns << " columns, gutter " << n.gutter << " pt, " << n.lines << " lines");
    const auto words = newsletter_page(n);
    // The stored text reads each column down before the next, every line whole.
    const WordSet order = words_in_reading_order(words);
    ASSERT_EQ(order.size(), words.size());
    std::vector<std::pair<char, int>> read;
    for (std::size_t pos : order) read.push_back(column_and_line(words[pos]));
    EXPECT_TRUE(std::ranges::is_sorted(read)) << texts(words, order);
  }
}

TEST(TextSelection, ChanceRiversOfAJustifiedColumnDoNotSplitIt) {
  // One scanned column, 240 pt wide: lines 3 to 5 have a loose space at the same place, as wide as
  // a newsletter's gutter; the lines around them do not.
  std::vector<OcrWordBox> words;
  for (int line = 1; line <= 9; ++line) {
    const float top = 90 + 12.0f * static_cast<float>(line);
    const bool river = line >= 3 && line <= 5;
    float x = 54;
    for (int i = 0; i < 8; ++i) {
      const float w = river ? 25.0f : 20.0f + static_cast<float>((line * 5 + i * 7) % 9);
      words.push_back(word("S" + std::to_string(line) + "w" + std::to_string(i + 1), x / kPageW,
                           top / kPageH, (x + w) / kPageW, (top + 11.0f) / kPageH));
      x += w + (river && i == 3 ? 6.0f : 2.5f);
    }
  }
  const WordSet order = words_in_reading_order(words);
  WordSet in_list_order(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) in_list_order[i] = i;
  EXPECT_EQ(texts(words, order), texts(words, in_list_order));
}

// A table's columns, and a contents page's page numbers, are not columns of running text: a drag
// from a cell down to a cell of the next column reads row by row.
TEST(TextSelection, ADragAcrossTableColumnsReadsRowByRow) {
  std::vector<OcrWordBox> words;
  for (int row = 1; row <= 4; ++row) {
    const std::string n = std::to_string(row);
    set_line(words, "K" + n, 72, 122, 90 + 12.0f * row, 2);
    set_line(words, "P" + n, 400, 425, 90 + 12.0f * row, 1);
  }
  const PagePoint from = on_line(72, 1);
  const PagePoint to = on_line(425, 3);
  EXPECT_EQ(selection_text(words, select_words_between(words, from.x, from.y, to.x, to.y)),
            "K1w1 K1w2 P1w1\nK2w1 K2w2 P2w1\nK3w1 K3w2 P3w1");
}

// Turns an upright page's word boxes as the page is shown when turned by `turn`.
std::vector<OcrWordBox> turned(std::vector<OcrWordBox> words, TextTurn turn) {
  for (OcrWordBox& w : words) {
    const NormRect r = w.rect;
    switch (turn) {
      case TextTurn::upright:
        break;
      case TextTurn::down:
        w.rect = {1.0f - r.y1, r.x0, 1.0f - r.y0, r.x1};
        break;
      case TextTurn::upside_down:
        w.rect = {1.0f - r.x1, 1.0f - r.y1, 1.0f - r.x0, 1.0f - r.y0};
        break;
      case TextTurn::up:
        w.rect = {r.y0, 1.0f - r.x1, r.y1, 1.0f - r.x0};
        break;
    }
  }
  return words;
}

std::vector<OcrWordBox> six_line_page() {
  std::vector<OcrWordBox> words;
  for (int line = 1; line <= 6; ++line) {
    set_line(words, "S" + std::to_string(line), 72, 540, 90 + 12.0f * line, 18);
  }
  return words;
}

TEST(TextSelection, TheTurnOfAPageFromItsWords) {
  for (TextTurn turn : {TextTurn::upright, TextTurn::down, TextTurn::upside_down, TextTurn::up}) {
    EXPECT_EQ(text_turn(turned(six_line_page(), turn)), turn) << static_cast<int>(turn);
  }
  // OCR gives a box for each line, one line after the other down the page.
  std::vector<OcrWordBox> ocr_lines;
  for (int line = 0; line < 5; ++line) {
    const float top = 0.1f + 0.02f * line;
    ocr_lines.push_back(word("some words of a line", 0.1f, top, 0.8f, top + 0.015f));
  }
  EXPECT_EQ(text_turn(ocr_lines), TextTurn::upright);
  // A card of 90 x 36 pt: its short words are higher than wide in fractions of the page, and
  // still read across it.
  auto card_word = [](const char* text, float x0, float top, float x1) {
    return word(text, x0 / 90, top / 36, x1 / 90, (top + 11.5f) / 36);
  };
  const std::vector<OcrWordBox> card = {
      card_word("vorntiny", 4, 6, 39), card_word("word", 42, 6, 64), card_word("small", 4, 20, 29),
      card_word("card", 32, 20, 52), card_word("text", 55, 20, 72)};
  EXPECT_EQ(text_turn(card), TextTurn::upright);
  EXPECT_EQ(text_turn({}), TextTurn::upright);
}

// Office programs draw 10 pt type at 12 pt leading, whose word boxes (13.75 pt high) overlap
// from line to line, and draw a running header after the body, a footer before it, or one
// column after the other: one step up the page among many down.
TEST(TextSelection, APageDrawnInAnotherOrderThanItReadsKeepsItsTurn) {
  auto body = [](std::vector<OcrWordBox>& words, const char* name, float left, float right) {
    for (int line = 1; line <= 40; ++line) {
      set_line(words, name + std::to_string(line), left, right, 72 + 12.0f * line, 8, 13.75f);
    }
  };
  auto header = [](std::vector<OcrWordBox>& words) { set_line(words, "H", 72, 300, 30, 5, 12.0f); };
  std::vector<OcrWordBox> header_last, footer_first, columns_in_turn;
  body(header_last, "B", 72, 540);
  header(header_last);
  set_line(footer_first, "F", 280, 330, 750, 2, 12.0f);
  body(footer_first, "B", 72, 540);
  body(columns_in_turn, "L", 72, 300);
  body(columns_in_turn, "R", 312, 540);
  for (const auto* page : {&header_last, &footer_first, &columns_in_turn}) {
    for (TextTurn turn : {TextTurn::upright, TextTurn::down, TextTurn::upside_down, TextTurn::up}) {
      EXPECT_EQ(text_turn(turned(*page, turn)), turn)
          << (page == &header_last    ? "header last"
              : page == &footer_first ? "footer first"
                                      : "columns in turn")
          << ", turn " << static_cast<int>(turn);
    }
  }
  // Right-to-left words come in the list right word first, on a page that reads down.
  std::vector<OcrWordBox> right_to_left;
  for (int line = 1; line <= 6; ++line) {
    std::vector<OcrWordBox> words;
    set_line(words, "A" + std::to_string(line), 72, 540, 90 + 12.0f * line, 8, 13.75f);
    right_to_left.insert(right_to_left.end(), words.rbegin(), words.rend());
  }
  EXPECT_EQ(text_turn(right_to_left), TextTurn::upright);
}

TEST(TextSelection, ADragAlongALineOfATurnedPageSelectsThatLine) {
  for (TextTurn turn : {TextTurn::down, TextTurn::up, TextTurn::upside_down}) {
    const auto words = turned(six_line_page(), turn);
    // Line 2 as shown: its upright points (73 pt and 539 pt across, in its middle) turned with
    // the page.
    const auto shown = turned({word("", 73 / kPageW, (90 + 24 + 5.5f) / kPageH, 539 / kPageW,
                                    (90 + 24 + 5.5f) / kPageH)},
                              turn)
                           .front()
                           .rect;
    // The drag runs from the line's start to its end, whichever corner that is on the screen.
    float sx = shown.x0, sy = shown.y0, ex = shown.x1, ey = shown.y1;
    if (turn == TextTurn::up) std::swap(sy, ey);
    if (turn == TextTurn::upside_down) {
      std::swap(sx, ex);
      std::swap(sy, ey);
    }
    const TextSelection s = select_text_between(words, sx, sy, ex, ey);
    EXPECT_EQ(selection_text(words, s.words),
              "S2w1 S2w2 S2w3 S2w4 S2w5 S2w6 S2w7 S2w8 S2w9 S2w10 S2w11 S2w12 S2w13 S2w14 S2w15 "
              "S2w16 S2w17 S2w18")
        << static_cast<int>(turn);
    // The box lies on the turned words of the line.
    ASSERT_EQ(s.boxes.size(), 1u);
    NormRect line = words[18].rect;
    for (std::size_t i = 18; i < 36; ++i) {
      line.x0 = std::min(line.x0, words[i].rect.x0);
      line.y0 = std::min(line.y0, words[i].rect.y0);
      line.x1 = std::max(line.x1, words[i].rect.x1);
      line.y1 = std::max(line.y1, words[i].rect.y1);
    }
    EXPECT_NEAR(s.boxes[0].x0, line.x0, 1e-6);
    EXPECT_NEAR(s.boxes[0].y0, line.y0, 1e-6);
    EXPECT_NEAR(s.boxes[0].x1, line.x1, 1e-6);
    EXPECT_NEAR(s.boxes[0].y1, line.y1, 1e-6);
  }
}

}  // namespace
}  // namespace vorn::viewer
