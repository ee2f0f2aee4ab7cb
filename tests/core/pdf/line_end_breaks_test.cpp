// Words broken at a line's end: where the file marks the break (a browser's zero-width space),
// and where the words of the page and the document tell a word's break from a compound's own
// hyphen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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

// A page as a browser prints it (14 pt, one entry of `lines` a line): a font under Identity-H with
// a ToUnicode map, each glyph placed by its own Td from the one before. A '|' stands for a
// zero-width space the HTML gives (&#8203;): the browser draws the font's space glyph there,
// spanned by an /ActualText of U+200B, and the next glyph where that space starts.
std::string browser_lines_pdf(const std::vector<std::string>& lines) {
  std::map<char32_t, int> gids = {{U' ', 3}};
  auto gid = [&](char32_t c) {
    return gids.try_emplace(c, static_cast<int>(gids.size()) + 3).first->second;
  };
  auto advance = [](char32_t c) { return c == U' ' ? 4.85f : c == U'i' ? 5.97f : 9.98f; };
  auto glyph = [](int g) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%04X>", g);
    return std::string(hex);
  };
  std::string content;
  float y = 720;
  for (const std::string& line : lines) {
    content += "BT /F1 14 Tf 1 0 0 1 72 " + std::to_string(y) + " Tm\n";
    float step = 0;  // from the glyph before to this one
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = unicode::decode_utf8(line, i);
      if (c == U'|') {
        content += "/Span<</ActualText <FEFF200B> >> BDC\n" + std::to_string(step) + " 0 Td " +
                   glyph(3) + " Tj\nEMC\n";
        step = 0;
        continue;
      }
      content += std::to_string(step) + " 0 Td " + glyph(gid(c)) + " Tj\n";
      step = advance(c);
    }
    content += "ET\n";
    y -= 22;
  }
  std::string widths, to_unicode;
  for (const auto& [c, g] : gids) {
    widths += std::to_string(g) + " [" + std::to_string(int(advance(c) / 14 * 1000)) + "] ";
    to_unicode += glyph(g) + " <" + utf16_hex(c) + ">\n";
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType "
      "2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(gids.size()) + " beginbfchar\n" + to_unicode +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       stream(content),
       "<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+NotoSerif-Regular /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+NotoSerif-Regular /CIDSystemInfo "
       "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [" +
           widths + "] >>",
       "<< /Type /FontDescriptor /FontName /AAAAAA+NotoSerif-Regular /Flags 4 /FontBBox [-200 "
       "-300 1200 1000] /ItalicAngle 0 /Ascent 1000 /Descent -300 /CapHeight 700 /StemV 80 >>",
       stream(cmap)});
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
