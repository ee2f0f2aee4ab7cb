// Words broken at a line's end: where the file marks the break (a browser's zero-width space),
// and where the words of the page and the document tell a word's break from a compound's own
// hyphen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode/unicode.h"
#include "core/worker/extract.h"
#include "tests/core/pdf/read_page.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf {
namespace {

using namespace vorn::testing;
using namespace vorn::pdf::testing;

// A page as a browser prints it, one entry of `lines` a line, 14 pt. A '|' stands for a
// zero-width space the HTML gives (&#8203;): the browser draws the font's space glyph there,
// spanned by an /ActualText of U+200B, and the next glyph where that space starts (a TJ that
// moves back by the space's 278 thousandths of Helvetica's em).
std::string browser_lines_pdf(const std::vector<std::string>& lines) {
  std::string content;
  float y = 720;
  for (const std::string& line : lines) {
    content += "BT /F1 14 Tf 72 " + std::to_string(y) + " Td ";
    std::size_t from = 0;
    for (std::size_t bar = line.find('|'); from <= line.size(); bar = line.find('|', from)) {
      content +=
          pdf_string(line.substr(from, bar == std::string::npos ? bar : bar - from)) + " Tj ";
      if (bar == std::string::npos) break;
      content += "/Span<</ActualText <FEFF200B> >> BDC [( ) 278] TJ EMC ";
      from = bar + 1;
    }
    content += "ET\n";
    y -= 22;
  }
  return standard_fonts_pdf(content);
}

// A browser breaks a long compound at a zero-width space it was given, where the line ends
// (after "Gemeinde"): the word goes on on the next line, stored, marked and copied whole, as the
// zero-width spaces inside a line leave it whole. One before the line's last word parts nothing
// either.
TEST(BrowserBreaks, AZeroWidthSpaceAtALinesEndGoesOnWithTheWord) {
  ReadPage page(browser_lines_pdf(
      {"Die Ge|mein|de|", "rats|sit|zung beginnt um acht", "Uhr im Rat|", "haus."}));
  EXPECT_EQ(page.text(), "Die Gemeinderatssitzung\nbeginnt um acht\nUhr im Rathaus.");
  EXPECT_EQ(page.marks("gemeinderatssitzung").size(), 2u);
  EXPECT_EQ(page.marks("rathaus").size(), 2u);
  const auto words = page.words();
  const NormRect first = box_of(words, "Die");
  const NormRect last = box_of(words, "haus.");
  EXPECT_EQ(
      copy_of_drag(words, first.x0, (first.y0 + first.y1) / 2, last.x1, (last.y0 + last.y1) / 2),
      "Die Gemeinderatssitzung\nbeginnt um acht\nUhr im Rathaus.");
}

// The pages of `lines` (10 pt Helvetica, one entry a page) as the worker stores them: each break
// read by the words of the whole document.
std::vector<std::string> stored_pages(const std::vector<std::vector<std::string>>& pages) {
  FixtureDocument doc;
  for (const auto& lines : pages) {
    FixturePage page;
    page.content = paragraph(72, 700, lines, 10);
    doc.pages.push_back(page);
  }
  auto engine = *Engine::create();
  auto opened = engine->open_memory(std::make_shared<const std::string>(build_pdf(doc)));
  EXPECT_TRUE(opened);
  std::vector<std::string> texts;
  if (!opened) return texts;
  for (const protocol::ExtractedPage& page : worker::extract_pages(*opened, "").pages) {
    texts.push_back(page.text);
  }
  return texts;
}

// A hyphen at a line's end before a conjunction is a suspended one ("Vor- und"), unless the
// document writes the word whole ("operand", "Kürbis", "thousand") or with that hyphen
// ("bitops-bitwise-and"): its own word wins, on its page or on another.
TEST(BrokenWords, TheDocumentsWordWinsOverAConjunctionAfterTheBreak) {
  const std::vector<std::string> texts =
      stored_pages({{"PostScript oper-", "and stack: the operand is popped. See Vor-",
                     "und Fruehgeschichte, pre-", "and post-war maps, a thous-",
                     "and times, the bitops-bitwise-", "and rule, and a Kuer-", "bis soup."},
                    {"A thousand bitops-bitwise-and rules and a Kuerbis."}});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "PostScript operand\nstack: the operand is popped. See Vor-\nund Fruehgeschichte, "
            "pre-\nand post-war maps, a thousand\ntimes, the bitops-bitwise-and\nrule, and a "
            "Kuerbis\nsoup.");
  // The page alone has the words it writes itself.
  FixtureDocument first;
  FixturePage page;
  page.content = paragraph(72, 700, {"PostScript oper-", "and stack: the operand is popped."}, 10);
  first.pages.push_back(page);
  EXPECT_EQ(ReadPage(build_pdf(first)).text(), "PostScript operand\nstack: the operand is popped.");
}

// Two words of the document broken at a hyphen between them, the word whole nowhere: a compound
// where the document writes the two as a phrase, twice or more ("math mode"), the break of one
// word where it does once at most ("some times").
TEST(BrokenWords, APhraseTheDocumentWritesKeepsItsCompoundsHyphen) {
  const std::vector<std::string> texts = stored_pages(
      {{"Switch to math-", "mode first, and some-", "times back."},
       {"In math mode the space is ignored; math mode ends at the next sign.", "At some times."}});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Switch to math-mode\nfirst, and sometimes\nback.");
}

// A short first piece ("of", "re", "in", "out", "left") is a word of the document and forms
// compounds of its own ("out-of-band", "re-run", "built-in", "left-to-right"): where the
// document writes the joined word whole, that word is the break's reading, also where it writes
// it with the hyphen as often ("re-written" once beside "rewritten" once). Before a capital the
// pieces are a compound's, which a command's name writes whole ("Meta-Comment", "MetaComment").
TEST(BrokenWords, AShortFirstPieceJoinsWhereTheDocumentWritesTheWordWhole) {
  const std::vector<std::string> texts = stored_pages(
      {{"It is of-", "ten said that we re-", "solve an in-", "complete list out-",
        "side the box, re-", "written at the left-", "most edge of a Meta-", "Comment line."},
       {"Often we resolve an incomplete list outside, rewritten once and re-written once,",
        "leftmost and left-most; out-of-band, re-run, built-in, left-to-right, of ten, solve,",
        "complete, side, written, most, a Meta-Comment by the command MetaComment."}});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "It is often\nsaid that we resolve\nan incomplete\nlist outside\nthe box, "
            "rewritten\nat the leftmost\nedge of a Meta-Comment\nline.");
}

// An agglutinative language's ending after the break: the document writes the word whole in
// another form, the stem and half of the piece after the break or more ("metinde" beside
// "metin-" "den", "asiasana" beside "asia-" "sanaa"), though both pieces are words of it (a
// suffix after an apostrophe, "PDF'den") and one of them forms compounds.
TEST(BrokenWords, AnEndingAfterTheBreakOfAWordWrittenWholeJoinsIt) {
  const std::vector<std::string> texts = stored_pages(
      {{"Bu metin-", "den sonra, asia-", "sanaa haku."},
       {"Bu metin ve metinde, PDF'den metin-tabanli, asiasana ja asia-kirja, sanaa."}});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Bu metinden\nsonra, asiasanaa\nhaku.");
}

}  // namespace
}  // namespace vorn::pdf
