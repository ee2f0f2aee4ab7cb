#pragma once
// A Type 1 font program made by the test, to embed in a PDF as its producer embeds one: named
// glyphs, each a box of ink (or none) with the width its program gives, and a builtin encoding.
// The program is written as a PDF's FontFile holds it: the clear part, the eexec-encrypted part
// in binary and the zeros after it, with the lengths of the three.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::testing {

struct Type1Glyph {
  std::string name;
  int width = 500;     // in thousandths of an em, as the program's hsbw gives it
  int code = -1;       // its place in the builtin encoding, none when -1
  bool blank = false;  // draws nothing (a space)
};

struct Type1Program {
  std::string bytes;
  std::size_t clear = 0, encrypted = 0, zeros = 0;
};

namespace type1 {

// A number of a charstring.
inline void put_number(std::string& out, int v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<char>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    out.push_back(static_cast<char>(((v - 108) >> 8) + 247));
    out.push_back(static_cast<char>((v - 108) & 0xFF));
  } else if (v >= -1131 && v <= -108) {
    out.push_back(static_cast<char>(((-v - 108) >> 8) + 251));
    out.push_back(static_cast<char>((-v - 108) & 0xFF));
  } else {
    out.push_back(static_cast<char>(255));
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> shift) & 0xFF));
    }
  }
}

// Type 1's encryption with key `r` (55665 for eexec, 4330 for charstrings).
inline std::string encrypt(const std::string& plain, std::uint16_t r) {
  std::string out;
  out.reserve(plain.size());
  for (const char p : plain) {
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
    out.push_back(static_cast<char>(c));
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
  }
  return out;
}

inline std::string charstring(const Type1Glyph& g) {
  std::string s;
  put_number(s, 0);
  put_number(s, g.width);
  s.push_back(13);  // hsbw
  if (!g.blank) {
    const int left = g.width / 10, right = g.width - g.width / 10;
    put_number(s, left);
    put_number(s, 0);
    s.push_back(21);  // rmoveto
    put_number(s, right - left);
    s.push_back(6);  // hlineto
    put_number(s, 700);
    s.push_back(7);  // vlineto
    put_number(s, left - right);
    s.push_back(6);  // hlineto
    s.push_back(9);  // closepath
  }
  s.push_back(14);  // endchar
  return encrypt(std::string(4, '\0') + s, 4330);
}

}  // namespace type1

inline Type1Program type1_font_program(const std::string& font_name,
                                       const std::vector<Type1Glyph>& glyphs) {
  std::string clear = "%!FontType1-1.0: " + font_name + " 001.000\n11 dict begin\n/FontName /" +
                      font_name +
                      " def\n/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 "
                      "0] readonly def\n/FontBBox {0 -200 1000 900} readonly def\n/Encoding 256 "
                      "array\n0 1 255 {1 index exch /.notdef put} for\n";
  for (const Type1Glyph& g : glyphs) {
    if (g.code >= 0) clear += "dup " + std::to_string(g.code) + " /" + g.name + " put\n";
  }
  clear += "readonly def\ncurrentdict end\ncurrentfile eexec\n";
  std::string priv =
      "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly "
      "def\n/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/BlueValues "
      "[] def\n/MinFeature {16 16} def\n/password 5839 def\n2 index /CharStrings " +
      std::to_string(glyphs.size() + 1) + " dict dup begin\n";
  auto add = [&](const Type1Glyph& g) {
    const std::string cs = type1::charstring(g);
    priv += "/" + g.name + " " + std::to_string(cs.size()) + " RD " + cs + " ND\n";
  };
  add(Type1Glyph{".notdef", 500, -1, true});
  for (const Type1Glyph& g : glyphs) add(g);
  priv +=
      "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark "
      "currentfile closefile\n";
  Type1Program program;
  const std::string encrypted = type1::encrypt(std::string(4, '\0') + priv, 55665);
  std::string zeros;
  for (int line = 0; line < 8; ++line) zeros += std::string(64, '0') + "\n";
  zeros += "cleartomark\n";
  program.bytes = clear + encrypted + zeros;
  program.clear = clear.size();
  program.encrypted = encrypted.size();
  program.zeros = zeros.size();
  return program;
}

// The font program as a PDF's FontFile stream object.
inline std::string type1_font_file(const Type1Program& program) {
  return "<< /Length " + std::to_string(program.bytes.size()) + " /Length1 " +
         std::to_string(program.clear) + " /Length2 " + std::to_string(program.encrypted) +
         " /Length3 " + std::to_string(program.zeros) + " >>\nstream\n" + program.bytes +
         "\nendstream";
}

}  // namespace vorn::testing
