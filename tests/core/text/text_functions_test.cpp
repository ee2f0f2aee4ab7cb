#include "core/text/text_functions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::text {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct SentenceCase {
  std::string in;
  std::vector<std::string_view> pieces;
};

TEST(Sentences, BreaksAtFullStopsExceptNumbersNamesAndAbbreviations) {
  const SentenceCase cases[] = {
      {"Fig. 3 shows it. Next", {"Fig. 3 shows it", " Next"}},
      {"et al. (2019) found", {"et al", " (2019) found"}},
      {"approx. 5 mm", {"approx. 5 mm"}},
      {"no. 7", {"no. 7"}},
      {"Vol. II", {"Vol", " II"}},
      {"see e.g. the table", {"see e.g", " the table"}},
      {"Ends here.", {"Ends here", ""}},
      {"", {""}},
      {"a|b", {"a", "b"}},
      {"Pi is 3.14 or so", {"Pi is 3.14 or so"}},
      {"Use file.txt now", {"Use file.txt now"}},
      {"FIG.  2a and TYP. 5", {"FIG.  2a and TYP. 5"}},
      {"See fig.", {"See fig", ""}},
      {"line one\r\nline two", {"line one\r", "line two"}},
      {"What? Yes! 好。好！好？ｏ｡x", {"What", " Yes", " 好", "好", "好", "ｏ", "x"}},
      {"µ. Next", {"µ", " Next"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(split_into_sentences(c.in), ElementsAreArray(c.pieces)) << c.in;
  }
}

TEST(Sentences, PiecesAreViewsIntoTheInput) {
  const std::string text = "One. Two";
  const auto pieces = split_into_sentences(text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1].data(), text.data() + 4);
}

TEST(Sentences, AbbreviationsAreTheFixedListIgnoringCase) {
  for (const char* w :
       {"al",  "ch",  "dr",   "eq",   "mr",   "ms",   "no",     "pp",     "st",  "vs",  "eqs",
        "etc", "fig", "inc",  "ltd",  "max",  "min",  "mrs",    "nos",    "ref", "sec", "tab",
        "typ", "vol", "corp", "figs", "prof", "refs", "approx", "APPROX", "Fig"}) {
    EXPECT_TRUE(is_sentence_abbreviation(w)) << w;
  }
  for (const char* w : {"", "g", "e", "fi", "approxi", "table", "ie"}) {
    EXPECT_FALSE(is_sentence_abbreviation(w)) << w;
  }
}

TEST(StripTags, DropsInlineAndClosingTagsAndAsterisks) {
  const std::pair<std::string, std::string> cases[] = {
      {"H<sub>2</sub>O is *very* <important>", "H2O is very <important>"},
      {"a </ anything> b", "a  b"},
      {"<>", "<>"},
      {"a<b", "a<b"},
      {"<B>x</B>", "<B>x"},
      {"x<sup>2</sup> <i>y</i> <u>z</u> <b>w</b>", "x2 y z w"},
      {"1 < 2 <b>bold</b>", "1 < 2 bold"},
      {"<<b>>", "<>"},
      {"**", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_tags_and_asterisks(in), out) << in;
}

TEST(AlnumCount, SkipsShortDigitTokensAndCountsLettersAndDigits) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"Page 12", 4}, {"1234", 4},     {"12a", 3},     {"x = 5", 1},      {"１２", 2},
      {"", 0},        {" \u3000 ", 0}, {"Ωµ 中文", 4}, {"12\u00A0ab", 2}, {"3.14", 3},
  };
  for (const auto& [in, n] : cases) EXPECT_EQ(count_alnum_chars(in), n) << in;
}

// What a name or a text line shows: nothing that cuts it, draws a control's glyph or changes the
// order in which it reads.
TEST(BlankControlChars, ControlsBecomeSpacesAndDirectionControlsAreDropped) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases{
      {"\u202ERTL-fdp.exe.pdf", "RTL-fdp.exe.pdf"},
      {"new\nname.pdf", "new name.pdf"},
      {"bell\x07.pdf", "bell .pdf"},
      {"tab\tcr\rdel\x7F.pdf", "tab cr del .pdf"},
      {std::string("nul") + std::string(1, '\0') + ".pdf", "nul .pdf"},
      {"c1\u0080\u0085\u0088\u009F.pdf", "c1    .pdf"},
      {"line\u2028para\u2029.pdf", "line para .pdf"},
      {"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl",
       "abcdefghijkl"},
      {"caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u00A0\u00A9.pdf",
       "caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u00A0\u00A9.pdf"},
      {"bad \xFF byte", "bad \xFF byte"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(blank_control_chars(c.text), c.shown) << c.text;
}

TEST(JoinLines, JoinsWithLineFeeds) {
  const std::vector<std::string> none;
  const std::vector<std::string> two = {"b", ""};
  EXPECT_EQ(join_lines("a", none), "a");
  EXPECT_EQ(join_lines("a", two), "a\nb\n");
  EXPECT_EQ(join_lines("", std::vector<std::string>{"cap"}), "\ncap");
}

TEST(EdgeLines, PicksFirstTwoThenLastTwoNonBlankLinesWithoutRepeats) {
  const std::vector<std::string_view> page = {"", "A", "  ", "B", "C", "D", ""};
  EXPECT_THAT(pick_edge_line_indices(page), ElementsAre(1, 3, 5, 4));
  const std::vector<std::string_view> one = {"A"};
  EXPECT_THAT(pick_edge_line_indices(one), ElementsAre(0));
  const std::vector<std::string_view> blank = {"", " \t", "\u3000"};
  EXPECT_THAT(pick_edge_line_indices(blank), IsEmpty());
  const std::vector<std::string_view> two = {"A", " ", "B"};
  EXPECT_THAT(pick_edge_line_indices(two), ElementsAre(0, 2));
  const std::vector<std::string_view> three = {"A", "B", "C"};
  EXPECT_THAT(pick_edge_line_indices(three), ElementsAre(0, 1, 2));
}

}  // namespace
}  // namespace vorn::text
