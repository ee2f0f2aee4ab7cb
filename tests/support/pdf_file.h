#pragma once
// A small hand-written PDF from its numbered objects: object i + 1 is objects[i] and object 1
// is the catalogue. The file around them comes from the self-check's own PDF writer.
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
