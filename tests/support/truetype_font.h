#pragma once
// A TrueType font program made by the test, to embed in a PDF as a producer of simple fonts with
// an encoding of their own embeds one: named glyphs (the post table's names), each a box of ink
// with the advance its program gives, reached through a Macintosh and a symbol character map by
// its code, as TeX's TrueType fonts are.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pdf_file.h"

namespace vorn::testing {

struct TrueTypeGlyph {
  std::string name;
  int width = 500;     // the advance, in thousandths of an em
  int code = 0;        // its code in the font's character maps (33..255)
  bool mark = false;   // a small box above the line, left of the pen, that moves no pen
  bool blank = false;  // draws nothing (a space)
};

namespace truetype {

// A simple glyph of one rectangular contour.
inline std::string box_glyph(int x0, int y0, int x1, int y1) {
  std::string g;
  put_be16(g, 1);  // one contour
  for (int v : {x0, y0, x1, y1}) put_be16(g, static_cast<std::uint16_t>(v));
  put_be16(g, 3);                                 // the contour's last point
  put_be16(g, 0);                                 // no instructions
  for (int i = 0; i < 4; ++i) g.push_back(0x01);  // on the curve, coordinates as 16-bit deltas
  for (int dx : {x0, 0, x1 - x0, 0}) put_be16(g, static_cast<std::uint16_t>(dx));
  for (int dy : {y0, y1 - y0, 0, y0 - y1}) put_be16(g, static_cast<std::uint16_t>(dy));
  while (g.size() % 4) g.push_back(0);
  return g;
}

inline std::uint32_t checksum(const std::string& table) {
  std::string padded = table;
  while (padded.size() % 4) padded.push_back(0);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    sum += (std::uint32_t(std::uint8_t(padded[i])) << 24) |
           (std::uint32_t(std::uint8_t(padded[i + 1])) << 16) |
           (std::uint32_t(std::uint8_t(padded[i + 2])) << 8) | std::uint8_t(padded[i + 3]);
  }
  return sum;
}

}  // namespace truetype

// The font program: glyph 0 is .notdef, the glyphs follow in their order.
inline std::string truetype_font_program(const std::vector<TrueTypeGlyph>& glyphs) {
  using truetype::box_glyph;
  using truetype::checksum;
  const auto count = static_cast<std::uint16_t>(glyphs.size() + 1);
  std::string glyf, loca, hmtx;
  put_be32(loca, 0);  // .notdef draws nothing
  put_be32(loca, 0);
  put_be16(hmtx, 500);
  put_be16(hmtx, 0);
  for (const TrueTypeGlyph& g : glyphs) {
    if (!g.blank) {
      glyf += g.mark ? box_glyph(-200, 560, -60, 640) : box_glyph(40, 0, g.width - 40, 460);
    }
    put_be32(loca, static_cast<std::uint32_t>(glyf.size()));
    put_be16(hmtx, static_cast<std::uint16_t>(g.mark ? 0 : g.width));
    put_be16(hmtx, static_cast<std::uint16_t>(g.blank ? 0 : g.mark ? -200 : 40));
  }
  std::string head;
  put_be32(head, 0x00010000);
  put_be32(head, 0x00010000);
  put_be32(head, 0);  // checksum adjustment
  put_be32(head, 0x5F0F3CF5);
  put_be16(head, 0x000B);
  put_be16(head, 1000);                           // units per em
  for (int i = 0; i < 4; ++i) put_be32(head, 0);  // created, modified
  for (int v : {-200, 0, 1000, 700}) put_be16(head, static_cast<std::uint16_t>(v));
  put_be16(head, 0);  // mac style
  put_be16(head, 8);  // lowest readable size
  put_be16(head, 2);
  put_be16(head, 1);  // long offsets in loca
  put_be16(head, 0);
  std::string hhea;
  put_be32(hhea, 0x00010000);
  for (int v : {800, -200, 0, 1000, -200, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0}) {
    put_be16(hhea, static_cast<std::uint16_t>(v));
  }
  put_be16(hhea, count);  // every glyph has its own advance
  std::string maxp;
  put_be32(maxp, 0x00010000);
  put_be16(maxp, count);
  for (int v : {4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
    put_be16(maxp, static_cast<std::uint16_t>(v));
  std::string post;
  put_be32(post, 0x00020000);
  for (int i = 0; i < 7; ++i) put_be32(post, 0);  // angle, underline, pitch, memory needs
  put_be16(post, count);
  put_be16(post, 0);  // .notdef, of the standard names
  std::string names;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    put_be16(post, static_cast<std::uint16_t>(258 + i));
    names.push_back(static_cast<char>(glyphs[i].name.size()));
    names += glyphs[i].name;
  }
  post += names;
  // A Macintosh map of every code (format 0) and a symbol map of codes from U+F000 (format 4).
  std::map<int, std::uint16_t> gid_of_code;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    gid_of_code[glyphs[i].code] = static_cast<std::uint16_t>(i + 1);
  }
  std::string mac;
  put_be16(mac, 0);
  put_be16(mac, 262);
  put_be16(mac, 0);
  for (int code = 0; code < 256; ++code) {
    mac.push_back(static_cast<char>(gid_of_code.count(code) ? gid_of_code[code] : 0));
  }
  std::string symbol;
  {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> segments;  // code -> glyph, one each
    for (const auto& [code, gid] : gid_of_code) segments.emplace_back(0xF000 + code, gid);
    segments.emplace_back(0xFFFF, 0);
    const auto seg2 = static_cast<std::uint16_t>(segments.size() * 2);
    std::uint16_t range = 2, selector = 0;
    while (range * 2 <= seg2) {
      range *= 2;
      ++selector;
    }
    put_be16(symbol, 4);
    put_be16(symbol, static_cast<std::uint16_t>(16 + segments.size() * 8));
    put_be16(symbol, 0);
    put_be16(symbol, seg2);
    put_be16(symbol, range);
    put_be16(symbol, selector);
    put_be16(symbol, static_cast<std::uint16_t>(seg2 - range));
    for (const auto& s : segments) put_be16(symbol, s.first);  // ends
    put_be16(symbol, 0);
    for (const auto& s : segments) put_be16(symbol, s.first);  // starts
    for (const auto& s : segments) {
      put_be16(symbol, s.first == 0xFFFF ? 1 : static_cast<std::uint16_t>(s.second - s.first));
    }
    for (std::size_t i = 0; i < segments.size(); ++i) put_be16(symbol, 0);  // range offsets
  }
  std::string cmap;
  put_be16(cmap, 0);
  put_be16(cmap, 2);
  put_be16(cmap, 1);
  put_be16(cmap, 0);
  put_be32(cmap, 20);
  put_be16(cmap, 3);
  put_be16(cmap, 0);
  put_be32(cmap, static_cast<std::uint32_t>(20 + mac.size()));
  cmap += mac + symbol;
  std::string name;
  put_be16(name, 0);
  put_be16(name, 0);
  put_be16(name, 6);

  const std::map<std::string, std::string> tables{{"cmap", cmap}, {"glyf", glyf}, {"head", head},
                                                  {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca},
                                                  {"maxp", maxp}, {"name", name}, {"post", post}};
  std::string font;
  put_be32(font, 0x00010000);
  const auto n = static_cast<std::uint16_t>(tables.size());
  std::uint16_t range = 1, selector = 0;
  while (range * 2 <= n) {
    range *= 2;
    ++selector;
  }
  put_be16(font, n);
  put_be16(font, range * 16);
  put_be16(font, selector);
  put_be16(font, n * 16 - range * 16);
  std::uint32_t offset = 12 + 16 * n;
  std::string body;
  for (const auto& [tag, table] : tables) {
    font += tag;
    put_be32(font, checksum(table));
    put_be32(font, offset + static_cast<std::uint32_t>(body.size()));
    put_be32(font, static_cast<std::uint32_t>(table.size()));
    body += table;
    while (body.size() % 4) body.push_back(0);
  }
  return font + body;
}

}  // namespace vorn::testing
