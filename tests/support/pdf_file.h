#pragma once
// A small hand-written PDF from its numbered objects: object i + 1 is objects[i] and object 1
// is the catalogue. The file around them comes from the self-check's own PDF writer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/cli/pdf_writer.h"
#include "core/unicode/unicode.h"

namespace vorn::testing {

inline std::string assemble_pdf(const std::vector<std::string>& objects) {
  cli::pdf::Document document;
  for (const std::string& object : objects) document.add(object);
  document.set_root(1);
  return document.save();
}

// A content stream of `words` words ("w0 w1 ...") in lines of 100, in type too small to read
// (Helvetica as /F1 at 2 pt): little for the PDF engine to hold, much for the characters read
// from it and the words, lines and text made of them. Each line is a text object of its own, or
// with `one_text_object` every line is in one, as a generator's listing writes a page.
inline std::string tiny_words_content(int words, bool one_text_object = false) {
  std::string content = one_text_object ? "BT /F1 2 Tf 10 780 Td\n" : "";
  double y = 780;
  for (int w = 0; w < words; w += 100) {
    const double line_y = 780 - (w / 100) % 2000 * 0.38;
    content += one_text_object ? "0 " + std::to_string(line_y - y) + " Td ("
                               : "BT /F1 2 Tf 10 " + std::to_string(line_y) + " Td (";
    y = line_y;
    for (int i = w; i < std::min(words, w + 100); ++i) content += "w" + std::to_string(i) + " ";
    content += one_text_object ? ") Tj\n" : ") Tj ET\n";
  }
  return one_text_object ? content + "ET\n" : content;
}

// Pages whose /Contents name one stream `references` times: what the reading of such a page takes
// (a stream opened for every reference) comes again for each page, while what it leaves in the
// engine's caches (its list of references) grows with the pages read.
inline std::string many_references_pdf(int pages, int references) {
  std::string array;
  for (int i = 0; i < references; ++i) array += "4 0 R ";
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                   "<< /Length 41 >>\nstream\nBT /F1 9 Tf 72 700 Td (stream word) "
                                   "Tj ET\nendstream"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    kids += std::to_string(5 + p) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        ">> /Contents [" +
        array + "] >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return assemble_pdf(objects);
}

// A PDF with one page of text per entry: Helvetica, the entry's line repeated down the page, so
// that each is a page of real text, never taken for a scan. `drawn_under[i]`, where given, is
// content drawn before the text of page i.
inline std::string text_pages_pdf(const std::vector<std::string>& pages,
                                  const std::vector<std::string>& drawn_under = {}) {
  namespace pdf = cli::pdf;
  // Objects: 1 catalogue, 2 page tree, 3 font, then a content stream and a page per page.
  std::vector<std::string> kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids.push_back(pdf::ref(5 + 2 * int(i)));
  pdf::Document doc;
  doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
  doc.add(pdf::dict(
      {{"Type", "/Pages"}, {"Kids", pdf::array(kids)}, {"Count", std::to_string(kids.size())}}));
  doc.add(pdf::dict({{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", "/Helvetica"}}));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::vector<pdf::Operation> ops{
        {{}, "BT"}, {{"/F1", "11"}, "Tf"}, {{"14"}, "TL"}, {{"72", "720"}, "Td"}};
    for (int line = 0; line < 30; ++line) ops.push_back({{pdf::literal(pages[i])}, "'"});
    ops.push_back({{}, "ET"});
    const std::string under = i < drawn_under.size() ? drawn_under[i] : std::string();
    const int content = doc.add_stream({}, under + pdf::encode_content(ops));
    doc.add(pdf::dict({{"Type", "/Page"},
                       {"Parent", pdf::ref(2)},
                       {"MediaBox", "[0 0 612 792]"},
                       {"Resources", pdf::dict({{"Font", pdf::dict({{"F1", pdf::ref(3)}})}})},
                       {"Contents", pdf::ref(content)}}));
  }
  doc.set_root(1);
  return doc.save();
}

// One real page of text ("lonely page") under a page tree that declares `count` pages, with
// `extra_kids` appended to the root's kids (" 2 0 R", the root itself, makes a cycle).
inline std::string page_tree_bomb(const std::string& count, const std::string& extra_kids = "") {
  const std::string content = "BT /F1 12 Tf 20 100 Td (lonely page) Tj ET";
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R" + extra_kids + "] /Count " + count + " >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 5 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

inline void put_be16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

inline void put_be32(std::string& out, std::uint32_t v) {
  put_be16(out, v >> 16);
  put_be16(out, v & 0xFFFF);
}

// A JPEG 2000 codestream of one tile declaring side x side pixels of `components` 8-bit
// components, with no coded data at all: it decodes to a flat grey picture (or is refused, when
// too large).
inline std::string jpx_codestream(std::uint32_t side, std::uint16_t components = 3) {
  std::string j;
  put_be16(j, 0xFF4F);  // start of codestream
  put_be16(j, 0xFF51);  // image and tile size
  put_be16(j, static_cast<std::uint16_t>(38 + 3 * components));
  put_be16(j, 0);
  for (std::uint32_t v : {side, side, 0u, 0u, side, side, 0u, 0u}) put_be32(j, v);
  put_be16(j, components);
  for (int c = 0; c < components; ++c) j += std::string("\x07\x01\x01", 3);
  put_be16(j, 0xFF52);  // coding style: 5 levels, 64 x 64 code blocks, reversible
  put_be16(j, 12);
  j += std::string("\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 10);
  put_be16(j, 0xFF5C);  // no quantisation
  put_be16(j, 3 + 16);
  j.push_back(0x40);
  for (int i = 0; i < 16; ++i) j.push_back(0x48);
  // One empty packet for each resolution of each component.
  const std::string data(6 * std::size_t{components}, '\0');
  put_be16(j, 0xFF90);  // the tile
  put_be16(j, 10);
  put_be16(j, 0);
  put_be32(j, 12 + 2 + static_cast<std::uint32_t>(data.size()));
  j.push_back(0);
  j.push_back(1);
  put_be16(j, 0xFF93);
  j += data;
  put_be16(j, 0xFFD9);
  return j;
}

// `pages` letter pages, each with a line of words ("Page N words about a picture of a coil")
// under a JPEG 2000 picture of side x side pixels of its own, as scanned figures often come.
inline std::string jpx_pages_pdf(int pages, std::uint32_t side) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  const std::string s = std::to_string(side);
  const std::string codestream = jpx_codestream(side);
  for (int p = 1; p <= pages; ++p) {
    const std::string content = "q 300 0 0 300 100 400 cm /Im Do Q BT /F1 12 Tf 72 300 Td (Page " +
                                std::to_string(p) + " words about a picture of a coil) Tj ET";
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + s + " /Height " + s +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode /Length " +
                      std::to_string(codestream.size()) + " >>\nstream\n" + codestream +
                      "\nendstream");
    const std::size_t image = objects.size();
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    const std::size_t stream = objects.size();
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> /XObject << /Im " +
        std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
    kids += " " + std::to_string(objects.size()) + " 0 R";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return assemble_pdf(objects);
}

// A one-page letter PDF whose lines (UTF-8, from the top) are drawn in a Japanese or a
// simplified Chinese CID font that the file names but does not embed, as such documents often
// do: the PDF engine draws them with its own CJK font and reads their text through the
// encoding's Unicode mapping.
enum class CjkScript { Japanese, Chinese };
inline std::string cjk_text_pdf(const std::vector<std::string>& lines,
                                CjkScript script = CjkScript::Japanese) {
  const bool japanese = script == CjkScript::Japanese;
  const std::string font = japanese ? "HeiseiMin-W3" : "STSong-Light";
  const std::string encoding = japanese ? "UniJIS-UCS2-H" : "UniGB-UCS2-H";
  const std::string ordering = japanese ? "Japan1" : "GB1";
  std::string content;
  int y = 720;
  for (const std::string& line : lines) {
    std::string hex;
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = unicode::decode_utf8(line, i);
      char unit[5];
      std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c & 0xFFFF));
      hex += unit;
    }
    content += "BT /F1 14 Tf 72 " + std::to_string(y) + " Td <" + hex + "> Tj ET\n";
    y -= 24;
  }
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 7 0 R >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /" + font + " /Encoding /" + encoding +
           " /DescendantFonts [5 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + font +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
           ") /Supplement 2 >> /FontDescriptor 6 0 R /DW 1000 /W [1 95 500] >>",
       "<< /Type /FontDescriptor /FontName /" + font +
           " /Flags 6 /FontBBox [-123 -257 1001 910] /ItalicAngle 0 /Ascent 859 /Descent -141 "
           "/CapHeight 709 /StemV 69 >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// A letter page whose `content` draws with standard fonts, as TeX and word processors mix them:
// /F1 Helvetica, /F2 Helvetica-Oblique, /F3 Courier, /F4 Times-Roman, /F5 Times-Bold, /F6
// Times-Bold again (another font of the file, as TeX's smaller sizes are), /F7 Times-Italic, and
// /F8 a font whose glyphs the file maps to no character (Identity-H without a ToUnicode map).
inline std::string standard_fonts_pdf(const std::string& content) {
  const char* fonts[] = {"Helvetica",  "Helvetica-Oblique", "Courier",     "Times-Roman",
                         "Times-Bold", "Times-Bold",        "Times-Italic"};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
  std::string resources;
  for (const char* font : fonts) {
    resources += "/F" + std::to_string(objects.size() - 3) + " " +
                 std::to_string(objects.size() + 1) + " 0 R ";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(font) +
                      " /Encoding /WinAnsiEncoding >>");
  }
  const std::size_t unmapped = objects.size() + 1;
  resources += "/F8 " + std::to_string(unmapped) + " 0 R";
  objects.push_back(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Unmapped /Encoding /Identity-H "
      "/DescendantFonts [" +
      std::to_string(unmapped + 1) + " 0 R] >>");
  objects.push_back(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Unmapped /CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
      std::to_string(unmapped + 2) + " 0 R /DW 600 >>");
  objects.push_back(
      "<< /Type /FontDescriptor /FontName /Unmapped /Flags 4 /FontBBox [0 -200 1000 "
      "800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " +
               resources + " >> >> /Contents 4 0 R >>";
  objects[3] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  return assemble_pdf(objects);
}

// The UTF-16 code units of a code point as 4-digit hexadecimal groups, for PDF hex strings and
// ToUnicode maps.
inline std::string utf16_hex(char32_t c) {
  char unit[9];
  if (c >= 0x10000) {
    std::snprintf(unit, sizeof unit, "%04X%04X",
                  static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)),
                  static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
  }
  return unit;
}

// A stream object holding `data`.
inline std::string stream_of(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A ToUnicode map's stream object: `entries` lines "<code> <UTF-16>" (`count` of them) for codes
// of one byte or two.
inline std::string to_unicode_stream(const std::string& entries, std::size_t count,
                                     bool two_bytes) {
  return stream_of(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 "
      "def 1 begincodespacerange " +
      std::string(two_bytes ? "<0000> <FFFF>" : "<00> <FF>") + " endcodespacerange\n" +
      std::to_string(count) + " beginbfchar\n" + entries +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end");
}

// How a producer writes right-to-left text into a PDF.
enum class RtlDrawing {
  // Glyph by glyph from the left edge of the line, last letter first, in the letters'
  // presentation forms, as XeTeX writes it: the text layer holds the line in visual order.
  visual_presentation_forms,
  // Letter by letter from the right edge, first letter first, as LuaTeX writes it: the text
  // layer holds the line in logical order.
  logical_letters,
};

// How the letters and words of a right-to-left line are set.
struct RtlLayout {
  float letter_em = 0.5f;  // every letter's advance
  // Drawn in visual order, as XeTeX draws Persian: words apart by space characters; a
  // zero-width non-joiner or right-to-left mark of the text drawn as a space that the next glyph
  // is drawn over; Latin letters in a font of their own, with the brackets and stops at either
  // end of a Latin word in the line's font, mirrored, as the Persian text's ("(\lr{x}).").
  bool xetex_spaces = false;
};

// A one-page letter PDF with lines of Arabic, Persian or Hebrew text (UTF-8, logical order, words
// apart by single spaces), right-aligned at x = 540 from y = 700 down, 12 pt, 20 pt apart. The
// font (named, not embedded) gives every letter `layout.letter_em` and the marks over and under a
// letter, the grapheme joiner and the zero-width non-joiner none; its ToUnicode map gives the
// text; words stand 0.15 em apart with no space characters, as TeX sets them, unless the layout
// draws spaces.
inline std::string arabic_text_pdf(const std::vector<std::string>& lines, RtlDrawing drawing,
                                   RtlLayout layout = {}) {
  const float letter_em = layout.letter_em;
  // An isolated presentation form of each letter the tests use.
  auto presentation_form = [](char32_t c) -> char32_t {
    switch (c) {
      case 0x0627:
        return 0xFE8D;  // alef
      case 0x0628:
        return 0xFE8F;  // beh
      case 0x062A:
        return 0xFE95;  // teh
      case 0x062D:
        return 0xFEA1;  // hah
      case 0x062E:
        return 0xFEA5;  // khah
      case 0x062F:
        return 0xFEA9;  // dal
      case 0x0630:
        return 0xFEAB;  // thal
      case 0x0631:
        return 0xFEAD;  // reh
      case 0x0633:
        return 0xFEB1;  // seen
      case 0x0637:
        return 0xFEC1;  // tah
      case 0x0641:
        return 0xFED1;  // feh
      case 0x0644:
        return 0xFEDD;  // lam
      case 0x0645:
        return 0xFEE1;  // meem
      case 0x0646:
        return 0xFEE5;  // noon
      case 0x0647:
        return 0xFEE9;  // heh
      case 0x0648:
        return 0xFEED;  // waw
      case 0x06A9:
        return 0xFB8E;  // keheh
      case 0x06CC:
        return 0xFBFC;  // farsi yeh
      default:
        return c;
    }
  };
  auto is_mark = [](char32_t c) {
    const bool hebrew_point =
        c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6;
    return (c >= 0x064B && c <= 0x0652) || c == 0x0670 || hebrew_point || c == 0x034F ||
           c == 0x200C;
  };
  const int advance = static_cast<int>(letter_em * 1000);
  std::vector<char32_t> codes;  // CID k + 1 draws codes[k]
  auto cid_of = [&](char32_t c) {
    for (std::size_t k = 0; k < codes.size(); ++k) {
      if (codes[k] == c) return k + 1;
    }
    codes.push_back(c);
    return codes.size();
  };
  auto glyph = [&](char32_t c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(cid_of(c)));
    return std::string(hex);
  };
  // A space glyph, 0.15 em wide, and what the next glyph after a zero-width one moves back.
  const char32_t kSpace = U' ';
  auto latin_letter = [](char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto mirrored = [](char32_t c) -> char32_t {
    return c == U'(' ? U')' : c == U')' ? U'(' : c == U'[' ? U']' : c == U']' ? U'[' : c;
  };
  std::string content;
  int y = 700;
  for (const std::string& line : lines) {
    std::vector<std::vector<char32_t>> words(1);
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = unicode::decode_utf8(line, i);
      if (c == U' ') {
        words.emplace_back();
      } else {
        words.back().push_back(
            drawing == RtlDrawing::visual_presentation_forms ? presentation_form(c) : c);
      }
    }
    std::string shown;
    float width = 0;  // in ems
    if (drawing == RtlDrawing::visual_presentation_forms && layout.xetex_spaces) {
      // Words from the last, apart by spaces; the glyphs of a right-to-left word from its last;
      // a Latin word as it is written, in the second font, between its brackets mirrored.
      std::string font = "/F1";
      auto draw = [&](char32_t c, const char* in) {
        if (font != in) {
          font = in;
          shown += "] TJ " + font + " 12 Tf [";
        }
        shown += glyph(c);
      };
      for (std::size_t w = words.size(); w-- > 0;) {
        const std::vector<char32_t>& word = words[w];
        std::size_t first = 0, end = word.size();
        while (first < end && !latin_letter(word[first])) ++first;
        if (first == end) {
          for (std::size_t k = word.size(); k-- > 0;) {
            if (word[k] == 0x200C || word[k] == 0x200F) {
              draw(kSpace, "/F1");
              shown += " 150 ";
              continue;
            }
            draw(word[k], "/F1");
            width += letter_em;
          }
        } else {
          while (end > first && !latin_letter(word[end - 1])) --end;
          for (std::size_t k = word.size(); k-- > end;) draw(mirrored(word[k]), "/F1");
          for (std::size_t k = first; k < end; ++k) draw(word[k], "/F2");
          for (std::size_t k = first; k-- > 0;) draw(mirrored(word[k]), "/F1");
          width += letter_em * static_cast<float>(word.size());
        }
        if (w > 0) {
          draw(kSpace, "/F1");
          width += 0.15f;
        }
      }
      content += "BT /F1 12 Tf " + std::to_string(540 - width * 12) + " " + std::to_string(y) +
                 " Td [" + shown + "] TJ ET\n";
    } else if (drawing == RtlDrawing::visual_presentation_forms) {
      // Words from the last, the letters of a right-to-left word from its last; a word of Latin
      // letters as it is written.
      for (std::size_t w = words.size(); w-- > 0;) {
        const bool latin = !words[w].empty() && words[w].front() < 0x0590;
        for (std::size_t k = 0; k < words[w].size(); ++k) {
          shown += glyph(words[w][latin ? k : words[w].size() - 1 - k]);
          width += letter_em;
        }
        if (w > 0) {
          shown += " -150 ";
          width += 0.15f;
        }
      }
      content += "BT /F1 12 Tf " + std::to_string(540 - width * 12) + " " + std::to_string(y) +
                 " Td [" + shown + "] TJ ET\n";
    } else {
      // Each letter left of the one before: after a letter's advance, twice that back; the marks
      // after a letter over its middle, half its advance back, then one and a half on to the next
      // letter; a zero-width non-joiner where the letter ends and the next begins.
      for (std::size_t w = 0; w < words.size(); ++w) {
        if (w > 0) shown += " 150 ";
        for (std::size_t k = 0; k < words[w].size(); ++k) {
          const char32_t c = words[w][k];
          if (is_mark(c)) continue;
          shown += glyph(c);
          if (k + 1 < words[w].size() && words[w][k + 1] == 0x200C) {
            shown += glyph(words[w][++k]) + " " + std::to_string(advance * 2) + " ";
          } else if (k + 1 < words[w].size() && is_mark(words[w][k + 1])) {
            shown += " " + std::to_string(advance / 2) + " ";
            while (k + 1 < words[w].size() && is_mark(words[w][k + 1]))
              shown += glyph(words[w][++k]);
            shown += " " + std::to_string(advance * 3 / 2) + " ";
          } else {
            shown += " " + std::to_string(advance * 2) + " ";
          }
        }
      }
      content += "BT /F1 12 Tf " + std::to_string(540 - letter_em * 12) + " " + std::to_string(y) +
                 " Td [" + shown + "] TJ ET\n";
    }
    y -= 20;
  }
  std::string widths = "[";
  std::string to_unicode_map;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const int w = codes[k] == kSpace ? 150 : is_mark(codes[k]) ? 0 : advance;
    widths += std::to_string(k + 1) + " [" + std::to_string(w) + "] ";
    char cid[8];
    std::snprintf(cid, sizeof cid, "<%04X>", static_cast<unsigned>(k + 1));
    to_unicode_map += std::string(cid) + " <" + utf16_hex(codes[k]) + ">\n";
  }
  widths += "]";
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(codes.size()) + " beginbfchar\n" + to_unicode_map +
      "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
  // The second font, for Latin words, is the first under another name.
  auto font_objects = [&](const std::string& name, int first_object) {
    const std::string next = std::to_string(first_object + 1);
    const std::string after = std::to_string(first_object + 2);
    return std::vector<std::string>{
        "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
            " /Encoding /Identity-H /DescendantFonts [" + next + " 0 R] /ToUnicode 7 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            "/FontDescriptor " +
            after + " 0 R /DW " + std::to_string(advance) + " /W " + widths + " >>",
        "<< /Type /FontDescriptor /FontName /" + name +
            " /Flags 4 /FontBBox [-200 -300 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -300 "
            "/CapHeight 700 /StemV 80 >>"};
  };
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 "
      "9 0 R >> >> /Contents 8 0 R >>"};
  for (auto& o : font_objects("ArabicText", 4)) objects.push_back(std::move(o));
  objects.push_back("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap +
                    "\nendstream");
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  for (auto& o : font_objects("LatinText", 9)) objects.push_back(std::move(o));
  return assemble_pdf(objects);
}

// A one-page letter PDF of Japanese set vertically, as pTeX sets it: each of `columns` (UTF-8)
// a line from y = 720 down, 12 pt, the lines from x = 500 leftwards 24 pt apart. "[base|ruby]"
// gives the base letters a reading in 6 pt type beside them on the right, which is drawn between
// the line's pieces, where it stands. `rows` follow below in horizontal writing, from y = 300.
// The font (HeiseiMin-W3 in the vertical and the horizontal Unicode encodings) is named, not
// embedded.
inline std::string vertical_japanese_pdf(const std::vector<std::string>& columns,
                                         const std::vector<std::string>& rows = {}) {
  auto hex_of = [](const std::u32string& text) {
    std::string hex;
    for (char32_t c : text) hex += utf16_hex(c);
    return "<" + hex + ">";
  };
  auto show = [&](const char* font, int size, float x, float y, const std::u32string& text) {
    return std::string("BT ") + font + " " + std::to_string(size) + " Tf 1 0 0 1 " +
           std::to_string(x) + " " + std::to_string(y) + " Tm " + hex_of(text) + " Tj ET\n";
  };
  std::string content;
  float x = 500;
  for (const std::string& column : columns) {
    std::u32string piece;
    float top = 720;  // where the piece being collected starts
    float at = 720;   // where the next letter goes
    for (std::size_t i = 0; i < column.size();) {
      const char32_t c = unicode::decode_utf8(column, i);
      if (c != U'[') {
        piece.push_back(c);
        at -= 12;
        continue;
      }
      std::u32string base, ruby;
      bool in_ruby = false;
      while (i < column.size()) {
        const char32_t d = unicode::decode_utf8(column, i);
        if (d == U']') break;
        if (d == U'|') {
          in_ruby = true;
        } else {
          (in_ruby ? ruby : base).push_back(d);
        }
      }
      // The line up to here, then the ruby beside the base, then the rest from the base on.
      if (!piece.empty()) content += show("/F1", 12, x, top, piece);
      const float base_length = 12.0f * static_cast<float>(base.size());
      const float ruby_length = 6.0f * static_cast<float>(ruby.size());
      content += show("/F1", 6, x + 9, at - (base_length - ruby_length) / 2, ruby);
      piece = base;
      top = at;
      at -= base_length;
    }
    if (!piece.empty()) content += show("/F1", 12, x, top, piece);
    x -= 24;
  }
  float y = 300;
  for (const std::string& row : rows) {
    std::u32string text;
    for (std::size_t i = 0; i < row.size();) text.push_back(unicode::decode_utf8(row, i));
    content += show("/F2", 12, 72, y, text);
    y -= 20;
  }
  auto font = [](const std::string& encoding) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /" + encoding +
           " /DescendantFonts [6 0 R] >>";
  };
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       "/F2 5 0 R >> >> /Contents 8 0 R >>",
       font("UniJIS-UCS2-V"), font("UniJIS-UCS2-H"),
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 "
       "/W [1 95 500] >>",
       "<< /Type /FontDescriptor /FontName /HeiseiMin-W3 /Flags 6 /FontBBox [-123 -257 1001 "
       "910] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 /StemV 69 >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

}  // namespace vorn::testing
