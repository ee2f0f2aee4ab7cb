#include "core/viewer/highlight_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::viewer {
namespace {

// The typed word stays beside the longer hit word it found: its own occurrences are marks too.
TEST(HighlightTerms, HitWordsJoinTheQueryTerms) {
  const std::vector<std::string> hit{"voltage", "Volt"};
  const std::vector<std::string> extra{"Motor", "pump"};
  const auto terms = merge_highlight_terms({"volt", "motor"}, extra, hit, false);
  EXPECT_EQ(terms, (std::vector<std::string>{"volt", "motor", "pump", "voltage"}));
  const auto none = merge_highlight_terms({"volt"}, {}, {}, false);
  EXPECT_EQ(none, (std::vector<std::string>{"volt"}));
  EXPECT_EQ(snippet_highlight_texts("a \uE000output voltage\uE001 b \uE000x\uE001"),
            (std::vector<std::string>{"output voltage", "x"}));
}

// Chinese and Japanese hits highlight their characters one by one: a stretch that is only a
// part of a query word is no word of its own, the query word marks the page.
TEST(WholeHitWords, PartsOfACjkQueryWordAreDropped) {
  struct Case {
    std::vector<std::string> query_terms;
    std::vector<std::string> hit_words;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {{"\u884C\u9001\u308A"}, {"\u884C", "\u9001", "\u308A"}, {}},  // 行送り: 行, 送, り
      {{"\u6570\u5B66\u516C\u5F0F"}, {"\u6570", "\u516C\u5F0F", "\u5F0F"}, {}},
      {{"\u4FEE\u8BA2"}, {"\u4FEE"}, {}},
      // The whole word, or a longer one, stays; so do Latin variants shorter than the query word.
      {{"\u4FEE\u8BA2"},
       {"\u4FEE\u8BA2", "\u4FEE\u8BA2\u7248"},
       {"\u4FEE\u8BA2", "\u4FEE\u8BA2\u7248"}},
      {{"voltages"}, {"voltage", "Voltages"}, {"voltage", "Voltages"}},
      {{"\u65E5\u672C\u8A9E\u7D44\u7248"}, {"\u7D44\u7248", "\u672C"}, {}},
      // Thai words are parts of the run they were typed in, as CJK letters are.
      {{"ภาษาไทย"}, {"ภาษา", "ไทย"}, {}},
      {{"ไทย"}, {"ไทย"}, {"ไทย"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whole_hit_words(c.hit_words, c.query_terms, false), c.kept)
        << ::testing::PrintToString(c.hit_words);
  }
}

// A mark inside another one ("word" inside "words", a word inside a marked phrase, the same
// place twice) is left out; marks that only touch or overlap stay.
TEST(PageHighlightBoxes, AMarkInsideAnotherIsLeftOut) {
  const NormRect words{0.10f, 0.10f, 0.20f, 0.12f};
  const NormRect word{0.10f, 0.10f, 0.18f, 0.12f};
  const NormRect word_off_a_pixel{0.1002f, 0.1003f, 0.1801f, 0.1199f};
  const NormRect phrase{0.30f, 0.10f, 0.60f, 0.12f};
  const NormRect in_phrase{0.45f, 0.10f, 0.60f, 0.12f};
  const NormRect next{0.20f, 0.10f, 0.25f, 0.12f};         // touches "words"
  const NormRect overlapping{0.15f, 0.11f, 0.22f, 0.13f};  // half over it, half below
  const NormRect line_below{0.10f, 0.13f, 0.18f, 0.15f};
  struct Case {
    std::vector<NormRect> native;
    std::vector<NormRect> kept;
  };
  const Case cases[] = {
      {{word, words, word}, {words}},
      {{words, word_off_a_pixel, line_below}, {words, line_below}},
      {{in_phrase, phrase}, {phrase}},
      {{words, words}, {words}},
      {{words, next, overlapping}, {words, next, overlapping}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const auto kept =
        page_highlight_boxes(c.native, std::nullopt, {"w"}, false, false, 1000, 1000, 612);
    ASSERT_EQ(kept.size(), c.kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_FLOAT_EQ(kept[i].x0, c.kept[i].x0);
      EXPECT_FLOAT_EQ(kept[i].y0, c.kept[i].y0);
      EXPECT_FLOAT_EQ(kept[i].x1, c.kept[i].x1);
    }
  }
}

TEST(StoredHighlights, ShapeAndOverlapRules) {
  StoredWords stored;
  stored.words = {{"volt", {0.1f, 0.1f, 0.14f, 0.11f}},     // a fine word
                  {"voltage", {0.3f, 0.3f, 0.31f, 0.31f}},  // seven letters in a square
                  {"v", {0.5f, 0.5f, 0.51f, 0.5101f}},      // one letter, near square
                  {"volt", {0.0f, 0.0f, 0.9f, 0.9f}},       // taller than a quarter page
                  {"volt", {0.6f, 0.6f, 0.64f, 0.61f}}};    // under a native box
  const std::vector<NormRect> native{{0.6f, 0.6f, 0.64f, 0.61f}};
  const auto boxes =
      stored_word_highlights(stored, native, {"volt", "v"}, false, false, 1000, 1000, 612);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FLOAT_EQ(boxes[0].x0, 0.1f);
  EXPECT_FLOAT_EQ(boxes[1].x0, 0.5f);
}

// A page read by OCR whose text layer holds only a running header (its body drawn as outlines):
// the header's own mark and the OCR words of the body are all marked, the header's word that
// OCR read as well once.
TEST(StoredHighlights, AnOcrPageMarksItsBodyBesideItsTextLayersMarks) {
  const NormRect header{0.1f, 0.05f, 0.2f, 0.065f};
  StoredWords stored;
  stored.words = {{"Vibration", {0.1f, 0.05f, 0.2f, 0.065f}},
                  {"Vibration", {0.1f, 0.2f, 0.2f, 0.215f}},
                  {"vibration", {0.4f, 0.3f, 0.5f, 0.315f}}};
  for (const bool text_layer : {false, true}) {
    stored.text_layer = text_layer;
    const auto boxes = page_highlight_boxes(std::span(&header, 1), stored, {"vibration"}, false,
                                            false, 1000, 1000, 612);
    ASSERT_EQ(boxes.size(), 3u) << text_layer;
    EXPECT_FLOAT_EQ(boxes[0].y0, 0.05f);
    EXPECT_FLOAT_EQ(boxes[1].y0, 0.2f);
    EXPECT_FLOAT_EQ(boxes[2].y0, 0.3f);
  }
}

}  // namespace
}  // namespace vorn::viewer
