#pragma once
// A small hand-written PDF from its numbered objects: object i + 1 is objects[i] and object 1
// is the catalogue. The file around them comes from the self-check's own PDF writer.
#include <cstdint>
#include <cstdio>
#include <string>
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

// A PDF with one page of text per entry: Helvetica, the entry's line repeated down the page, so
// that each is a page of real text, never taken for a scan.
inline std::string text_pages_pdf(const std::vector<std::string>& pages) {
  namespace pdf = cli::pdf;
  // Objects: 1 catalogue, 2 page tree, 3 font, then a content stream and a page per page.
  std::vector<std::string> kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids.push_back(pdf::ref(5 + 2 * int(i)));
  pdf::Document doc;
  doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
  doc.add(pdf::dict(
      {{"Type", "/Pages"}, {"Kids", pdf::array(kids)}, {"Count", std::to_string(kids.size())}}));
  doc.add(pdf::dict({{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", "/Helvetica"}}));
  for (const std::string& text : pages) {
    std::vector<pdf::Operation> ops{
        {{}, "BT"}, {{"/F1", "11"}, "Tf"}, {{"14"}, "TL"}, {{"72", "720"}, "Td"}};
    for (int line = 0; line < 30; ++line) ops.push_back({{pdf::literal(text)}, "'"});
    ops.push_back({{}, "ET"});
    const int content = doc.add_stream({}, pdf::encode_content(ops));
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

// A JPEG 2000 codestream of one tile declaring side x side pixels of three 8-bit components,
// with no coded data at all: it decodes to a flat grey picture (or is refused, when too large).
inline std::string jpx_codestream(std::uint32_t side) {
  std::string j;
  put_be16(j, 0xFF4F);  // start of codestream
  put_be16(j, 0xFF51);  // image and tile size
  put_be16(j, 38 + 3 * 3);
  put_be16(j, 0);
  for (std::uint32_t v : {side, side, 0u, 0u, side, side, 0u, 0u}) put_be32(j, v);
  put_be16(j, 3);
  for (int c = 0; c < 3; ++c) j += std::string("\x07\x01\x01", 3);
  put_be16(j, 0xFF52);  // coding style: 5 levels, 64 x 64 code blocks, reversible
  put_be16(j, 12);
  j += std::string("\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 10);
  put_be16(j, 0xFF5C);  // no quantisation
  put_be16(j, 3 + 16);
  j.push_back(0x40);
  for (int i = 0; i < 16; ++i) j.push_back(0x48);
  // One empty packet for each resolution of each component.
  const std::string data(6 * 3, '\0');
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

}  // namespace vorn::testing
