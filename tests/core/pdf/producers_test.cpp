// Pages as producers other than TeX write them: a web browser's print to PDF, office suites with
// their own fonts, PDF libraries and form fillers. What the index stores, the words the viewer
// selects and copies and the marks of a search are read as a reader reads the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/pdf/inspect.h"
#include "core/query/smart.h"
#include "core/unicode/unicode.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/core/pdf/read_page.h"
#include "tests/core/query/index_fixture.h"
#include "tests/support/pdf_file.h"
#include "tests/support/type1_font.h"

namespace vorn::pdf {
namespace {

using namespace vorn::testing;
using namespace vorn::pdf::testing;

// ---------------------------------------------------------------- a browser's print to PDF

// What a browser draws for a piece of text: its glyphs and, where the glyphs do not spell the
// text (a soft hyphen drawn as a space, a shaped cluster of Devanagari or Thai), the text itself
// as /ActualText.
struct Cluster {
  // Per glyph the text its ToUnicode entry gives (a conjunct's glyph gives several chars); a
  // char of the Private Use Area alone stands for a glyph with no entry (a shaped form of a vowel
  // sign, say).
  std::vector<std::u32string> glyphs;
  std::string actual_text;    // UTF-8; none when empty
  bool zero_advance = false;  // the next glyph is drawn where this one starts
};

bool is_private_use(const std::u32string& glyph) {
  return glyph.size() == 1 && glyph[0] >= 0xE000 && glyph[0] <= 0xF8FF;
}

// Marks drawn over the letter before them, with no advance of their own: Devanagari and Thai
// vowel signs above and below, tone marks; 0xE011 stands for a shaped tone mark.
bool is_mark_glyph(const std::u32string& glyph) {
  const char32_t c = glyph.empty() ? 0 : glyph[0];
  return glyph.size() == 1 &&
         ((c >= 0x0941 && c <= 0x0948) || c == 0x094D || c == 0x0E31 ||
          (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) || c == 0xE011);
}

// A soft hyphen as the browser draws it: the font's space glyph, spanned by an /ActualText of
// U+00AD when `actual_text`, and the next glyph drawn where it starts.
Cluster soft_hyphen(bool actual_text) { return {{U" "}, actual_text ? "\u00AD" : "", true}; }

// The clusters of plain text: a glyph per char, "\u00AD" drawn as soft_hyphen(actual_text).
std::vector<Cluster> plain(const std::string& text, bool actual_text = true) {
  std::vector<Cluster> out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    out.push_back(c == 0x00AD ? soft_hyphen(actual_text) : Cluster{{std::u32string(1, c)}});
  }
  return out;
}

std::vector<Cluster> operator+(std::vector<Cluster> a, const std::vector<Cluster>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A page as the browser prints it, one entry of `lines` per line from the top, 14 pt: a
// TrueType font under Identity-H with a ToUnicode map, every glyph placed by its own Td from
// the one before, letters 0.5 em wide, the space 0.25. `right_to_left`: each glyph left of the
// one before from the line's right end, as cairo draws right-to-left text (the clusters in the
// text's order); else left to right (right-to-left text then given in the order it shows, in a
// /ReversedChars sequence where `reversed_chars`).
std::string browser_page_pdf(const std::vector<std::vector<Cluster>>& lines,
                             bool right_to_left = false, bool reversed_chars = false) {
  std::map<std::u32string, int> gid;  // glyph 3 is the space, as in the browser's fonts
  gid[U" "] = 3;
  auto gid_of = [&](const std::u32string& glyph) {
    return gid.try_emplace(glyph, static_cast<int>(gid.size()) + 3).first->second;
  };
  auto hex = [](int v) {
    char b[8];
    std::snprintf(b, sizeof b, "<%04X>", v);
    return std::string(b);
  };
  auto width = [](const std::u32string& glyph) {
    return is_mark_glyph(glyph) || glyph == U"\u200B" ? 0.0f : glyph == U" " ? 3.5f : 7.0f;
  };
  std::string content;
  int y = 720;
  for (const auto& line : lines) {
    content += "BT /F1 14 Tf 1 0 0 1 " + std::string(right_to_left ? "540 " : "72 ") +
               std::to_string(y) + " Tm\n";
    if (reversed_chars) content += "/ReversedChars BMC\n";
    float pen = 0, origin = 0, last = 0;  // the glyph before's width
    for (const Cluster& cluster : line) {
      if (!cluster.actual_text.empty()) {
        std::string utf16;
        for (std::size_t i = 0; i < cluster.actual_text.size();) {
          utf16 += utf16_hex(unicode::decode_utf8(cluster.actual_text, i));
        }
        content += "/Span<</ActualText <FEFF" + utf16 + "> >> BDC\n";
      }
      for (const std::u32string& glyph : cluster.glyphs) {
        // A mark stands over the letter before it.
        const float w = width(glyph);
        const float at = is_mark_glyph(glyph) ? pen - last : right_to_left ? pen - w : pen;
        content += std::to_string(at - origin) + " 0 Td " + hex(gid_of(glyph)) + " Tj\n";
        origin = at;
        if (is_mark_glyph(glyph)) continue;
        last = right_to_left ? -w : w;
        if (!cluster.zero_advance) pen = right_to_left ? at : at + w;
      }
      if (!cluster.actual_text.empty()) content += "EMC\n";
    }
    if (reversed_chars) content += "EMC\n";
    content += "ET\n";
    y -= 22;
  }
  std::string widths, to_unicode;
  int mapped = 0;
  for (const auto& [glyph, g] : gid) {
    widths += std::to_string(g) + " [" + std::to_string(int(width(glyph) / 14 * 1000)) + "] ";
    if (is_private_use(glyph)) continue;
    std::string text;
    for (const char32_t c : glyph) text += utf16_hex(c);
    to_unicode += hex(g) + " <" + text + ">\n";
    ++mapped;
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType "
      "2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(mapped) + " beginbfchar\n" + to_unicode +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       stream(content),
       "<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAA+NotoSerif-Regular /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /AAAAAA+NotoSerif-Regular /CIDSystemInfo "
       "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W [" +
           widths + "] >>",
       "<< /Type /FontDescriptor /FontName /AAAAAA+NotoSerif-Regular /Flags 4 /FontBBox [-200 "
       "-300 1200 1000] /ItalicAngle 0 /Ascent 1000 /Descent -300 /CapHeight 700 /StemV 80 >>",
       stream(cmap)});
}

// The browser draws a soft hyphen of the HTML (&shy;) as the font's space glyph with no advance,
// the next glyph where it starts; it spans it by an /ActualText of U+00AD, or (as it did before)
// by nothing. Either way the word it stands in is one word, stored, marked and copied whole.
TEST(BrowserPages, SoftHyphensInsideWordsJoinTheirPieces) {
  for (const bool actual_text : {true, false}) {
    SCOPED_TRACE(actual_text);
    ReadPage page(browser_page_pdf(
        {plain("Die Stadt\u00ADver\u00ADwal\u00ADtung teilt mit, dass die Was\u00ADser\u00AD"
               "ver\u00ADsor\u00ADgung ab Mon\u00ADtag ruht.",
               actual_text)}));
    const std::string line =
        "Die Stadtverwaltung teilt mit, dass die Wasserversorgung ab Montag ruht.";
    EXPECT_EQ(page.text(), line);
    const auto words = page.words();
    EXPECT_EQ(texts(words),
              (std::vector<std::string>{"Die", "Stadtverwaltung", "teilt", "mit,", "dass", "die",
                                        "Wasserversorgung", "ab", "Montag", "ruht."}));
    EXPECT_EQ(page.marks("stadtverwaltung").size(), 1u);
    EXPECT_EQ(page.marks("wasserversorgung").size(), 1u);
    EXPECT_EQ(copy_of_drag(words, 0.0f, box_of(words, "Die").y0 + 0.005f, 1.0f,
                           box_of(words, "Die").y0 + 0.005f),
              line);
  }
}

// wkhtmltopdf draws a soft hyphen of the HTML as a glyph of no width that its ToUnicode map
// gives as a zero-width space: inside a word of a script written with spaces it shows nothing,
// and the word is stored, marked and copied whole (before the hyphen of a break at a line's end
// too); the hyphen of a break at a line's end, with or without one before it, shows only the
// break of such a word, even before a last piece of one letter; between Thai words it is their
// word gap.
TEST(BrowserPages, AZeroWidthSpaceInsideAWordJoinsItsPieces) {
  const Cluster zwsp{{U"\u200B"}, "", true};
  auto with_zwsp = [&](const std::string& text) {
    std::vector<Cluster> out;
    for (const Cluster& c : plain(text)) out.push_back(c.glyphs[0] == U"|" ? zwsp : c);
    return out;
  };
  ReadPage page(browser_page_pdf({with_zwsp("Die Stadt|ver|wal|tung teilt mit, dass die Was|ser|"
                                            "ver|sor|gung ruht, der Ko|or|di|\u2010"),
                                  with_zwsp("na|tor und die Ga|le|ri|\u2010"),
                                  with_zwsp("e, at|trak|cion\u2010"), with_zwsp("y ebenso."),
                                  with_zwsp("ตลาด|นัด|วัน|เสาร์")}));
  EXPECT_EQ(page.text(),
            "Die Stadtverwaltung teilt mit, dass die Wasserversorgung ruht, der Koordinator\n"
            "und die Galerie,\nattrakciony\nebenso.\nตลาด\u200Bนัด\u200Bวัน\u200Bเสาร์");
  const auto words = page.words();
  EXPECT_EQ(words[1].text, "Stadtverwaltung");
  EXPECT_EQ(page.marks("wasserversorgung").size(), 1u);
}

// A browser maps a CJK glyph back through its font's map, which gives the ideograph and a radical
// of the same shape one glyph: where it names the radical ("延⻓", "市⺠"), the ideograph is read.
TEST(BrowserPages, ARadicalForAnIdeographIsReadAsTheIdeograph) {
  std::vector<Cluster> line;
  for (const char32_t c : std::u32string(U"延\u2ED3开放时间，市\u2EA0欢迎"))
    line.push_back({{std::u32string(1, c)}});
  ReadPage page(browser_page_pdf({line}));
  EXPECT_EQ(page.text(), "延长开放时间，市民欢迎");
  EXPECT_EQ(page.marks("延长").size(), 1u);
}

// Devanagari and Thai as the browser draws them: a vowel sign drawn before its consonant, or in
// a shaped form the font maps to no character, with the cluster's text as /ActualText; and a
// vowel the font decomposes (Thai SARA AM as NIKHAHIT and SARA AA).
TEST(BrowserPages, ActualTextIsReadForTheGlyphsItSpans) {
  const std::u32string kShapedVowel = U"\uE010", kShapedTone = U"\uE011",
                       kShapedConsonant = U"\uE012", kReph = U"\uE013";
  // The conjunct of PA, VIRAMA and RA is one glyph; the vowel sign I is drawn before the
  // consonant it follows; the RA and VIRAMA before GA (its reph) are drawn over the end of the
  // syllable, with its ANUSVARA.
  const std::vector<Cluster> hindi =
      std::vector<Cluster>{{{U"प्र"}}} + plain("ा") +
      std::vector<Cluster>{{{kShapedVowel, U"ध"}, "धि"}} + plain("करण ") +
      std::vector<Cluster>{{{U"क", kShapedVowel}, "की"}} + plain(" सूचना बुजु") +
      std::vector<Cluster>{{{U"ग", U"ा", kReph}, "र्गों"}};
  // The tone mark over NO NU in a shaped form, SARA AM drawn as NIKHAHIT and SARA AA, LO CHULA
  // in a shaped form under SARA I.
  const std::vector<Cluster> thai =
      plain("น") +
      std::vector<Cluster>{{{kShapedTone}, "\u0E49"}, {{U"\u0E4D", U"\u0E32"}, "\u0E33"}} +
      plain(" นา") + std::vector<Cluster>{{{kShapedConsonant, U"\u0E34"}, "ฬิ"}} + plain("กา");
  ReadPage page(browser_page_pdf({hindi, thai}));
  EXPECT_EQ(page.text(), "प्राधिकरण की सूचना बुजुर्गों\nน้ำ นาฬิกา");
  const auto words = page.words();
  EXPECT_EQ(texts(words),
            (std::vector<std::string>{"प्राधिकरण", "की", "सूचना", "बुजुर्गों", "น้ำ", "นาฬิกา"}));
  EXPECT_EQ(page.marks("प्राधिकरण").size(), 1u);
  EXPECT_EQ(page.marks("นาฬิกา").size(), 1u);
  EXPECT_EQ(page.marks("बुजुर्गों").size(), 1u);
  const NormRect first = box_of(words, "प्राधिकरण");
  const float y = (first.y0 + first.y1) / 2;
  EXPECT_EQ(copy_of_drag(words, 0.0f, y, 1.0f, y), "प्राधिकरण की सूचना बुजुर्गों");
}

// ---------------------------------------------------------------- fonts a producer embeds

// A letter page drawn in one Type 1 font the file embeds (/F1), as `content` draws it.
struct EmbeddedType1 {
  std::vector<Type1Glyph> glyphs;  // the program's, with their codes
  // The font dictionary's /Encoding entry; the program's own (builtin) encoding when empty.
  std::string encoding;
  // The widths the file gives by code, where they are not the program's.
  std::map<int, int> file_widths;
  // The ToUnicode map by code; none when empty.
  std::map<int, std::u32string> to_unicode;
  std::string content;
};

std::string embedded_type1_pdf(const EmbeddedType1& font) {
  std::string widths;
  for (int code = 0; code < 256; ++code) {
    int w = 0;
    for (const Type1Glyph& g : font.glyphs) {
      if (g.code == code) w = g.width;
    }
    if (const auto file = font.file_widths.find(code); file != font.file_widths.end()) {
      w = file->second;
    }
    widths += std::to_string(w) + " ";
  }
  std::string cmap;
  for (const auto& [code, text] : font.to_unicode) {
    char c[8];
    std::snprintf(c, sizeof c, "<%02X>", code);
    std::string hex;
    for (const char32_t u : text) hex += utf16_hex(u);
    cmap += std::string(c) + " <" + hex + ">\n";
  }
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS "
      "def /CMapType 2 def 1 begincodespacerange <00> <FF> endcodespacerange\n" +
      std::to_string(font.to_unicode.size()) + " beginbfchar\n" + cmap +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       stream(font.content),
       "<< /Type /Font /Subtype /Type1 /BaseFont /BAAAAA+EmbeddedSerif /FirstChar 0 /LastChar "
       "255 /Widths [" +
           widths + "] /FontDescriptor 6 0 R" +
           (font.encoding.empty() ? "" : " /Encoding " + font.encoding) +
           (font.to_unicode.empty() ? "" : " /ToUnicode 8 0 R") + " >>",
       "<< /Type /FontDescriptor /FontName /BAAAAA+EmbeddedSerif /Flags 4 /FontBBox [0 -200 "
       "1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 7 "
       "0 R >>",
       type1_font_file(type1_font_program("BAAAAA+EmbeddedSerif", font.glyphs)),
       stream(to_unicode)});
}

// A letter's width in a proportional face, in thousandths of an em.
int proportional_width(char32_t c) {
  if (c == U' ') return 250;
  if (c == U'i' || c == U'l' || c == U't' || c == U'I' || c == U'f' || c == U'j') return 280;
  if (c == U'm' || c == U'M' || c == U'W' || c == U'w') return 780;
  if (c == U',' || c == U'.') return 250;
  return 500;
}

// A page as LibreOffice 6 writes Writer text in a Type 1 font: the font converted into a program
// of its own whose glyphs (named by their code, "bad2544") are all one em wide, the real widths
// in /Widths, the builtin encoding, a ToUnicode map; each line one TJ of the line's glyphs with
// small kerns. `glyph_by_glyph`: each glyph placed on its own, as its charts' labels are.
std::string libreoffice_type1_pdf(const std::vector<std::string>& lines, bool glyph_by_glyph) {
  EmbeddedType1 font;
  std::map<char32_t, int> code;
  auto code_of = [&](char32_t c) {
    auto [at, added] = code.try_emplace(c, static_cast<int>(code.size()) + 1);
    if (added) {
      font.glyphs.push_back(
          {"bad" + std::to_string(2500 + at->second), 1000, at->second, c == U' '});
      font.file_widths[at->second] = proportional_width(c);
      font.to_unicode[at->second] = std::u32string(1, c);
    }
    return at->second;
  };
  auto hex = [](int v) {
    char b[8];
    std::snprintf(b, sizeof b, "<%02X>", v);
    return std::string(b);
  };
  const int kerns[] = {3, -9, 2, 0, -3, 5, -1};
  float y = 700;
  for (const std::string& line : lines) {
    font.content += "BT\n72 " + std::to_string(y) + " Td /F1 12 Tf";
    font.content += glyph_by_glyph ? "\n" : "[";
    int n = 0;
    float previous = 0;
    for (std::size_t i = 0; i < line.size(); ++n) {
      const char32_t c = unicode::decode_utf8(line, i);
      if (glyph_by_glyph) {
        font.content += std::to_string(previous) + " 0 Td " + hex(code_of(c)) + " Tj\n";
        previous = static_cast<float>(proportional_width(c)) * 12 / 1000;
      } else {
        font.content += hex(code_of(c)) + std::to_string(kerns[n % 7]);
      }
    }
    font.content += glyph_by_glyph ? "ET\n" : "]TJ\nET\n";
    y -= 16;
  }
  return embedded_type1_pdf(font);
}

// LibreOffice's converted Type 1 font moves the pen by the file's widths while its program gives
// every glyph an em: the gaps between glyphs are read from where the file's widths end them.
TEST(OfficePages, ATypeOneFontWhoseProgramWidthsAreAnEmIsReadByTheFilesWidths) {
  const std::vector<std::string> lines = {"I begynnelsen var Ordet, og Ordet var hos Gud,",
                                          "og Ordet var Gud. Committers and new hackers."};
  for (const bool glyph_by_glyph : {false, true}) {
    SCOPED_TRACE(glyph_by_glyph);
    ReadPage page(libreoffice_type1_pdf(lines, glyph_by_glyph));
    EXPECT_EQ(page.text(), lines[0] + "\n" + lines[1]);
    const auto words = page.words();
    ASSERT_EQ(words.size(), 17u);
    EXPECT_EQ(words[1].text, "begynnelsen");
    EXPECT_EQ(words[13].text, "Committers");
    // The word's box ends where its last glyph does, not an em beyond.
    const NormRect ordet = box_of(words, "Ordet,");
    EXPECT_NEAR((ordet.x1 - ordet.x0) * 612, (3 * 500 + 280 + 250 + 500) * 12.0 / 1000, 1.5);
    EXPECT_EQ(page.marks("begynnelsen").size(), 1u);
  }
}

// Writer sets a page in columns under a heading in larger type, justified: a row of few words
// may come in pieces, its widest gap a piece of a space glyph alone. A word broken at the foot of
// a column goes on at the top of the next, past both (Courier, 11 pt, 6.6 pt a char).
TEST(OfficePages, AWordBrokenAtAColumnsFootGoesOnAtTheNextColumnsTop) {
  auto line = [](float x, float y, const std::string& text, int size = 11) {
    return "BT /F3 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (" + text + ") Tj ET\n";
  };
  std::string content = line(62, 740, "Timetable", 20);
  const char* left[] = {"Trains between the two", "towns are to run often",
                        "and faster: it promi-"};
  const char* middle[] = {"sed new carriages with", "air conditioning and"};
  for (int k = 0; k < 3; ++k) content += line(62, 700 - 15 * k, left[k]);
  for (int k = 0; k < 2; ++k) content += line(225, 700 - 15 * k, middle[k]);
  // "seats" ends at 258, the space at 276.6, "connec-" at 334.8.
  content += line(225, 670, "seats") + line(270, 670, " ") + line(288.6f, 670, "connec-");
  content += line(225, 655, "tions and new plat-") + line(387, 700, "forms at every station.");
  ReadPage page(standard_fonts_pdf(content));
  EXPECT_EQ(page.text(),
            "Timetable\nTrains between the two\ntowns are to run often\nand faster: it promised\n"
            "new carriages with\nair conditioning and\nseats\n \nconnections\nand new platforms\n"
            "at every station.");
  EXPECT_EQ(page.marks("promised").size(), 2u);
  EXPECT_EQ(page.marks("platforms").size(), 2u);
}

// LuaTeX may give a font widths of less than half its glyphs' own (a program of 2048 units to
// the em) and place every glyph by a kern to where the program's width ends it, words apart by
// kerns of a third of an em: the glyphs stand where the program's widths say, and the words are
// read from there.
TEST(TexPages, AFontWhoseFileWidthsAreOffIsReadWhereItsGlyphsStand) {
  const std::string line = "Committers and new members meet on Fridays.";
  EmbeddedType1 font;
  std::map<char32_t, int> code;
  std::string shown;
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = unicode::decode_utf8(line, i);
    if (c == U' ') {
      shown += " -333 ";
      continue;
    }
    auto [at, added] = code.try_emplace(c, static_cast<int>(code.size()) + 1);
    const int width = proportional_width(c);
    const int file = width * 1000 / 2048;
    if (added) {
      font.glyphs.push_back({"g" + std::to_string(at->second), width, at->second});
      font.file_widths[at->second] = file;
      font.to_unicode[at->second] = std::u32string(1, c);
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", at->second);
    shown += std::string(hex) + std::to_string(-(width - file)) + " ";
  }
  font.content = "BT /F1 11 Tf 72 700 Td [" + shown + "] TJ ET\n";
  ReadPage page(embedded_type1_pdf(font));
  EXPECT_EQ(page.text(), line);
}

// pdfTeX's extended fonts (a font program stretched by 1.25 through the file's widths) give a
// glyph two codes in their encoding, and the one they do not use a width of none: the glyph is
// as wide as the code that draws it, and "Æsop" stays one word.
TEST(TexPages, AGlyphOfTwoCodesIsAsWideAsTheOneThatDrawsIt) {
  EmbeddedType1 font;
  std::string differences = "[";
  std::map<char32_t, int> code;
  auto add = [&](char32_t c, const std::string& name, int at) {
    const int width = c == 0xC6 ? 889 : proportional_width(c);
    font.glyphs.push_back({name, width, at});
    font.file_widths[at] = width * 5 / 4;
    font.to_unicode[at] = std::u32string(1, c);
    differences += " " + std::to_string(at) + " /" + name;
    code[c] = at;
  };
  const std::string word = "Æsop tells of a fox";
  for (std::size_t i = 0; i < word.size();) {
    const char32_t c = unicode::decode_utf8(word, i);
    if (c == U' ' || code.count(c)) continue;
    add(c, c == 0xC6 ? "AE" : std::string(1, static_cast<char>(c)), c == 0xC6 ? 198 : int(c));
  }
  differences += " 225 /AE]";
  font.encoding = "<< /Type /Encoding /Differences " + differences + " >>";
  font.file_widths[225] = 0;
  std::string shown;
  for (std::size_t i = 0; i < word.size();) {
    const char32_t c = unicode::decode_utf8(word, i);
    if (c == U' ') {
      shown += " -333 ";
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", code[c]);
    shown += hex;
  }
  font.content = "BT /F1 10 Tf 72 700 Td [" + shown + "] TJ ET\n";
  ReadPage page(embedded_type1_pdf(font));
  EXPECT_EQ(page.text(), word);
}

// A drop cap whose program draws it four ems wide where the file's width gives it one (a font
// of initials beside the lines in another): the rest of the word, set after its ink, joins it.
TEST(TexPages, ADropCapWiderThanItsFileWidthEndsWhereItsInkDoes) {
  EmbeddedType1 font;
  const std::string rest = "er reitet so spat";
  for (const char c : std::string("eritsopa")) {
    font.glyphs.push_back({std::string(1, c), proportional_width(c), c});
  }
  font.glyphs.push_back({"W", 4000, 'W'});
  font.file_widths['W'] = 1100;
  font.glyphs.push_back({"space", 250, ' ', true});
  font.content = "BT /F1 10 Tf 72 700 Td (W) Tj ET\nBT /F1 10 Tf 109 700 Td (" + rest + ") Tj ET\n";
  ReadPage page(embedded_type1_pdf(font));
  EXPECT_EQ(page.text(), "W" + rest);
  EXPECT_EQ(page.marks("wer").size(), 1u);
}

// A page as pdfTeX writes it in a Type 1 font with an encoding of its own: the ligatures at the
// low codes by the names the font gives them ("f_f_i", "uni00740074"), the letters at their
// codes, words apart by kerns of a third of an em. `to_unicode`: a ToUnicode map for the ASCII
// letters only. `blank_spaces`: words apart by the font's space glyph, code 32, which no map
// gives and whose name ("sp") no rule of the glyph list reads; the letters of `unnamed` are named
// by no rule either ("g231").
struct TexLine {
  std::string text;
  bool to_unicode = false;
  bool blank_spaces = false;
  std::string unnamed;
};

std::string pdftex_type1_pdf(const std::vector<TexLine>& lines) {
  const std::pair<const char*, const char*> ligatures[] = {
      {"ffi", "f_f_i"}, {"ff", "f_f"}, {"fi", "f_i"}, {"ft", "f_t"}, {"tt", "uni00740074"}};
  EmbeddedType1 font;
  font.glyphs.push_back({"sp", 250, 32, true});
  std::map<char32_t, int> codes;
  for (int k = 0; k < 5; ++k) font.glyphs.push_back({ligatures[k].second, 800, k + 1});
  std::string differences = "[1";
  for (const auto& [letters, name] : ligatures) differences += std::string(" /") + name;
  differences += " 32 /sp";
  auto name_of = [](char32_t c) -> std::string {
    if (c >= U'a' && c <= U'z') return std::string(1, static_cast<char>(c));
    if (c >= U'A' && c <= U'Z') return std::string(1, static_cast<char>(c));
    if (c == U',') return "comma";
    if (c == U'.') return "period";
    if (c == 0xE7) return "ccedilla";
    if (c == 0xE3) return "atilde";
    return "g" + std::to_string(static_cast<int>(c));
  };
  for (const TexLine& line : lines) {
    for (std::size_t i = 0; i < line.text.size();) {
      const char32_t c = unicode::decode_utf8(line.text, i);
      if (c == U' ' || codes.count(c)) continue;
      const int code = static_cast<int>(c);
      codes[c] = code;
      std::string utf8;
      unicode::append_utf8(utf8, c);
      const bool unnamed = line.unnamed.find(utf8) != std::string::npos;
      const std::string name = unnamed ? "g" + std::to_string(code) : name_of(c);
      font.glyphs.push_back({name, proportional_width(c), code});
      differences += " " + std::to_string(code) + " /" + name;
    }
  }
  font.encoding = "<< /Type /Encoding /Differences " + differences + "] >>";
  float y = 700;
  for (const TexLine& line : lines) {
    if (line.to_unicode) {
      for (const auto& [c, code] : codes) {
        if (c < 0x80) font.to_unicode[code] = std::u32string(1, c);
      }
    }
    std::string shown;
    for (std::size_t i = 0; i < line.text.size();) {
      bool ligature = false;
      for (int k = 0; k < 5 && !ligature; ++k) {
        const std::string_view letters = ligatures[k].first;
        if (line.text.compare(i, letters.size(), letters) == 0) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "<%02X>", k + 1);
          shown += hex;
          i += letters.size();
          ligature = true;
        }
      }
      if (ligature) continue;
      const char32_t c = unicode::decode_utf8(line.text, i);
      char hex[8];
      if (c == U' ') {
        shown += line.blank_spaces ? "<20>" : " -333 ";
        continue;
      }
      std::snprintf(hex, sizeof hex, "<%02X>", codes[c]);
      shown += hex;
    }
    font.content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td [" + shown + "] TJ ET\n";
    y -= 14;
  }
  return embedded_type1_pdf(font);
}

// pdfTeX names a ligature of Linux Libertine by its letters ("f_f_i") and gives no ToUnicode
// map: the glyph list's rules read the name whole, where the engine read only its first letter.
// A ligature a ToUnicode map leaves out is read by its name too.
TEST(TexPages, LigaturesAreReadByTheirGlyphNames) {
  const std::string first = "The different effect, define sufficient, often little.";
  const std::string second = "Letters of a fifth effort.";
  ReadPage page(pdftex_type1_pdf({{first}, {second, true}}));
  EXPECT_EQ(page.text(), first + "\n" + second);
  const auto words = page.words();
  EXPECT_EQ(box_of(words, "sufficient,").x1 > box_of(words, "define").x1, true);
  EXPECT_EQ(page.marks("different").size(), 1u);
  EXPECT_EQ(page.marks("letters").size(), 1u);
}

// A glyph the file maps to no character and whose name no rule reads: where it draws nothing
// and moves the pen (a space glyph the file left out of its ToUnicode map), it parts words; a
// letter the map leaves out is read by its name ("ccedilla").
TEST(TexPages, AnUnmappedBlankGlyphIsASpace) {
  TexLine line{"Texto com acentuação.", true, true};
  ReadPage page(pdftex_type1_pdf({line}));
  EXPECT_EQ(page.text(), "Texto com acentuação.");
  // Letters neither mapped nor named stay out; the words around them stay apart.
  line.unnamed = "ç";
  ReadPage unnamed(pdftex_type1_pdf({line}));
  EXPECT_EQ(texts(unnamed.words()), (std::vector<std::string>{"Texto", "com", "acentuaão."}));
}

// ---------------------------------------------------------------- right-to-left ligatures

// The glyphs of `text` in the order they show (left to right) where the text is Arabic: its words
// from the last, the letters of each from its last; a lam-alef is one glyph whose ToUnicode entry
// gives both letters in their order.
std::vector<Cluster> shown_left_to_right(const std::string& text) {
  std::vector<std::u32string> words(1);
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (c == U' ') {
      words.emplace_back();
    } else {
      words.back().push_back(c);
    }
  }
  std::vector<Cluster> out;
  for (std::size_t w = words.size(); w-- > 0;) {
    const std::u32string& word = words[w];
    std::vector<std::u32string> glyphs;
    for (std::size_t k = 0; k < word.size(); ++k) {
      const bool alef =
          k + 1 < word.size() && (word[k + 1] == U'\u0627' || word[k + 1] == U'\u0623');
      glyphs.push_back(word.substr(k, word[k] == U'\u0644' && alef ? 2 : 1));
      k += glyphs.back().size() - 1;
    }
    for (std::size_t k = glyphs.size(); k-- > 0;) out.push_back(Cluster{{glyphs[k]}});
    if (w > 0) out.push_back(Cluster{{U" "}});
  }
  return out;
}

// LibreOffice draws Arabic in the order it shows, a lam-alef as one glyph that its ToUnicode map
// gives as LAM and ALEF: the line is read in the text's order, and the ligature's letters keep
// theirs ("الأطفال", stored "األطفال").
TEST(RightToLeftLigatures, ALigatureDrawnInTheOrderShownKeepsItsLetters) {
  const std::string line = "الأطفال في الحديقة للعائلات";
  ReadPage page(browser_page_pdf({shown_left_to_right(line)}));
  EXPECT_EQ(page.text(), line);
  EXPECT_EQ(page.marks("الأطفال").size(), 1u);
}

// A browser draws Arabic in the order it shows inside /ReversedChars, each glyph under an
// /ActualText of its letters: a lam-alef that begins a line shows its letters in the order shown
// too.
TEST(RightToLeftLigatures, ABrowsersReversedCharsAreReadInTheTextsOrder) {
  std::vector<Cluster> clusters;
  for (Cluster c : shown_left_to_right("الماء لا")) {
    std::u32string letters = c.glyphs[0];
    if (letters.size() == 2) c.glyphs[0] = U"\uE030";
    for (const char32_t l : letters) unicode::append_utf8(c.actual_text, l);
    clusters.push_back(c);
  }
  ReadPage page(browser_page_pdf({clusters}, false, true));
  EXPECT_EQ(page.text(), "الماء لا");
}

// cairo (rsvg, Inkscape) draws Arabic in the text's order from the right, and a ligature as one
// glyph under an /ActualText of its letters: the letters stand in the text's order within the
// room of the glyph, right to left, and the word stays whole.
TEST(RightToLeftLigatures, AnActualTextLigatureInTextDrawnFromTheRightKeepsItsWord) {
  std::vector<Cluster> clusters;
  const std::string line = "الأطفال على الماء";
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = unicode::decode_utf8(line, i);
    const std::size_t after = i;
    const char32_t next = after < line.size() ? unicode::decode_utf8(line, i) : 0;
    if (c == U'\u0644' && (next == U'\u0623' || next == U'\u0627' || next == U'\u0649')) {
      std::string letters;
      unicode::append_utf8(letters, c);
      unicode::append_utf8(letters, next);
      clusters.push_back(Cluster{{std::u32string(1, 0xE020 + next)}, letters});
      continue;
    }
    i = after;
    clusters.push_back(Cluster{{std::u32string(1, c)}});
  }
  ReadPage page(browser_page_pdf({clusters}, true));
  EXPECT_EQ(page.text(), line);
  EXPECT_EQ(texts(page.words()), (std::vector<std::string>{"الأطفال", "على", "الماء"}));
}

// ---------------------------------------------------------------- plots

// A figure as matplotlib saves it with its default Type 3 fonts: the chars its font holds
// (spaces, digits) drawn as text, every other char as a form of its own named by the font's
// resource, the font and the glyph ("F1-DejaVuSans-uni0412"), placed by a matrix of a thousandth
// of the font size. Each form draws a box of ink across its glyph's width.
std::string matplotlib_plot_pdf(const std::vector<std::u32string>& labels) {
  auto glyph_name = [](char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "uni%04X", static_cast<unsigned>(c));
    return std::string(name);
  };
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "",
      "",
      "<< /Type /Font /Subtype /Type3 /Name /F1 /FontBBox [-1021 -463 1794 1233] /FontMatrix "
      "[0.001 0 0 0.001 0 0] /CharProcs << /space 6 0 R >> /Encoding << /Type /Encoding "
      "/Differences [32 /space] >> /FirstChar 32 /LastChar 32 /Widths [318] /Resources << >> >>",
      stream("", "318 0 d0")};
  std::map<char32_t, int> form_of;
  std::string content = "0 g\n";
  float y = 700;
  for (const std::u32string& label : labels) {
    content += "q 1 0 0 1 72 " + std::to_string(y) + " cm\n";
    float x = 0;
    for (const char32_t c : label) {
      if (c == U' ') {
        content += "BT /F1 10 Tf " + std::to_string(x) + " 0 Td [( )] TJ ET\n";
        x += 3.18f;
        continue;
      }
      const int width = c >= 0x0400 && c <= 0x04FF && c != 0x0456 ? 640 : 560;
      if (!form_of.count(c)) {
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [-1021 -463 1794 1233]",
                                 "60 0 m " + std::to_string(width - 60) + " 0 l " +
                                     std::to_string(width - 60) + " 700 l 60 700 l h f"));
        form_of[c] = static_cast<int>(objects.size());
      }
      char cm[96];
      std::snprintf(cm, sizeof cm, "q 0.01 0 0 0.01 %.4f 0 cm /F1-DejaVuSans-%s Do Q\n", x,
                    glyph_name(c).c_str());
      content += cm;
      x += static_cast<float>(width) / 100;
    }
    content += "Q\n";
    y -= 24;
  }
  std::string forms;
  for (const auto& [c, object] : form_of) {
    forms += "/F1-DejaVuSans-" + glyph_name(c) + " " + std::to_string(object) + " 0 R ";
  }
  objects[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      "/XObject << " +
      forms + ">> >> /Contents 4 0 R >>";
  objects[3] = stream("", content);
  return assemble_pdf(objects);
}

// The chars a plot draws as named glyph forms are read as its text: a Russian axis label and a
// Greek title are stored, marked and copied as words.
TEST(PlotPages, CharsDrawnAsNamedGlyphFormsAreRead) {
  ReadPage page(matplotlib_plot_pdf({U"Время продажи", U"Ετήσια κίνηση"}));
  EXPECT_EQ(page.text(), "Время продажи\nΕτήσια κίνηση");
  EXPECT_EQ(texts(page.words()),
            (std::vector<std::string>{"Время", "продажи", "Ετήσια", "κίνηση"}));
  EXPECT_EQ(page.marks("продажи").size(), 1u);
}

// ---------------------------------------------------------------- PDF libraries

// A page as the Haru Free PDF Library writes UTF-8 text: a Type 0 font whose encoding is a CMap
// of its own reading the text's UTF-8 bytes as codes of one to three bytes (Cyrillic two), each to
// the CID of its char, and a ToUnicode map over the same codes.
std::string haru_utf8_pdf(const std::vector<std::string>& lines) {
  const std::string codespace =
      "3 begincodespacerange\n<00> <7F>\n<C280> <DFBF>\n<E0A080> <EFBFBF>\nendcodespacerange\n";
  const std::string head =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> def /CMapName /UTF8-H def /CMapType ";
  const std::string tail = "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string encoding = head + "1 def\n" + codespace +
                               "4 begincidrange\n<00> <7F> 0\n<C280> <C2BF> 128\n<D080> <D0BF> "
                               "1024\n<D180> <D1BF> 1088\nendcidrange\n1 begincidchar\n<E28496> "
                               "8470\nendcidchar\n" +
                               tail;
  const std::string to_unicode = head + "2 def\n" + codespace +
                                 "4 beginbfrange\n<00> <7F> <0000>\n<C280> <C2BF> <0080>\n<D080> "
                                 "<D0BF> <0400>\n<D180> <D1BF> <0440>\nendbfrange\n1 "
                                 "beginbfchar\n<E28496> <2116>\nendbfchar\n" +
                                 tail;
  std::string content;
  int y = 720;
  for (const std::string& line : lines) {
    std::string hex;
    for (const char c : line) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
      hex += b;
    }
    content += "BT /F1 12 Tf 72 " + std::to_string(y) + " Td <" + hex + "> Tj ET\n";
    y -= 18;
  }
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       stream("", content),
       "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding 9 0 R /DescendantFonts [6 0 R] "
       "/ToUnicode 8 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry "
       "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 >>",
       "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 -200 1000 800] "
       "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>",
       stream("", to_unicode),
       stream("/Type /CMap /CMapName /UTF8-H /CIDSystemInfo << /Registry (Adobe) /Ordering "
              "(Identity) /Supplement 0 >>",
              encoding)});
}

// The engine drops the ToUnicode entries of such a font whose CIDs lie outside the codes' own
// ranges (every Cyrillic letter): the map is read as written, and the drawing stamp's words
// are stored and found, not read as dots and sent to OCR.
TEST(PdfLibraryPages, AToUnicodeMapOverCodesOfSeveralLengthsIsReadAsWritten) {
  const std::vector<std::string> lines = {"Масштаб 1:100", "Разраб. Листов №5"};
  ReadPage page(haru_utf8_pdf(lines));
  EXPECT_EQ(page.text(), lines[0] + "\n" + lines[1]);
  EXPECT_EQ(page.marks("масштаб").size(), 1u);
  auto engine = *Engine::create();
  auto opened = engine->open_memory(std::make_shared<const std::string>(haru_utf8_pdf(lines)));
  ASSERT_TRUE(opened);
  const Inspection inspection = inspect_document(*opened);
  ASSERT_EQ(inspection.pages.size(), 1u);
  EXPECT_FALSE(inspection.pages[0].needs_ocr);
}

// ---------------------------------------------------------------- plain text through PostScript

// A text file printed through PostScript (a2ps, then ps2pdf): Courier in the Latin-1 encoding
// PostScript defines, which names the hyphen-minus "minus", so every hyphen reads as U+2212;
// `lines` one per line from the top, 10 pt.
std::string postscript_latin1_pdf(const std::vector<std::string>& lines) {
  std::string content;
  int y = 720;
  for (const std::string& line : lines) {
    std::string latin1;
    for (std::size_t i = 0; i < line.size();) {
      const char32_t c = unicode::decode_utf8(line, i);
      latin1 += c == U'(' || c == U')' || c == U'\\' ? "\\" : "";
      latin1 += static_cast<char>(c);
    }
    content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (" + latin1 + ") Tj ET\n";
    y -= 12;
  }
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
       ">> >> /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /BaseEncoding "
       "/WinAnsiEncoding /Differences [45 /minus] >> >>"});
}

// The minus sign such a page shows at a line's end after a word's letters is the hyphen that
// broke the word: the word is stored, marked and copied whole. Before a capital it stays, as a
// hyphen there does, and so does the minus of a formula, after a space or a single letter.
TEST(PostScriptPages, AMinusSignAtALineEndBreaksAWordAsAHyphenDoes) {
  ReadPage page(postscript_latin1_pdf({"The new polyethy-", "lene pipes of Saint-",
                                       "Aubin last dix-huit commer-", "çants, where x -", "y or a-",
                                       "b holds."}));
  EXPECT_EQ(page.text(),
            "The new polyethylene\npipes of Saint\u2212\nAubin last dix\u2212huit "
            "commerçants,\nwhere x \u2212\ny or a\u2212\nb holds.");
  EXPECT_EQ(page.marks("polyethylene").size(), 2u);
  EXPECT_EQ(page.marks("commerçants").size(), 2u);
  const auto words = page.words();
  const NormRect first = box_of(words, "The");
  const NormRect second = box_of(words, "pipes");
  EXPECT_EQ(copy_of_drag(words, 0.0f, (first.y0 + first.y1) / 2, 1.0f, (second.y0 + second.y1) / 2),
            "The new polyethylene\npipes of Saint\u2212");
}

// ---------------------------------------------------------------- search

// What a search finds on such pages, each stored as the worker stores it in a real index: the
// words whole.
class ProducerPagesSearch : public query::testing::IndexTest {};

TEST_F(ProducerPagesSearch, EachProducersWordsAreFoundOnTheirPage) {
  const std::pair<std::string, std::vector<const char*>> pages[] = {
      {pdftex_type1_pdf({{"The different effect, define sufficient, often little."}}),
       {"sufficient", "different", "often"}},
      {browser_page_pdf({plain("Die Stadt\u00ADver\u00ADwal\u00ADtung teilt mit.")}),
       {"Stadtverwaltung"}},
      {libreoffice_type1_pdf({"I begynnelsen var Ordet"}, false), {"begynnelsen", "Ordet"}},
      {haru_utf8_pdf({"Масштаб 1:100", "Разраб. Листов"}), {"Масштаб", "Листов"}},
      {matplotlib_plot_pdf({U"Время продажи"}), {"продажи"}},
  };
  std::vector<std::int64_t> files;
  for (std::size_t k = 0; k < std::size(pages); ++k) {
    ReadPage page(pages[k].first);
    files.push_back(add_simple("/d/page" + std::to_string(k) + ".pdf", {page.text()}));
  }
  add_simple("/d/other.pdf", {"An unrelated page about citations"});
  for (std::size_t k = 0; k < std::size(pages); ++k) {
    for (const char* query : pages[k].second) {
      SCOPED_TRACE(query);
      query::SearchRequest r;
      r.query = query;
      r.limit = 10;
      const query::SearchOutcome out = query::testing::must(query::run_smart_search(conn_, r, {}));
      ASSERT_FALSE(out.hits.empty());
      EXPECT_EQ(out.hits.front().file_id, files[k]);
    }
  }
}

}  // namespace
}  // namespace vorn::pdf
