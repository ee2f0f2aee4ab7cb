// Word gaps where a font's glyphs are not measured in thousandths of its size: Type 3 fonts whose
// glyph space is the producer's own (a mainframe's PDF library, Ghostscript's bitmap fonts from
// dvips), and a font whose program moves the pen otherwise than the file's widths do.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/core/pdf/read_page.h"
#include "tests/support/pdf_file.h"
#include "tests/support/type1_font.h"

namespace vorn::pdf {
namespace {

using namespace vorn::testing;
using namespace vorn::pdf::testing;

// A Type 3 font of the letters and the space that `lines` use. Each glyph is a bar drawn
// `letter` units wide, advancing `letter_width` units (`space_width` for the space, which draws
// nothing); `font_matrix` maps those units to text space. `kerns` puts TJ adjustments (in
// thousandths of text space) after the glyph at that place of each line.
struct Type3Page {
  std::vector<std::string> lines;
  std::string font_matrix;
  int letter_width = 22;
  int space_width = 11;
  int ink_height = 30;  // of a letter, in glyph units
  float size = 58;
  float leading = 80;
  // The glyph space's FontBBox: the letters' own when empty.
  std::string font_bbox;
  std::map<std::size_t, int> kerns;
};

std::string type3_page_pdf(const Type3Page& p) {
  std::map<char, int> codes;
  for (const std::string& line : p.lines) {
    for (const char c : line) codes.emplace(c, 0);
  }
  // Objects: 1 catalogue, 2 pages, 3 page, 4 content, 5 font, then a glyph procedure per char.
  std::vector<std::string> objects(5);
  std::string procs, differences, widths;
  const int first = codes.begin()->first, last = codes.rbegin()->first;
  for (auto& [c, object] : codes) {
    const bool space = c == ' ';
    const int w = space ? p.space_width : p.letter_width;
    const std::string proc = space ? std::to_string(w) + " 0 d0"
                                   : std::to_string(w) + " 0 0 0 " + std::to_string(w) + " " +
                                         std::to_string(p.ink_height) + " d1 1 0 " +
                                         std::to_string(w - 2) + " " +
                                         std::to_string(p.ink_height) + " re f";
    objects.push_back("<< /Length " + std::to_string(proc.size()) + " >>\nstream\n" + proc +
                      "\nendstream");
    object = static_cast<int>(objects.size());
    const std::string name = space ? "space" : std::string(1, c);
    procs += "/" + name + " " + std::to_string(object) + " 0 R ";
    differences += std::to_string(static_cast<int>(c)) + " /" + name + " ";
  }
  for (int c = first; c <= last; ++c) {
    const auto found = codes.find(static_cast<char>(c));
    widths += found == codes.end()  ? "0 "
              : found->first == ' ' ? std::to_string(p.space_width) + " "
                                    : std::to_string(p.letter_width) + " ";
  }
  std::string content;
  float y = 700;
  for (const std::string& line : p.lines) {
    std::string shown = "(";
    for (std::size_t k = 0; k < line.size(); ++k) {
      const char c = line[k];
      if (c == '(' || c == ')' || c == '\\') shown += '\\';
      shown += c;
      if (const auto kern = p.kerns.find(k); kern != p.kerns.end()) {
        shown += ") " + std::to_string(kern->second) + " (";
      }
    }
    shown += ")";
    content += "BT /F1 " + std::to_string(p.size) + " Tf 20 " + std::to_string(y) + " Td [" +
               shown + "] TJ ET\n";
    y -= p.leading;
  }
  const std::string bbox = p.font_bbox.empty() ? "[0 0 " + std::to_string(p.letter_width) + " " +
                                                     std::to_string(p.ink_height) + "]"
                                               : p.font_bbox;
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
      ">> >> /Contents 4 0 R >>";
  objects[3] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  objects[4] = "<< /Type /Font /Subtype /Type3 /FontBBox " + bbox + " /FontMatrix [" +
               p.font_matrix + "] /CharProcs << " + procs +
               ">> /Encoding << /Type /Encoding /Differences [" + differences + "] >> /FirstChar " +
               std::to_string(first) + " /LastChar " + std::to_string(last) + " /Widths [" +
               widths + "] /Resources << >> >>";
  return assemble_pdf(objects);
}

// A bank statement's PDF library draws its lines in a Type 3 font whose glyph space is not a
// thousandth of the size (0.0042 at 58 pt: letters 22 units, the space 11) and its word spaces
// as the font's space glyph. The space moves the pen by its width: each is a word gap, however
// small it is for the size set. So is a space of a twentieth of an em in a font of ordinary
// measure. (A browser's space glyph the next glyph is drawn over parts nothing: see the
// browser's soft hyphens.)
TEST(GlyphSpaces, ASpaceGlyphThatMovesThePenByItsWidthIsAWordGap) {
  const std::vector<std::string> lines = {"We will begin charging interest on these checks",
                                          "For customers who qualify for benefits"};
  struct Case {
    const char* name;
    std::string font_matrix;
    int letter_width, space_width;
    float size;
  };
  const Case cases[] = {{"small glyph space", "0.0042 0 0 0.0042 0 0", 22, 11, 58},
                        {"narrow space", "0.001 0 0 0.001 0 0", 500, 46, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type3Page p;
    p.lines = lines;
    p.font_matrix = c.font_matrix;
    p.letter_width = c.letter_width;
    p.space_width = c.space_width;
    p.ink_height = c.letter_width * 3 / 2;
    p.size = c.size;
    p.leading = c.size * 1.4f;
    ReadPage page(type3_page_pdf(p));
    EXPECT_EQ(page.text(), lines[0] + "\n" + lines[1]);
    EXPECT_EQ(page.marks("customers").size(), 1u);
    EXPECT_EQ(page.marks("interest").size(), 1u);
  }
}

// A page as a word processor writes it in a Type 1 font it converted: every glyph of the program
// an em wide, the real widths in /Widths, the pen moved by them. The "fi" ligature is one glyph
// (code 1) spanned by an /ActualText of its two letters.
std::string converted_type1_page(const std::string& before, const std::string& after) {
  std::map<char, int> codes;
  std::vector<Type1Glyph> glyphs = {{"bad2501", 1000, 1}};
  std::map<int, int> widths = {{1, 560}};
  std::string to_unicode;
  auto shown = [&](const std::string& text) {
    std::string hex = "<";
    for (const char c : text) {
      auto [at, added] = codes.try_emplace(c, static_cast<int>(codes.size()) + 2);
      if (added) {
        glyphs.push_back({"bad" + std::to_string(2500 + at->second), 1000, at->second, c == ' '});
        widths[at->second] = c == ' ' ? 250 : c == 'i' || c == 'l' ? 280 : 500;
        char entry[24];
        std::snprintf(entry, sizeof entry, "<%02X> <%04X>\n", at->second, c);
        to_unicode += entry;
      }
      char code[4];
      std::snprintf(code, sizeof code, "%02X", at->second);
      hex += code;
    }
    return hex + ">";
  };
  const std::string content = "BT /F1 12 Tf 72 700 Td " + shown(before) +
                              " Tj /Span << /ActualText (fi) >> BDC <01> Tj EMC " + shown(after) +
                              " Tj ET";
  std::string width_list;
  for (int code = 0; code < 256; ++code) {
    const auto found = widths.find(code);
    width_list += std::to_string(found == widths.end() ? 0 : found->second) + " ";
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS "
      "def /CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange\n" +
      std::to_string(codes.size()) + " beginbfchar\n" + to_unicode +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       stream(content),
       "<< /Type /Font /Subtype /Type1 /BaseFont /BAAAAA+ConvertedSerif /FirstChar 0 /LastChar "
       "255 /Widths [" +
           width_list + "] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>",
       "<< /Type /FontDescriptor /FontName /BAAAAA+ConvertedSerif /Flags 4 /FontBBox [0 -200 "
       "1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 7 "
       "0 R >>",
       type1_font_file(type1_font_program("BAAAAA+ConvertedSerif", glyphs)), stream(cmap)});
}

// The text of an /ActualText span is laid over the room its glyphs take, which ends where the
// file's widths end the last of them: by the program's em the span's letters would reach over
// the next ones, and "find" would read as two words.
TEST(GlyphSpaces, AnActualTextSpanTakesTheRoomTheFilesWidthsGiveItsGlyphs) {
  ReadPage page(converted_type1_page("Please ", "nd the file."));
  EXPECT_EQ(page.text(), "Please find the file.");
  EXPECT_EQ(texts(page.words()), (std::vector<std::string>{"Please", "find", "the", "file."}));
  EXPECT_EQ(page.marks("find").size(), 1u);
}

}  // namespace
}  // namespace vorn::pdf
