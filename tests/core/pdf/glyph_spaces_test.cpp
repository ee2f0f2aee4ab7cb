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

// A Type 3 font (/F1) of the chars `content` draws, each advancing its width in `widths` (glyph
// units), on a letter page. A letter draws a box of ink `ink_height` units tall, or a bitmap of
// that size as Ghostscript writes a PK font's glyph; the space draws nothing.
struct Type3Font {
  std::map<char, int> widths;
  std::string matrix;  // the FontMatrix's numbers
  std::string bbox;    // the FontBBox's numbers
  int ink_height = 30;
  bool bitmaps = false;
  // A ToUnicode map that gives "c" a carriage return and nothing else, as Ghostscript writes one
  // for some PK fonts.
  bool c_as_carriage_return = false;
};

// The glyph list's name of an ASCII char.
std::string glyph_name(char c) {
  static const char* const kDigits[] = {"zero", "one", "two",   "three", "four",
                                        "five", "six", "seven", "eight", "nine"};
  const std::map<char, const char*> marks = {{' ', "space"},     {'.', "period"},
                                             {',', "comma"},     {'-', "hyphen"},
                                             {'(', "parenleft"}, {')', "parenright"}};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  const auto mark = marks.find(c);
  return mark == marks.end() ? std::string(1, c) : mark->second;
}

std::string type3_page_pdf(const Type3Font& font, const std::string& content) {
  // Objects: 1 catalogue, 2 pages, 3 page, 4 content, 5 font, then a glyph procedure per char.
  std::vector<std::string> objects(5);
  std::string procs, differences, widths;
  for (const auto& [c, w] : font.widths) {
    std::string proc = std::to_string(w) + " 0 d0";
    if (c != ' ') {
      const std::string h = std::to_string(font.ink_height), iw = std::to_string(w - 2);
      proc = std::to_string(w) + " 0 0 0 " + iw + " " + h + " d1 ";
      proc += font.bitmaps ? iw + " 0 0 " + h + " 0 0 cm BI /IM true /W 8 /H 8 /BPC 1 ID " +
                                 std::string(8, '\xA5') + " EI"
                           : "0 0 " + iw + " " + h + " re f";
    }
    objects.push_back(stream_of(proc));
    const std::string name = glyph_name(c);
    procs += "/" + name + " " + std::to_string(objects.size()) + " 0 R ";
    differences += std::to_string(static_cast<int>(c)) + " /" + name + " ";
  }
  const int first = font.widths.begin()->first, last = font.widths.rbegin()->first;
  for (int c = first; c <= last; ++c) {
    const auto found = font.widths.find(static_cast<char>(c));
    widths += std::to_string(found == font.widths.end() ? 0 : found->second) + " ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
      ">> >> /Contents 4 0 R >>";
  objects[3] = stream_of(content);
  std::string to_unicode;
  if (font.c_as_carriage_return) {
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapType 2 def /CMapName "
        "/R1 def 1 begincodespacerange <00><ff> endcodespacerange 1 beginbfrange <63><63><000d> "
        "endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
    objects.push_back(stream_of(cmap));
    to_unicode = " /ToUnicode " + std::to_string(objects.size()) + " 0 R";
  }
  objects[4] = "<< /Type /Font /Subtype /Type3 /FontBBox [" + font.bbox + "] /FontMatrix [" +
               font.matrix + "] /CharProcs << " + procs +
               ">> /Encoding << /Type /Encoding /Differences [" + differences + "] >> /FirstChar " +
               std::to_string(first) + " /LastChar " + std::to_string(last) + " /Widths [" +
               widths + "] /Resources << >>" + to_unicode + " >>";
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
    std::string matrix;
    int letter_width, space_width;
    float size;
  };
  const Case cases[] = {{"small glyph space", "0.0042 0 0 0.0042 0 0", 22, 11, 58},
                        {"narrow space", "0.001 0 0 0.001 0 0", 500, 46, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Type3Font font;
    font.matrix = c.matrix;
    font.ink_height = c.letter_width * 3 / 2;
    font.bbox = "0 0 " + std::to_string(c.letter_width) + " " + std::to_string(font.ink_height);
    std::string content;
    float y = 700;
    for (const std::string& line : lines) {
      for (const char ch : line) font.widths[ch] = ch == ' ' ? c.space_width : c.letter_width;
      content += "BT /F1 " + std::to_string(c.size) + " Tf 20 " + std::to_string(y) + " Td " +
                 pdf_string(line) + " Tj ET\n";
      y -= c.size * 1.4f;
    }
    ReadPage page(type3_page_pdf(font, content));
    EXPECT_EQ(page.text(), lines[0] + "\n" + lines[1]);
    EXPECT_EQ(page.marks("customers").size(), 1u);
    EXPECT_EQ(page.marks("interest").size(), 1u);
  }
}

// dvips sets a PK font's glyphs in pieces, each placed where its own rounding to the device's
// pixels puts it, and Ghostscript writes them as a Type 3 font of bitmaps: a glyph space of 100
// units to the em of 12 pt type, the font set at 0.12 (its box a thousand units tall), each piece
// shown by a Td of its own. A kern or a pixel's drift between the pieces of a word is no word
// gap: the word is stored, marked and copied whole, and its box is as tall as its type. A '|'
// parts a word's pieces in `lines`.
std::string dvips_bitmap_page(const std::vector<std::string>& lines, bool c_as_carriage_return) {
  Type3Font font;
  font.matrix = "1 0 0 -1 0 0";
  font.bbox = "0 0 1000 1000";
  font.ink_height = 68;
  font.bitmaps = true;
  font.c_as_carriage_return = c_as_carriage_return;
  auto width = [](char c) {
    if (c == 'm' || c == 'w') return 80;
    if (c == 'i' || c == 'l' || c == '.' || c == 'j') return 27;
    if (c == 't' || c == 'f' || c == 'r' || c == '(' || c == ')' || c == '-') return 38;
    if (c >= 'A' && c <= 'Z') return 70;
    return 50;
  };
  // In the page's space after Ghostscript's two scales (0.12, then 8.33333): points.
  std::string content = "q 0.12 0 0 0.12 0 0 cm\nq 8.33333 0 0 8.33333 0 0 cm BT\n/F1 0.12 Tf\n";
  const float kerns[] = {-0.36f, -0.72f, 0.12f};
  int kern = 0;
  float y = 100;
  for (const std::string& line : lines) {
    content += "1 0 0 -1 72 " + std::to_string(792 - y) + " Tm\n";
    std::string piece;
    float step = 0;  // to the piece from the start of the one before
    auto show = [&](float gap) {
      content += std::to_string(step) + " 0 Td " + pdf_string(piece) + " Tj\n";
      step = gap;
      for (const char c : piece) step += 0.12f * static_cast<float>(width(c));
      piece.clear();
    };
    for (const char c : line) {
      if (c == '|' || c == ' ') {
        show(c == ' ' ? 3.9f : kerns[kern++ % 3]);
        continue;
      }
      piece += c;
      font.widths[c] = width(c);
    }
    show(0);
    y += 20.4f;
  }
  content += "ET\nQ\nQ\n";
  return type3_page_pdf(font, content);
}

TEST(GlyphSpaces, ABitmapFontsPiecesAKernApartAreOneWord) {
  ReadPage page(dvips_bitmap_page({"The pst-sigsys P|ac|k|age (v|ersion 1.4)",
                                   "Num|b|er of P|ole-Zero pairs in a Butterw|orth filter",
                                   "Con|v|erter and F|ourier transforms of a sequence"},
                                  false));
  EXPECT_EQ(page.text(),
            "The pst-sigsys Package (version 1.4)\n"
            "Number of Pole-Zero pairs in a Butterworth filter\n"
            "Converter and Fourier transforms of a sequence");
  EXPECT_EQ(page.marks("number").size(), 1u);
  EXPECT_EQ(page.marks("butterworth").size(), 1u);
  const auto words = page.words();
  ASSERT_EQ(words.size(), 20u);
  const NormRect number = box_of(words, "Number");
  EXPECT_LT((number.y1 - number.y0) * 792, 16.0f);
  EXPECT_EQ(copy_of_drag(words, number.x0, (number.y0 + number.y1) / 2, number.x1,
                         (number.y0 + number.y1) / 2),
            "Number");
}

// Where Ghostscript's map gives the font's "c" a carriage return, the glyph shows no line's end:
// the line and its words stand as drawn, the letter left out.
TEST(GlyphSpaces, AGlyphMappedToALinesEndBreaksNoLine) {
  ReadPage page(dvips_bitmap_page({"a collection of blo|c|ks and a sequence"}, true));
  EXPECT_EQ(page.text(), "a olletion of bloks and a sequene");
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
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       stream_of(content),
       "<< /Type /Font /Subtype /Type1 /BaseFont /BAAAAA+ConvertedSerif /FirstChar 0 /LastChar "
       "255 /Widths [" +
           width_list + "] /FontDescriptor 6 0 R /ToUnicode 8 0 R >>",
       "<< /Type /FontDescriptor /FontName /BAAAAA+ConvertedSerif /Flags 4 /FontBBox [0 -200 "
       "1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 7 "
       "0 R >>",
       type1_font_file(type1_font_program("BAAAAA+ConvertedSerif", glyphs)),
       to_unicode_stream(to_unicode, codes.size(), false)});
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
