#include "core/query/snippet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorn::query {
namespace {

// ⟪ and ⟫ stand for the markers in expectations.
std::string show(std::string s) {
  for (auto [from, to] : {std::pair{std::string(kHighlightOpen), std::string("⟪")},
                          {std::string(kHighlightClose), std::string("⟫")}}) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at)) {
      s.replace(at, from.size(), to);
    }
  }
  return s;
}

HighlightTerm term(std::vector<std::string> words, std::string label, bool join = false) {
  HighlightTerm t;
  for (auto& w : words) t.words.push_back({HighlightWord{w, false}});
  t.label = std::move(label);
  t.join_span = join;
  return t;
}

const std::string kDiodeText =
    "The forward voltage of the diode is 0.7 V at 10 mA, and the forward current must stay below "
    "1 A.";

TEST(Snippet, WindowShowsDistinctTermsFromTheFirstAnchor) {
  const std::vector<HighlightTerm> terms{term({"forward", "voltage"}, "forward voltage"),
                                         term({"diode"}, "diode")};
  auto s = make_page_snippet(kDiodeText, terms, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "The ⟪forward⟫ ⟪voltage⟫ of the ⟪diode⟫ is 0.7 V at 10…");
}

TEST(Snippet, JoinedRunGetsOnePairOfMarkersAndLeadWords) {
  const std::vector<HighlightTerm> terms{term({"0", "7", "v"}, "0.7 V", true)};
  auto s = make_page_snippet(kDiodeText, terms, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "…of the diode is ⟪0.7 V⟫ at 10 mA, and the…");
}

TEST(Snippet, LaterWindowWithMoreDistinctLabelsWinsAndTiesKeepTheFirst) {
  const std::string text =
      "alpha one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
      "alpha beta";
  const std::vector<HighlightTerm> terms{term({"alpha"}, "alpha"), term({"beta"}, "beta")};
  auto s = make_page_snippet(text, terms, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "…ten eleven twelve thirteen fourteen ⟪alpha⟫ ⟪beta⟫");

  // Repeating one label adds nothing, so the first window stays.
  const std::string repeated = "alpha x y z w alpha alpha alpha";
  auto r = make_page_snippet(repeated, std::vector{term({"alpha"}, "alpha")}, {}, "");
  ASSERT_TRUE(r);
  EXPECT_TRUE(show(*r).starts_with("⟪alpha⟫ x"));
}

TEST(Snippet, JoinedRunCutByTheWindowEndIsClosedAtTheWindow) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "w" + std::to_string(i) + " ";
  const std::vector<HighlightTerm> terms{term({"w0"}, "w0"),
                                         term({"w11", "w12", "w13"}, "w11 w12 w13", true)};
  auto s = make_page_snippet(text, terms, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "⟪w0⟫ w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 ⟪w11⟫…");
}

TEST(Snippet, NothingMatchedGivesNoWindow) {
  const std::vector<HighlightTerm> terms{term({"zzz"}, "zzz")};
  EXPECT_FALSE(make_page_snippet(kDiodeText, terms, {}, ""));
  EXPECT_FALSE(make_page_snippet("", terms, {}, ""));
  EXPECT_FALSE(make_page_snippet("!!! ...", terms, {}, ""));
}

TEST(Snippet, HighlightSpansMarkWholeWordsInsideTheSpanAndDecideTheAnchor) {
  const std::string text = "supply 3.3 V to the pin";
  // Starts inside "supply": marking begins at "3", the first word starting in the span.
  const std::vector<WordSpan> spans{{2, 12}};
  auto s = make_page_snippet(text, {}, spans, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "supply ⟪3.3 V⟫ to the pin");
}

TEST(Snippet, TextWithMarkersIsStrippedAndItsSpansIgnored) {
  const std::string text = std::string("old ") + std::string(kHighlightOpen) + "mark" +
                           std::string(kHighlightClose) + " diode";
  const std::vector<WordSpan> spans{{0, 3}};
  auto s = make_page_snippet(text, std::vector{term({"diode"}, "diode")}, spans, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "old mark ⟪diode⟫");
}

TEST(Snippet, MatchesInsideTheAvoidTextCountHalf) {
  const std::string text =
      "Power Supply Design notes one two three four five six seven eight nine ten eleven twelve "
      "power rails";
  const std::vector<HighlightTerm> terms{term({"power"}, "power")};
  auto s = make_page_snippet(text, terms, {}, "Power Supply Design");
  ASSERT_TRUE(s);
  EXPECT_TRUE(show(*s).ends_with("⟪power⟫ rails")) << show(*s);
}

TEST(Snippet, CjkAnchorTakesTheLongWindowAndDropsZeroWidthSpaces) {
  std::string text;
  for (int i = 0; i < 15; ++i) text += "\u6587\u200B";
  text += "\u96FB\u200B\u5727";
  HighlightTerm t;
  t.words = {{HighlightWord{"\u96FB", false}}};
  t.label = "\u96FB";
  auto s = make_page_snippet(text, std::vector{t}, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->find("\u200B"), std::string::npos);
  // Forty words hold the whole text, and its fifteen letters before the hit fit the lead's room:
  // no ellipsis.
  EXPECT_FALSE(s->starts_with(kEllipsis));
}

// A row shows its snippet in one or two lines: the words before the hit take no more room than
// forty narrow letters (a CJK letter counts two), so that the hit shows whole, also where the
// window of a CJK hit starts among long Latin words or a hit at the end of the text takes its
// lead from far back.
TEST(Snippet, WordsBeforeTheHitTakeNoMoreThanTheLeadsRoom) {
  const std::string zw = "\u200B";
  HighlightTerm chinese;
  chinese.words = {{HighlightWord{"\u4E2D", false}}, {HighlightWord{"\u6587", false}}};
  chinese.label = "\u4E2D\u6587";
  chinese.in_sequence = true;
  const std::string mixed =
      "The following example is generated with zhfont loaded with option fakebold: "
      "\\usepackage[fakebold]{zhspacing} \u8FD9" +
      zw + "\u662F" + zw + "\u4E2D" + zw + "\u6587" + zw + "\u7684" + zw + "\u4F8B" + zw + "\u5B50";
  auto s = make_page_snippet(mixed, std::vector{chinese}, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s),
            "…usepackage[fakebold]{zhspacing} \u8FD9\u662F⟪\u4E2D⟫⟪\u6587⟫\u7684\u4F8B\u5B50");

  // A CJK hit at the end of the text: twenty letters of the thirty before it.
  std::string cjk;
  for (int i = 0; i < 30; ++i) cjk += "\u6587" + zw;
  cjk += "\u4E2D" + zw + "\u6587";
  auto c = make_page_snippet(cjk, std::vector{chinese}, {}, "");
  ASSERT_TRUE(c);
  std::string lead = "…";
  for (int i = 0; i < 20; ++i) lead += "\u6587";
  EXPECT_EQ(show(*c), lead + "⟪\u4E2D⟫⟪\u6587⟫");

  // Long words before a Latin hit.
  const std::string long_words =
      "internationalization characterization electroencephalography "
      "immunoelectrophoresis spectrophotometry diode";
  auto l = make_page_snippet(long_words, std::vector{term({"diode"}, "diode")}, {}, "");
  ASSERT_TRUE(l);
  EXPECT_EQ(show(*l), "…immunoelectrophoresis spectrophotometry ⟪diode⟫");
}

// The early stop must find exactly what the whole model marks: sequences that end on the last
// word or start on the first, prefixes, unordered slots, and terms longer than the text.
TEST(Snippet, MatchedWordTestAgreesWithTheModel) {
  HighlightTerm prefix = term({"volt"}, "volt");
  prefix.words[0][0].prefix = true;
  HighlightTerm any_order = term({"current", "diode"}, "current diode");
  any_order.in_sequence = false;
  HighlightTerm alternatives;
  alternatives.words = {{HighlightWord{"zener", false}, HighlightWord{"forward", false}},
                        {HighlightWord{"voltage", false}}};
  alternatives.label = "zener voltage";
  const std::vector<std::vector<HighlightTerm>> term_sets = {
      {},
      {term({"forward", "voltage"}, "a")},
      {term({"voltage", "forward"}, "b")},
      {term({"the", "forward"}, "c")},
      {term({"below", "1", "a"}, "d")},
      {term({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
             "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"},
            "e")},
      {prefix},
      {any_order},
      {alternatives},
      {term({"missing"}, "f"), term({"stay"}, "g")},
      {term({}, "h")},
      {term({"diode"}, "i"), term({"diode", "is", "0", "8"}, "j")},
  };
  const std::string texts[] = {kDiodeText,      "",       "Forward", "FORWARD VOLTAGE", "Volta",
                               "\u00E9t\u00E9", "one 1 a"};
  for (const auto& text : texts) {
    for (std::size_t k = 0; k < term_sets.size(); ++k) {
      const auto model = build_snippet(text, term_sets[k]);
      const bool marked =
          std::find(model.matched.begin(), model.matched.end(), true) != model.matched.end();
      EXPECT_EQ(has_matched_word(text, term_sets[k]), marked) << text << " / set " << k;
    }
  }
}

TEST(Snippet, MarkTermsComparesBytesAndJoinsPhrases) {
  PhraseGroup g{{WordSequence{{"Forward", "Volt"}, true}}, true, 0};
  EXPECT_EQ(show(mark_snippet_terms("The Forward Voltage and forward voltage", std::vector{g})),
            "The ⟪Forward Voltage⟫ and forward voltage");
  PhraseGroup single{{WordSequence{{"diode"}, false}}, false, 0};
  EXPECT_EQ(show(mark_snippet_terms("a diode\u200B\u6587 diodes", std::vector{single})),
            "a ⟪diode⟫\u6587 diodes");
}

// A word is marked with the marks it is spelt with (a Bengali nukta, a Devanagari virama, a Thai
// tone mark): a mark never stands after a marker on its own, where it would be drawn on a dotted
// circle.
TEST(Snippet, MarksEndWhereTheLetterEnds) {
  HighlightTerm bangla = term({"বাংলা"}, "বাংলা");
  bangla.words[0][0].prefix = true;
  auto s = make_page_snippet("আমি বাংলায\u09BC গান গাই", std::vector{bangla}, {}, "");
  ASSERT_TRUE(s);
  EXPECT_EQ(show(*s), "আমি ⟪বাংলায\u09BC⟫ গান গাই");
  auto thai = make_page_snippet("ที่\u200Bนี่", std::vector{term({"ที่"}, "ที่")}, {}, "");
  ASSERT_TRUE(thai);
  EXPECT_EQ(show(*thai), "⟪ที่⟫นี่");
  PhraseGroup hindi{{WordSequence{{"हिन"}, true}}, false, 0};
  EXPECT_EQ(show(mark_snippet_terms("हिन्दी भाषा", std::vector{hindi})), "⟪हिन्दी⟫ भाषा");
}

// Vowel signs are part of a word, as the index reads it: a page that writes "বাংলা" is marked
// where it does, and one that writes only "বিল" (the same consonants, other vowel signs) nowhere.
// Only the accents the index's tokenizer folds are read past.
TEST(Snippet, WordsReadWithoutTheirMarksOnlyWhereThePageLacksTheWord) {
  HighlightTerm bangla = term({"বাংলা"}, "বাংলা");
  bangla.words[0][0].prefix = true;
  auto both = make_page_snippet("আমি বাংলা কথা বিল", std::vector{bangla}, {}, "");
  ASSERT_TRUE(both);
  EXPECT_EQ(show(*both), "আমি ⟪বাংলা⟫ কথা বিল");
  auto only = make_page_snippet("কথা বিল", std::vector{bangla}, {}, "");
  EXPECT_TRUE(!only || show(*only).find("⟪") == std::string::npos) << (only ? show(*only) : "");
  // The stress accent of a Russian textbook is one the index leaves out of its token: the word
  // is found and marked where the page writes it.
  auto stressed = make_page_snippet(
      "\u043F\u0440\u0438\u0432\u0435\u0301\u0442 \u043C\u0438\u0440",
      std::vector{term({"\u043F\u0440\u0438\u0432\u0435\u0442"}, "привет")}, {}, "");
  ASSERT_TRUE(stressed);
  EXPECT_EQ(show(*stressed), "⟪\u043F\u0440\u0438\u0432\u0435\u0301\u0442⟫ \u043C\u0438\u0440");
}

TEST(Snippet, TrimAroundHighlightKeeps140CharactersAndNeverEndsInsideAMark) {
  auto make = [](std::size_t open_at, std::size_t total) {
    std::string s;
    for (std::size_t i = 0; i < total; ++i) {
      s += i == open_at ? std::string(kHighlightOpen) : std::string("x");
    }
    return s;
  };
  const std::string exact = make(1000, 140);
  EXPECT_EQ(trim_snippet_around_highlight(exact), exact);

  // First marker at 100 of 200: characters 60..199, no trailing ellipsis; the open stretch is
  // closed at the end.
  const std::string t1 = trim_snippet_around_highlight(make(100, 200));
  EXPECT_TRUE(t1.starts_with(kEllipsis));
  EXPECT_TRUE(t1.ends_with(kHighlightClose));
  EXPECT_EQ(t1.find(kHighlightOpen), kEllipsis.size() + 40);

  // First marker at 20: characters 0..139, then the ellipsis after the closing marker.
  const std::string t2 = trim_snippet_around_highlight(make(20, 200));
  EXPECT_FALSE(t2.starts_with(kEllipsis));
  EXPECT_TRUE(t2.ends_with(std::string(kHighlightClose) + std::string(kEllipsis)));

  std::string no_marks(200, 'y');
  const std::string t3 = trim_snippet_around_highlight(no_marks);
  EXPECT_EQ(t3, std::string(140, 'y') + std::string(kEllipsis));

  // A stretch that began before the cut is reopened at the front.
  std::string late = std::string(kHighlightOpen) + std::string(150, 'a') +
                     std::string(kHighlightClose) + std::string(100, 'b');
  const std::string t4 = show(trim_snippet_around_highlight(late));
  EXPECT_TRUE(t4.starts_with("⟪a")) << t4;
}

TEST(Snippet, ShortenGivesTwelveWordsWithEllipsisOnlyBeyond) {
  EXPECT_EQ(shorten_snippet_text("  "), "");
  EXPECT_EQ(shorten_snippet_text("a b c d e f g h i j k l"), "a b c d e f g h i j k l");
  EXPECT_EQ(shorten_snippet_text("a  b\n c d e f g h i j k l m"), "a b c d e f g h i j k l\u2026");
}

TEST(Snippet, CleanDropsTagsHashWordsAndCountingRuns) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\u2026Table 3 | 1 2 3 4 | ## Results *bold*\u2026",
       "\u2026Table 3 \u00B7 \u00B7 Results bold\u2026"},
      {"1 2", ""},
      {"page 7 8 of 9", "page 7 8 of 9"},
      {"2 4 6", "2 4 6"},
      {"+5 6 7", ""},
      {"x 4294967296 4294967297", "x 4294967296 4294967297"},
      {"see 8 9", "see"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_snippet_text(c.in), c.out) << c.in;
}

TEST(Snippet, StripMarkersKeepsTheSameBufferWithoutMarkers) {
  std::string plain = "no markers here at all, long enough to live on the heap";
  const char* data = plain.data();
  std::string out = strip_highlight_markers(std::move(plain));
  EXPECT_EQ(out.data(), data);
  EXPECT_EQ(strip_highlight_markers("a\uE000b\uE001c"), "abc");
}

}  // namespace
}  // namespace vorn::query
