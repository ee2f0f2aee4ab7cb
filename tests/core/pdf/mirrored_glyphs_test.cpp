// A glyph drawn again mirrored over itself, as a TeX package's example of transformed boxes lays
// a reflected letter over the word it comes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/pdf/read_page.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf {
namespace {

using namespace vorn::testing;
using namespace vorn::pdf::testing;

std::vector<std::string> sorted_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  return words;
}

// "Yoga" in Times-Roman at 24 pt from x 100: its "g" spans 129.33 to 141.33, and the font's box
// from 5.21 below the baseline to 16.39 above it.
const std::string kWord = "BT /F4 24 Tf 100 700 Td (Yoga) Tj ET\n";
std::string g_drawn_with(const std::string& matrix) {
  return "q " + matrix + " cm BT /F4 24 Tf 0 0 Td (g) Tj ET Q\n";
}
const std::string kAcross = g_drawn_with("-1 0 0 1 141.33 700");     // mirrored left to right
const std::string kUpDown = g_drawn_with("1 0 0 -1 129.33 711.18");  // upside down in its box
const std::string kAfter = "BT /F4 12 Tf 160 700 Td (after) Tj ET\n";
const std::string kBefore = "BT /F4 12 Tf 60 700 Td (before) Tj ET\n";

// The copy is one glyph with the letter it covers, in whichever way it is mirrored and whether it
// is drawn after or before the word, and the label beside the word stays a word of its own. A
// mirrored glyph over no such letter, or over another letter, is stored.
TEST(MirroredGlyphs, AGlyphDrawnAgainMirroredOverItselfIsOneGlyph) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> words;  // sorted
    bool copy = true;  // the mirrored glyph is a copy (the viewer's words checked too)
  };
  const std::vector<Case> cases = {
      {"mirrored across, label after", kWord + kAcross + kAfter, {"Yoga", "after"}},
      {"upside down, label after", kWord + kUpDown + kAfter, {"Yoga", "after"}},
      {"mirrored across, label before", kBefore + kWord + kAcross, {"Yoga", "before"}},
      {"copy drawn first", kUpDown + kBefore + kWord, {"Yoga", "before"}},
      {"mirrored away from the word",
       kWord + g_drawn_with("-1 0 0 1 400 600"),
       {"Yoga", "g"},
       false},
      {"mirrored over another letter",
       kWord + "q -1 0 0 1 141.33 700 cm BT /F4 24 Tf 0 0 Td (q) Tj ET Q\n",
       {"Yoga", "q"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPage page(standard_fonts_pdf(c.content));
    const std::string text = page.text();
    EXPECT_EQ(sorted_words(text), c.words) << text;
    if (!c.copy) continue;
    std::string viewer;
    for (const auto& word : page.words()) viewer += word.text + " ";
    EXPECT_EQ(sorted_words(viewer), c.words) << viewer;
  }
}

}  // namespace
}  // namespace vorn::pdf
