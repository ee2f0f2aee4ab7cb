#include "core/page_layout/word_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace vorn::page_layout {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

OcrWordBox word(std::string text, float x0, float y0, float x1, float y1) {
  return OcrWordBox{std::move(text), NormRect{x0, y0, x1, y1}};
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ' ') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

WordSet all_of(const std::vector<OcrWordBox>& words) {
  WordSet set(words.size());
  std::iota(set.begin(), set.end(), std::size_t{0});
  return set;
}

TEST(WordLines, MedianHeightIsUpperMiddleValue) {
  struct Case {
    std::vector<float> heights;
    float median;
  };
  const Case cases[] = {
      {{}, 0.0f},
      {{0.25f}, 0.25f},
      {{0.5f, 0.125f}, 0.5f},
      {{0.5f, 0.125f, 0.25f}, 0.25f},
      {{0.0f, -0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    std::vector<OcrWordBox> words;
    for (float h : c.heights) words.push_back(word("w", 0, 0, 1, h));
    EXPECT_EQ(median_word_height(words, all_of(words)), c.median) << c.heights.size();
  }
  // -0 sorts before +0, so of the two the upper middle value is +0.
  const std::vector<OcrWordBox> zeros = {word("a", 0, 0, 1, 0.0f), word("b", 0, 0, 1, -0.0f)};
  EXPECT_FALSE(std::signbit(median_word_height(zeros, all_of(zeros))));
}

TEST(WordLines, EmptySetGivesNothing) {
  const std::vector<OcrWordBox> words = {word("a", 0, 0, 1, 1)};
  EXPECT_EQ(median_word_height(words, {}), 0.0f);
  EXPECT_TRUE(group_words_into_lines(words, {}).empty());
  EXPECT_EQ(words_to_text(words, {}), "");
  EXPECT_TRUE(word_line_boxes(words, {}).empty());
}

TEST(WordLines, WordsInAnyOrderComeOutInReadingOrder) {
  const std::vector<OcrWordBox> words = {
      word("line", 0.30f, 0.20f, 0.40f, 0.22f),
      word("world", 0.50f, 0.10f, 0.60f, 0.12f),
      word("second", 0.10f, 0.20f, 0.25f, 0.22f),
      word("hello", 0.10f, 0.10f, 0.20f, 0.12f),
  };
  EXPECT_EQ(words_to_text(words, all_of(words)), "hello world\nsecond line");
  const auto lines = group_words_into_lines(words, all_of(words));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (WordLine{3, 1}));
  EXPECT_EQ(lines[1], (WordLine{2, 0}));
}

TEST(WordLines, SuperscriptStaysOnItsLine) {
  // "E = mc²": the exponent sits half a line higher and is smaller than its neighbours.
  const std::vector<OcrWordBox> words = {
      word("E", 0.10f, 0.100f, 0.12f, 0.120f),    word("=", 0.13f, 0.100f, 0.15f, 0.120f),
      word("mc", 0.16f, 0.100f, 0.20f, 0.120f),   word("2", 0.201f, 0.097f, 0.21f, 0.110f),
      word("next", 0.10f, 0.150f, 0.20f, 0.170f),
  };
  EXPECT_EQ(words_to_text(words, all_of(words)), "E = mc 2\nnext");
}

TEST(WordLines, TextLayerWordsLineUpByTheirBaselinesOcrBoxesByTheirCentres) {
  // A list item's bullet whose font box reaches far below its line (lines 0.012 apart, the
  // text's boxes 0.0137 high, the bullet's 0.028): its centre lies nearer the next line's.
  auto list = [](bool baselines) {
    std::vector<OcrWordBox> words;
    const char* items[] = {"acmconf: The default", "sigchi: Used for"};
    for (int i = 0; i < 2; ++i) {
      const float top = 0.100f + 0.012f * static_cast<float>(i);
      words.push_back(word("\u2022", 0.10f, top, 0.11f, top + 0.028f));
      float x = 0.12f;
      for (const std::string& w : split_words(items[i])) {
        words.push_back(word(w, x, top, x + 0.05f, top + 0.0137f));
        x += 0.06f;
      }
    }
    if (baselines) {
      for (OcrWordBox& w : words) w.baseline = NormPoint{w.rect.x0, w.rect.y0 + 0.0113f};
    }
    return words;
  };
  EXPECT_EQ(words_to_text(list(true), all_of(list(true))),
            "\u2022 acmconf: The default\n\u2022 sigchi: Used for");
  // Without baselines (OCR boxes) the centres decide, as they always did.
  const std::string by_centres = "acmconf: The default\n\u2022 sigchi: Used for\n\u2022";
  EXPECT_EQ(words_to_text(list(false), all_of(list(false))), by_centres);
  // One word without a baseline: the set lines up by centres.
  std::vector<OcrWordBox> mixed = list(true);
  mixed[1].baseline.reset();
  EXPECT_EQ(words_to_text(mixed, all_of(mixed)), by_centres);
}

TEST(WordLines, LineToleranceIsHalfTheMedianHeightInclusive) {
  // Heights 0.5, tolerance 0.25; centres 0.25 and 0.5 differ by exactly the tolerance.
  std::vector<OcrWordBox> words = {word("a", 0.0f, 0.0f, 0.1f, 0.5f),
                                   word("b", 0.2f, 0.25f, 0.3f, 0.75f)};
  EXPECT_EQ(words_to_text(words, all_of(words)), "a b");
  words[1].rect.y0 = std::nextafter(0.25f, 1.0f);
  words[1].rect.y1 = std::nextafter(0.75f, 1.0f);
  EXPECT_EQ(words_to_text(words, all_of(words)), "a\nb");
}

TEST(WordLines, LineMeanDriftsAsWordsJoin) {
  // Heights 0.5 (tolerance 0.25). Centres 0.25, 0.5, 0.625: the third word is 0.375 from the
  // first but within 0.25 of the line's mean 0.375 once the second has joined.
  const std::vector<OcrWordBox> words = {word("a", 0.0f, 0.0f, 0.1f, 0.5f),
                                         word("b", 0.2f, 0.25f, 0.3f, 0.75f),
                                         word("c", 0.4f, 0.375f, 0.5f, 0.875f)};
  EXPECT_EQ(words_to_text(words, all_of(words)), "a b c");
}

// A scan fed in 1.7 degrees askew: the words at the right end of a line stand lower than the
// next line's first words. Each line still comes out whole, in its place.
TEST(WordLines, LinesOfAScanThatSitsAskewGoAlongTheirSlope) {
  const char* const kLines[] = {"one two three four five six seven eight",
                                "nine ten eleven twelve thirteen fourteen fifteen sixteen",
                                "alpha beta gamma delta epsilon zeta eta theta",
                                "red orange yellow green blue indigo violet white"};
  for (const float slope : {0.03f, -0.03f}) {
    std::vector<OcrWordBox> words;
    std::string expected;
    for (std::size_t line = 0; line < std::size(kLines); ++line) {
      const float top = 0.3f + 0.02f * line;
      float x = 0.1f;
      for (const std::string& text : split_words(kLines[line])) {
        const float y = top + slope * (x + 0.04f - 0.1f);
        words.push_back(word(text, x, y, x + 0.08f, y + 0.015f));
        x += 0.1f;
      }
      expected += (line ? "\n" : "") + std::string(kLines[line]);
    }
    EXPECT_EQ(words_to_text(words, all_of(words)), expected) << slope;
    EXPECT_EQ(word_line_boxes(words, all_of(words)).size(), std::size(kLines)) << slope;
  }
}

TEST(WordLines, ZeroHeightWordsShareALineOnlyAtEqualCentres) {
  const std::vector<OcrWordBox> words = {word("a", 0.0f, 0.5f, 0.1f, 0.5f),
                                         word("b", 0.2f, 0.5f, 0.3f, 0.5f),
                                         word("c", 0.4f, 0.5001f, 0.5f, 0.5001f)};
  EXPECT_EQ(words_to_text(words, all_of(words)), "a b\nc");
}

TEST(WordLines, NaNCentreOpensALineOfItsOwn) {
  const std::vector<OcrWordBox> words = {word("a", 0.0f, 0.1f, 0.1f, 0.12f),
                                         word("odd", 0.2f, kNaN, 0.3f, 0.12f),
                                         word("b", 0.4f, 0.1f, 0.5f, 0.12f)};
  // The NaN centre sorts after every number.
  EXPECT_EQ(words_to_text(words, all_of(words)), "a b\nodd");
}

TEST(WordLines, EmptyWordTextKeepsItsSeparators) {
  const std::vector<OcrWordBox> words = {word("a", 0.0f, 0.1f, 0.1f, 0.12f),
                                         word("", 0.2f, 0.1f, 0.3f, 0.12f),
                                         word("b", 0.4f, 0.1f, 0.5f, 0.12f)};
  EXPECT_EQ(words_to_text(words, all_of(words)), "a  b");
  EXPECT_EQ(words_to_text(words, WordSet{2, 2}), "b b");
}

// Right-to-left words come in the list in reading order; a left-to-right word inside keeps its
// place among them, and left-to-right lines still read by their words' places.
TEST(WordLines, RightToLeftLinesKeepTheOrderOfTheList) {
  const std::vector<OcrWordBox> words = {
      word("از", 0.80f, 0.10f, 0.90f, 0.12f),      word("محیط", 0.60f, 0.10f, 0.75f, 0.12f),
      word("comment", 0.40f, 0.10f, 0.55f, 0.12f), word("باید", 0.20f, 0.10f, 0.35f, 0.12f),
      word("second", 0.40f, 0.20f, 0.55f, 0.22f),  word("first", 0.20f, 0.20f, 0.35f, 0.22f),
  };
  EXPECT_EQ(words_to_text(words, all_of(words)), "از محیط comment باید\nfirst second");
  EXPECT_TRUE(reads_right_to_left("(محیط)"));
  EXPECT_FALSE(reads_right_to_left("12 comment"));
}

// Columns of a vertical Japanese page, from the right, each top to bottom, with a one-letter word
// of a column and the page's horizontal line after them.
TEST(WordLines, VerticalLinesAreColumnsFromTheRight) {
  const std::vector<OcrWordBox> words = {
      word("君子は和して", 0.80f, 0.10f, 0.82f, 0.30f),
      word("ず", 0.80f, 0.31f, 0.82f, 0.33f),
      word("人に誨えて", 0.76f, 0.10f, 0.78f, 0.27f),
      word("横書きの行", 0.30f, 0.60f, 0.50f, 0.62f),
  };
  EXPECT_EQ(vertical_words(words), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(words_to_text(words, WordSet{3, 2, 1, 0}), "君子は和して ず\n人に誨えて\n横書きの行");
  EXPECT_EQ(word_line_boxes(words, all_of(words)).size(), 3u);
}

// The copy of words broken at a line's end: a soft hyphen joins the rest without itself, a
// hyphen of the word's own joins it with itself, a soft hyphen with no rest shows as "-".
TEST(WordLines, WordsBrokenAtALineEndAreCopiedWhole) {
  const std::vector<OcrWordBox> words = {
      word("telecommunica\u00AD", 0.5f, 0.10f, 0.9f, 0.12f),
      word("tions", 0.1f, 0.15f, 0.2f, 0.17f),
      word("well-", 0.7f, 0.15f, 0.9f, 0.17f),
      word("known", 0.1f, 0.20f, 0.2f, 0.22f),
      word("consid\u00AD", 0.7f, 0.20f, 0.9f, 0.22f),
      word("end", 0.1f, 0.25f, 0.2f, 0.27f),
      word("-", 0.3f, 0.25f, 0.4f, 0.27f),
      word("dash", 0.1f, 0.30f, 0.2f, 0.32f),
  };
  const std::vector<std::size_t> line_of = {0, 1, 1, 2, 2, 3, 3, 4};
  const WordSet order = all_of(words);
  EXPECT_EQ(join_word_texts(words, order, line_of),
            "telecommunications\nwell-known\nconsidend\n-\ndash");
  EXPECT_EQ(join_word_texts(words, WordSet{0}, std::vector<std::size_t>{0}), "telecommunica-");
  EXPECT_EQ(join_word_texts(words, WordSet{4, 0}, std::vector<std::size_t>{0, 0}),
            "consid- telecommunica-");
}

TEST(WordLines, FindWordsInRectUsesCentresWithEdgesIncluded) {
  const NormRect rect{0.25f, 0.25f, 0.5f, 0.5f};
  struct Case {
    const char* name;
    NormRect word;
    bool inside;
  };
  const float hair = std::nextafter(0.5f, 1.0f);
  const Case cases[] = {
      {"centre on the left edge", {0.125f, 0.3f, 0.375f, 0.4f}, true},
      {"centre on the bottom right corner", {0.375f, 0.375f, 0.625f, 0.625f}, true},
      {"centre a hair outside, mostly overlapping", {0.25f, 0.3f, 2 * hair - 0.25f, 0.4f}, false},
      {"overlapping but centre outside", {0.0f, 0.0f, 0.4f, 0.3f}, false},
      {"NaN coordinate", {kNaN, 0.3f, 0.4f, 0.4f}, false},
  };
  for (const Case& c : cases) {
    const std::vector<OcrWordBox> words = {OcrWordBox{"w", c.word}};
    EXPECT_EQ(find_words_in_rect(words, rect).size(), c.inside ? 1u : 0u) << c.name;
  }
  const std::vector<OcrWordBox> words = {word("b", 0.3f, 0.3f, 0.4f, 0.4f),
                                         word("out", 0.8f, 0.8f, 0.9f, 0.9f),
                                         word("a", 0.26f, 0.26f, 0.3f, 0.3f)};
  EXPECT_EQ(find_words_in_rect(words, rect), (WordSet{0, 2}));
  EXPECT_TRUE(find_words_in_rect(words, NormRect{0.5f, 0.25f, 0.25f, 0.5f}).empty());
}

TEST(WordLines, LineBoxesCoverEachLineAndSkipNaN) {
  const std::vector<OcrWordBox> words = {
      word("one", 0.1f, 0.10f, 0.2f, 0.12f),
      word("two", 0.25f, 0.09f, kNaN, 0.12f),
      word("three", 0.1f, 0.2f, 0.3f, 0.22f),
  };
  const auto boxes = word_line_boxes(words, all_of(words));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (NormRect{0.1f, 0.09f, 0.2f, 0.12f}));
  EXPECT_EQ(boxes[1], words[2].rect);
}

TEST(WordLinesDeathTest, PositionBeyondTheListStops) {
  const std::vector<OcrWordBox> words = {word("a", 0, 0, 1, 1)};
  // A substring matcher: the regex form deadlocks in a forked child under the sanitizers.
  EXPECT_DEATH(words_to_text(words, WordSet{0, 1}), testing::HasSubstr("beyond the word list"));
}

TEST(WordLines, OcrLineBoxesSplitIntoWordsByCharacterOffsets) {
  // "ab cd" over 0.1 to 0.6: five characters of 0.1 each.
  const std::vector<OcrWordBox> lines = {
      word("ab cd", 0.1f, 0.2f, 0.6f, 0.25f), word("single", 0.1f, 0.3f, 0.4f, 0.35f),
      word("  ", 0.1f, 0.4f, 0.2f, 0.45f), word("\xc3\xa9t\xc3\xa9  x", 0.0f, 0.5f, 0.6f, 0.55f),
      // A line of a turned page stands upright.
      word("up down", 0.7f, 0.1f, 0.72f, 0.8f)};
  const auto words = split_line_boxes(lines);
  struct Expected {
    const char* text;
    float x0, y0, x1, y1;
  };
  const Expected expected[] = {
      {"ab", 0.1f, 0.2f, 0.3f, 0.25f},
      {"cd", 0.4f, 0.2f, 0.6f, 0.25f},
      {"single", 0.1f, 0.3f, 0.4f, 0.35f},
      {"  ", 0.1f, 0.4f, 0.2f, 0.45f},
      {"\xc3\xa9t\xc3\xa9", 0.0f, 0.5f, 0.3f, 0.55f},
      {"x", 0.5f, 0.5f, 0.6f, 0.55f},
      {"up", 0.7f, 0.1f, 0.72f, 0.3f},
      {"down", 0.7f, 0.4f, 0.72f, 0.8f},
  };
  ASSERT_EQ(words.size(), std::size(expected));
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, expected[i].text) << i;
    EXPECT_NEAR(words[i].rect.x0, expected[i].x0, 1e-6) << i;
    EXPECT_NEAR(words[i].rect.y0, expected[i].y0, 1e-6) << i;
    EXPECT_NEAR(words[i].rect.x1, expected[i].x1, 1e-6) << i;
    EXPECT_NEAR(words[i].rect.y1, expected[i].y1, 1e-6) << i;
  }
}

// The words a drag selects on a page whose stored OCR words sit beside its text layer's: a page
// read whole by OCR keeps a text layer OCR read the same (a running header over a body drawn as
// outlines; a slide), with the OCR words where the layer has none, and leaves a garbled one out;
// OCR words of a page's pictures come after the layer's, and one OCR word over a layer's word
// is not copied twice (the header once).
TEST(WordsToSelect, ATextLayerOcrReadTheSameKeepsItsWords) {
  const std::vector<OcrWordBox> header = {word("Northfield", 0.10f, 0.05f, 0.20f, 0.065f),
                                          word("Vibration", 0.21f, 0.05f, 0.30f, 0.065f),
                                          word("Study", 0.31f, 0.05f, 0.36f, 0.065f)};
  const std::vector<OcrWordBox> garbled = {word("Xqzv", 0.10f, 0.05f, 0.20f, 0.065f),
                                           word("Qpvw", 0.21f, 0.05f, 0.30f, 0.065f)};
  // OCR's lines: the header read the same, a little off, and the body.
  const std::vector<OcrWordBox> ocr = {
      word("Northfield Vibration Study", 0.101f, 0.051f, 0.36f, 0.066f),
      word("Vibration of the deck", 0.10f, 0.20f, 0.32f, 0.215f)};
  const auto texts = [](const std::vector<OcrWordBox>& words) {
    std::vector<std::string> out;
    for (const OcrWordBox& w : words) out.push_back(w.text);
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(texts(words_to_select(header, ocr, false)),
            (Texts{"Northfield", "Vibration", "Study", "Vibration", "of", "the", "deck"}));
  EXPECT_EQ(words_to_select(header, ocr, false)[0].rect.x0, 0.10f);
  EXPECT_EQ(texts(words_to_select(garbled, ocr, false)),
            (Texts{"Northfield", "Vibration", "Study", "Vibration", "of", "the", "deck"}));
  EXPECT_EQ(words_to_select(garbled, ocr, false)[0].rect.x0, 0.101f);
  EXPECT_EQ(texts(words_to_select(header, ocr, true)),
            (Texts{"Northfield", "Vibration", "Study", "Vibration", "of", "the", "deck"}));
  EXPECT_EQ(texts(words_to_select({}, ocr, false)),
            (Texts{"Northfield", "Vibration", "Study", "Vibration", "of", "the", "deck"}));
}

}  // namespace
}  // namespace vorn::page_layout
