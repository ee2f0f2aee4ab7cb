#include "core/viewer/highlight_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::viewer {
namespace {

TEST(HighlightTerms, HitWordsReplaceTheirPrefixes) {
  const std::vector<std::string> hit{"voltage"};
  const std::vector<std::string> extra{"Motor", "pump"};
  const auto terms = merge_highlight_terms({"volt", "motor"}, extra, hit, false);
  EXPECT_EQ(terms, (std::vector<std::string>{"motor", "pump", "voltage"}));
  const auto none = merge_highlight_terms({"volt"}, {}, {}, false);
  EXPECT_EQ(none, (std::vector<std::string>{"volt"}));
  EXPECT_EQ(snippet_highlight_texts("a \uE000output voltage\uE001 b \uE000x\uE001"),
            (std::vector<std::string>{"output voltage", "x"}));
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

}  // namespace
}  // namespace vorn::viewer
