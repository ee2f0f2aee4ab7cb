#pragma once
// A PDF of pages of text in any script, as a word processor writes one that names its font
// without embedding it: a composite font under Identity-H whose ToUnicode map gives every
// glyph's character, so that the text layer reads as the lines were written. A wide letter (CJK,
// Hangul) advances 1 em, a mark drawn over the letter before it a thousandth of one (so that it
// reads after its letter and before the next), a space 0.25 em, any other letter 0.5 em. An
// outline, when given, names the pages of its entries.
#include <cstdio>
#include <string>
#include <vector>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "tests/support/pdf_file.h"

namespace vorn::testing {

struct TextLine {
  std::string text;  // UTF-8
  int size = 11;     // points
};

struct OutlineItem {
  std::string title;
  int page = 1;  // 1-based
  std::vector<OutlineItem> children;
};

namespace unicode_pdf_detail {

inline std::string pdf_text_string(const std::string& utf8) {
  std::string hex = "<FEFF";
  for (std::size_t i = 0; i < utf8.size();) hex += utf16_hex(unicode::decode_utf8(utf8, i));
  return hex + ">";
}

// Appends the outline items under `parent` as objects numbered from objects.size() + 1 on;
// returns the numbers of the first and the last of them.
inline std::pair<int, int> add_outline_items(std::vector<std::string>& objects,
                                             const std::vector<OutlineItem>& items, int parent,
                                             const std::vector<int>& page_objects) {
  std::vector<int> numbers;
  for (std::size_t k = 0; k < items.size(); ++k) {
    objects.emplace_back();
    numbers.push_back(static_cast<int>(objects.size()));
  }
  for (std::size_t k = 0; k < items.size(); ++k) {
    const OutlineItem& item = items[k];
    std::string dict = "<< /Title " + pdf_text_string(item.title) + " /Parent " +
                       std::to_string(parent) + " 0 R /Dest [" +
                       std::to_string(page_objects[static_cast<std::size_t>(item.page - 1)]) +
                       " 0 R /XYZ 0 792 0]";
    if (k > 0) dict += " /Prev " + std::to_string(numbers[k - 1]) + " 0 R";
    if (k + 1 < items.size()) dict += " /Next " + std::to_string(numbers[k + 1]) + " 0 R";
    if (!item.children.empty()) {
      const auto [first, last] =
          add_outline_items(objects, item.children, numbers[k], page_objects);
      dict += " /First " + std::to_string(first) + " 0 R /Last " + std::to_string(last) +
              " 0 R /Count " + std::to_string(item.children.size());
    }
    objects[static_cast<std::size_t>(numbers[k] - 1)] = dict + " >>";
  }
  return {numbers.front(), numbers.back()};
}

}  // namespace unicode_pdf_detail

// One page per entry of `pages`, its lines from the top (y = 740) down, 1.5 times their size
// apart, from x = 72.
inline std::string unicode_pages_pdf(const std::vector<std::vector<TextLine>>& pages,
                                     const std::vector<OutlineItem>& outline = {}) {
  std::vector<char32_t> codes;  // CID k + 1 is codes[k]
  auto cid_of = [&](char32_t c) {
    for (std::size_t k = 0; k < codes.size(); ++k) {
      if (codes[k] == c) return k + 1;
    }
    codes.push_back(c);
    return codes.size();
  };
  std::vector<std::string> contents;
  for (const auto& lines : pages) {
    std::string content;
    float y = 740;
    for (const TextLine& line : lines) {
      std::string hex;
      for (std::size_t i = 0; i < line.text.size();) {
        char cid[8];
        std::snprintf(cid, sizeof cid, "%04X",
                      static_cast<unsigned>(cid_of(unicode::decode_utf8(line.text, i))));
        hex += cid;
      }
      content += "BT /F1 " + std::to_string(line.size) + " Tf 72 " + std::to_string(y) + " Td <" +
                 hex + "> Tj ET\n";
      y -= 1.5f * static_cast<float>(line.size);
    }
    contents.push_back(std::move(content));
  }
  std::string widths = "[";
  std::string to_unicode;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const char32_t c = codes[k];
    const int w = c == U' '                        ? 250
                  : unicode::continues_grapheme(c) ? 1
                  : unicode::is_cjk_char(c)        ? 1000
                                                   : 500;
    widths += std::to_string(k + 1) + " [" + std::to_string(w) + "] ";
    char cid[8];
    std::snprintf(cid, sizeof cid, "<%04X>", static_cast<unsigned>(k + 1));
    to_unicode += std::string(cid) + " <" + utf16_hex(c) + ">\n";
  }
  widths += "]";

  // Objects: 1 catalogue, 2 page tree, 3 font, 4 its CID font, 5 its descriptor, 6 the
  // ToUnicode map, then a content stream and a page per page, then the outline.
  std::vector<std::string> objects(6);
  objects[2] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /AnyScript /Encoding /Identity-H "
      "/DescendantFonts [4 0 R] /ToUnicode 6 0 R >>";
  objects[3] =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AnyScript /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R /DW 500 /W " +
      widths + " >>";
  objects[4] =
      "<< /Type /FontDescriptor /FontName /AnyScript /Flags 4 /FontBBox [-200 -300 1000 900] "
      "/ItalicAngle 0 /Ascent 900 /Descent -300 /CapHeight 700 /StemV 80 >>";
  objects[5] = to_unicode_stream(to_unicode, codes.size(), true);
  std::vector<int> page_objects;
  std::string kids;
  for (const std::string& content : contents) {
    objects.push_back(stream_of(content));
    const int content_object = static_cast<int>(objects.size());
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(content_object) + " 0 R >>");
    page_objects.push_back(static_cast<int>(objects.size()));
    kids += std::to_string(page_objects.back()) + " 0 R ";
  }
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  if (outline.empty()) {
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  } else {
    objects.emplace_back();
    const int root = static_cast<int>(objects.size());
    const auto [first, last] =
        unicode_pdf_detail::add_outline_items(objects, outline, root, page_objects);
    objects[static_cast<std::size_t>(root - 1)] =
        "<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
        std::to_string(last) + " 0 R /Count " + std::to_string(outline.size()) + " >>";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines " + std::to_string(root) +
                 " 0 R /PageMode /UseOutlines >>";
  }
  return assemble_pdf(objects);
}

}  // namespace vorn::testing
