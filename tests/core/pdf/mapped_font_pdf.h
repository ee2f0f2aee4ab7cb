#pragma once
// A page of text in any script as office suites print it: an embedded TrueType subset under a
// simple encoding whose ToUnicode map gives each glyph's chars.
#include <cstdio>
#include <string>
#include <vector>

#include "core/cli/pdf_writer.h"
#include "core/unicode/unicode.h"
#include "tests/support/truetype_font.h"

namespace vorn::pdf::testing {

// A glyph of the font: the chars its ToUnicode entry gives, its advance in thousandths of an
// em (0 for a mark drawn over the letter before it).
struct MappedGlyph {
  std::u32string chars;
  int width = 560;
};

inline std::string hex16(char32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(c));
  return b;
}

// A page as LibreOffice prints it: an embedded TrueType subset under a simple encoding with a
// ToUnicode map, each line's glyphs in the order the font's shaping put them, 10 pt, one line
// of `lines` under the other from the top.
inline std::string mapped_font_pdf(const std::vector<std::vector<MappedGlyph>>& lines) {
  namespace pdf = cli::pdf;
  std::vector<vorn::testing::TrueTypeGlyph> glyphs;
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

// The glyphs of `text` drawn in its order, one a char: a mark over or under its letter (and a
// format char) of no width, a space narrower than a letter.
inline std::vector<MappedGlyph> glyphs_of(const std::string& text) {
  std::vector<MappedGlyph> out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    out.push_back({std::u32string(1, c), c == U' '                        ? 250
                                         : unicode::is_zero_width_char(c) ? 0
                                                                          : 600});
  }
  return out;
}

}  // namespace vorn::pdf::testing
