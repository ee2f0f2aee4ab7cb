// Scripts written without spaces between words (Thai, Lao, Khmer, Myanmar) as office suites and
// text layout libraries print them: a glyph that stands for a mark and the letter after it, and
// lines broken inside a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode/unicode.h"
#include "tests/core/pdf/mapped_font_pdf.h"
#include "tests/core/pdf/read_page.h"

namespace vorn::pdf::testing {
namespace {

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
