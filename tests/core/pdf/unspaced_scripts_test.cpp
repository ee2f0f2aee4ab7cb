// Scripts written without spaces between words (Thai, Lao, Khmer, Myanmar) as office suites and
// text layout libraries print them: a glyph that stands for a mark and the letter after it, and
// lines broken inside a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cli/pdf_writer.h"
#include "core/unicode/unicode.h"
#include "tests/core/pdf/read_page.h"
#include "tests/support/truetype_font.h"

namespace vorn::pdf::testing {
namespace {

using vorn::testing::TrueTypeGlyph;

// A glyph of the font: the chars its ToUnicode entry gives, its advance in thousandths of an
// em (0 for a mark drawn over the letter before it).
struct MappedGlyph {
  std::u32string chars;
  int width = 560;
};

std::string hex16(char32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(c));
  return b;
}

// A page as LibreOffice prints it: an embedded TrueType subset under a simple encoding with a
// ToUnicode map, each line's glyphs in the order the font's shaping put them, 10 pt, one line
// of `lines` under the other from the top.
std::string mapped_font_pdf(const std::vector<std::vector<MappedGlyph>>& lines) {
  namespace pdf = cli::pdf;
  std::vector<TrueTypeGlyph> glyphs;
  std::vector<std::u32string> chars_of;  // by code - 33
  std::string content, widths, to_unicode;
  float y = 740;
  for (const auto& line : lines) {
    content += "BT /F1 10 Tf 1 0 0 1 72 " + std::to_string(y) + " Tm <";
    for (const MappedGlyph& g : line) {
      std::size_t k = 0;
      while (k < chars_of.size() && chars_of[k] != g.chars) ++k;
      char code[4];
      std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(33 + k));
      if (k == chars_of.size()) {
        chars_of.push_back(g.chars);
        const bool blank = g.chars == U" ";
        glyphs.push_back(
            {"g" + std::to_string(k + 1), g.width, static_cast<int>(33 + k), g.width == 0, blank});
        widths += std::to_string(g.width) + " ";
        std::string utf16;
        for (const char32_t c : g.chars) utf16 += hex16(c);
        to_unicode += std::string("<") + code + "> <" + utf16 + ">\n";
      }
      content += code;
    }
    content += "> Tj ET\n";
    y -= 14;
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType "
      "2 def 1 begincodespacerange <00> <FF> endcodespacerange\n" +
      std::to_string(chars_of.size()) + " beginbfchar\n" + to_unicode +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  pdf::Document doc;
  doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
  doc.add(pdf::dict({{"Type", "/Pages"}, {"Kids", "[3 0 R]"}, {"Count", "1"}}));
  doc.add(pdf::dict({{"Type", "/Page"},
                     {"Parent", pdf::ref(2)},
                     {"MediaBox", "[0 0 612 792]"},
                     {"Resources", "<< /Font << /F1 4 0 R >> >>"},
                     {"Contents", pdf::ref(8)}}));
  doc.add(
      "<< /Type /Font /Subtype /TrueType /BaseFont /BAAAAA+NotoSansKhmer-Regular /FirstChar "
      "33 /LastChar " +
      std::to_string(32 + chars_of.size()) + " /Widths [" + widths +
      "] /FontDescriptor 5 0 R /ToUnicode 7 0 R >>");
  doc.add(
      "<< /Type /FontDescriptor /FontName /BAAAAA+NotoSansKhmer-Regular /Flags 4 /FontBBox [-200 "
      "-200 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 460 /StemV 70 "
      "/FontFile2 6 0 R >>");
  doc.add_stream({}, vorn::testing::truetype_font_program(glyphs));
  doc.add_stream({}, cmap);
  doc.add_stream({}, content);
  doc.set_root(1);
  return doc.save();
}

// The glyphs of `text`, one a char, marks of no width; `joined` (a mark and the letter after
// it) are one glyph as wide as a narrow letter.
std::vector<MappedGlyph> shaped(const std::string& text,
                                const std::vector<std::u32string>& joined) {
  std::vector<MappedGlyph> out;
  std::u32string chars;
  for (std::size_t i = 0; i < text.size();) chars.push_back(unicode::decode_utf8(text, i));
  for (std::size_t i = 0; i < chars.size();) {
    bool one = false;
    for (const std::u32string& j : joined) {
      if (chars.compare(i, j.size(), j) == 0) {
        out.push_back({j, 302});
        i += j.size();
        one = true;
        break;
      }
    }
    if (one) continue;
    const char32_t c = chars[i++];
    const bool mark = (c >= 0x17B7 && c <= 0x17BD) || (c >= 0x17C6 && c <= 0x17D3) || c == 0x0E31 ||
                      (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
    out.push_back({std::u32string(1, c), c == U' ' ? 250 : mark ? 0 : 600});
  }
  return out;
}

// LibreOffice draws a Khmer coeng and the consonant under it ("្ស") as one glyph after the
// letter it joins, which its map gives as both chars in their order: the word reads as written
// ("សិស្សជា", not "សិស ស្ជា" with the coeng moved behind its consonant and a space before it).
TEST(UnspacedScripts, AKhmerCoengGlyphOfTwoCharsStaysInItsWord) {
  const std::string line = "សិស្សជាច្រើន ភាសាខ្មែរ";
  ReadPage page(mapped_font_pdf({shaped(line, {U"្ស", U"្រ", U"្ម"})}));
  EXPECT_EQ(page.text(), line);
  EXPECT_EQ(texts(page.words()), (std::vector<std::string>{"សិស្សជាច្រើន", "ភាសាខ្មែរ"}));
}

// A text layout library wraps Thai inside a word where its dictionary lacks it, with no hyphen
// ("สิ่งแว / ดล้อม"): the rest of the word goes up to the line where it began, and the word is
// stored whole. A line that ends between two words keeps its words.
TEST(UnspacedScripts, AThaiWordBrokenAtALinesEndIsStoredWhole) {
  struct Case {
    std::string first, second, stored;
  };
  const Case cases[] = {
      {"ประเทศไทยมีการรักษาสิ่งแว", "ดล้อมเป็นเรื่องใหญ่", "ประเทศไทยมีการรักษาสิ่งแวดล้อม\nเป็นเรื่องใหญ่"},
      {"ประเทศไทยมีการรักษาสิ่งแวดล้อม", "เป็นเรื่องใหญ่", "ประเทศไทยมีการรักษาสิ่งแวดล้อม\nเป็นเรื่องใหญ่"},
      // A heading, or a line that ends in a stop or a number, ends its words.
      {"บทที่ ๑", "สิ่งที่ควรรู้เบื้องต้นของภาษาไทย", "บทที่ ๑\nสิ่งที่ควรรู้เบื้องต้นของภาษาไทย"},
      {"ของประเทศไทยมีภาษาไทยได้แก่:", "การใช้ภาษา", "ของประเทศไทยมีภาษาไทยได้แก่:\nการใช้ภาษา"},
      {"ก. รายการที่หก", "ข. รายการที่เจ็ด", "ก. รายการที่หก\nข. รายการที่เจ็ด"},
      {"กก. รายการที่สอง", "กข. รายการที่สาม", "กก. รายการที่สอง\nกข. รายการที่สาม"},
      {"ประเทศไทย มีภาษาราช", "การ", "ประเทศไทย มีภาษาราชการ"},
      {"ภาษาไทย TeX", "ภาษาไทย", "ภาษาไทย TeX\nภาษาไทย"},
      {"ภาษาไทย ผู้ใหญ่", "ພາສາລາວ", "ภาษาไทย ผู้ใหญ่\nພາສາລາວ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ReadPage page(mapped_font_pdf({shaped(c.first, {}), shaped(c.second, {})}));
    EXPECT_EQ(page.text(), c.stored);
  }
}

}  // namespace
}  // namespace vorn::pdf::testing
