// Drags and whole-page copies over pages of the shapes readers meet: Latin words inside CJK
// lines, a drag let go past the end of the text, two pages printed side by side on one sheet, a
// browser's list, chords over a lyric.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/page_layout/reading.h"
#include "core/unicode/unicode.h"
#include "core/viewer/stored_breaks.h"
#include "core/worker/extract.h"
#include "tests/core/pdf/read_page.h"
#include "tests/support/pdf_file.h"

namespace vorn::pdf::testing {
namespace {

using vorn::testing::assemble_pdf;

// The letters the Japanese font of the fixtures draws: each is its code's place here, from 1.
const std::u32string kJapanese =
    U"\u30D0\u30F3\u30C9\u30EB\u306B\u542B\u307E\u308C\u308B\u30D1\u30C3\u30B1\u30FC\u30B8\u306F"
    U"\u3001\u7E26\u7D44\u3067\u3057\u3044\u3059\u3002\u3053\u306E\u3092\u8AAD\u307F\u8FBC\u3080";

// A letter page (or a sheet `width` points wide) whose `content` draws with /F1, a Japanese font
// of the letters above whose letters' boxes stand 2.7 em tall (as the boxes of the CJK fonts
// pLaTeX embeds do, reaching into the lines above and below), /F2 Courier and /F3 Helvetica.
std::string mixed_fonts_pdf(const std::string& content, float width = 612) {
  std::string differences, unicode;
  for (std::size_t k = 0; k < kJapanese.size(); ++k) {
    char code[3];
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(k + 1));
    differences += " /g";
    unicode += std::string("<") + code + "> <" + vorn::testing::utf16_hex(kJapanese[k]) + ">\n";
  }
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) +
           " 792] /Resources << /Font << /F1 4 0 R /F2 8 0 R /F3 9 0 R >> >> /Contents 7 0 R >>",
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 -1000 1000 1700] /FontMatrix [0.001 0 0 0.001 "
       "0 0] /CharProcs << /g 5 0 R >> /Encoding << /Type /Encoding /Differences [1" +
           differences + "] >> /FirstChar 1 /LastChar " + std::to_string(kJapanese.size()) +
           " /Widths [" +
           [] {
             std::string w;
             for (std::size_t k = 0; k < kJapanese.size(); ++k) w += " 1000";
             return w;
           }() +
           "] /ToUnicode 6 0 R >>",
       vorn::testing::stream_of("1000 0 0 0 900 900 d1 100 100 800 800 re f"),
       vorn::testing::to_unicode_stream(unicode, kJapanese.size(), false),
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// `text` (UTF-8, of the letters above) in the Japanese font at (x, y), `size` points.
std::string cjk_at(float x, float y, float size, const std::string& text) {
  std::string hex;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    const std::size_t k = kJapanese.find(c);
    EXPECT_NE(k, std::u32string::npos) << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
    char code[3];
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(k + 1));
    hex += code;
  }
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
         " Td <" + hex + "> Tj ET\n";
}

// `text` in Courier at (x, y), `size` points; returns the x after it.
std::string courier_at(float& x, float y, float size, const std::string& text) {
  const std::string out = "BT /F2 " + std::to_string(size) + " Tf " + std::to_string(x) + " " +
                          std::to_string(y) + " Td " + vorn::testing::pdf_string(text) + " Tj ET\n";
  x += 0.6f * size * static_cast<float>(text.size());
  return out;
}

// A line of pieces, each Latin (Courier) or CJK (full-width letters), set one after the other
// from x = 72 with a space's width between a Latin piece and its neighbours, as pLaTeX sets
// Latin words in a Japanese line.
struct Piece {
  std::string text;
  bool cjk = false;
};
std::string mixed_line(float y, float size, const std::vector<Piece>& pieces) {
  std::string out;
  float x = 72;
  bool after_latin = false;
  for (const Piece& p : pieces) {
    if (p.cjk) {
      if (after_latin) x += 0.3f * size;
      out += cjk_at(x, y, size, p.text);
      x += size * static_cast<float>(unicode::count_code_points(p.text));
      after_latin = false;
    } else {
      x += 0.3f * size;
      out += courier_at(x, y, size, p.text);
      after_latin = true;
    }
  }
  return out;
}

// A Japanese manual's introduction, as pLaTeX sets it: a line of English words above lines of
// Japanese holding package names in Latin letters (the English line's words stand right above
// long Japanese words, smaller than them as Latin letters are). A copy keeps every Latin word in
// its place, the English line's too: none of them is a reading set over the Japanese.
TEST(PageDrags, LatinWordsInsideAndAboveJapaneseLinesAreCopiedInPlace) {
  const std::string english = "The rest is in Japanese, and includes some examples of usage.";
  std::string content;
  float x = 72;
  content += courier_at(x, 700, 10, english);
  const std::vector<std::vector<Piece>> lines = {
      {{"latex-tools", false},
       {"\u30D0\u30F3\u30C9\u30EB\u306B\u542B\u307E\u308C\u308B", true},  // バンドルに含まれる
       {"multicol", false},
       {"\u30D1\u30C3\u30B1\u30FC\u30B8\u306F\u3001\u7E26\u7D44\u3067",
        true}},  // パッケージは、縦組で
      {{"\u3057\u307E\u3044\u307E\u3059\u3002\u3053\u306E", true},  // しまいます。この
       {"pxmulticol", false},
       {"\u30D1\u30C3\u30B1\u30FC\u30B8\u3092\u8AAD\u307F\u8FBC\u3080",
        true}}};  // パッケージを読み込む
  std::string expected = english;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    content += mixed_line(700 - 15.0f * static_cast<float>(k + 1), 10, lines[k]);
    expected += "\n";
    for (std::size_t i = 0; i < lines[k].size(); ++i) {
      expected += (i > 0 ? " " : "") + lines[k][i].text;
    }
  }
  ReadPage page(mixed_fonts_pdf(content), "cjk-latin.pdf");
  const std::vector<OcrWordBox> words = page.words();
  EXPECT_EQ(copy_of_drag(words, 0.05f, 0.05f, 0.95f, 0.5f), expected);
  // A whole-page copy reads them too.
  std::string whole;
  for (std::size_t pos : page_layout::words_in_reading_order(words)) {
    whole += (whole.empty() ? "" : " ") + words[pos].text;
  }
  for (const char* word : {"includes", "usage.", "latex-tools", "multicol", "pxmulticol"}) {
    EXPECT_NE(whole.find(word), std::string::npos) << word;
  }
}

// `text` in Helvetica at (x, y), `size` points.
std::string helvetica_at(float x, float y, float size, const std::string& text) {
  return "BT /F3 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
         " Td " + vorn::testing::pdf_string(text) + " Tj ET\n";
}

// The text of the page's words in the order a whole-page copy reads them, a space between each.
std::string read_whole(const std::vector<OcrWordBox>& words) {
  std::string out;
  for (std::size_t pos : page_layout::words_in_reading_order(words)) {
    out += (out.empty() ? "" : " ") + words[pos].text;
  }
  return out;
}

// The copy with its line feeds read as spaces.
std::string flat(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

// A table of three columns (14 words) and a numbered list of four items under it (27 words in
// all), 10 pt Helvetica, and at the page's foot, when `footer`, a page number.
std::string table_and_list(bool footer, std::string& table, std::string& list) {
  const char* rows[][3] = {{"Item", "Count", "Price"},
                           {"Rope", "2", "4.50"},
                           {"Cleat", "4", "3.10"},
                           {"Fender", "6", "9.80"},
                           {"Anchor", "1", "52.00"}};
  std::string content;
  table.clear();
  for (int r = 0; r < 5; ++r) {
    const float y = 700 - 14.0f * static_cast<float>(r);
    content += helvetica_at(72, y, 10, rows[r][0]) + helvetica_at(300, y, 10, rows[r][1]) +
               helvetica_at(450, y, 10, rows[r][2]);
    table +=
        std::string(table.empty() ? "" : " ") + rows[r][0] + " " + rows[r][1] + " " + rows[r][2];
  }
  const char* items[] = {"Check the ropes.", "Oil the cleats weekly.", "Stow the fenders dry.",
                         "Log every anchor."};
  list.clear();
  for (int k = 0; k < 4; ++k) {
    const float y = 620 - 14.0f * static_cast<float>(k);
    const std::string number = std::to_string(k + 1) + ".";
    content += helvetica_at(72, y, 10, number) + helvetica_at(86, y, 10, items[k]);
    list += std::string(list.empty() ? "" : " ") + number + " " + items[k];
  }
  if (footer) content += helvetica_at(300, 60, 9, "Page 4");
  return content;
}

// A drag from a table's first cell to a point below and right of the list after it takes the
// table and the whole list, wherever across the page it is let go, a page number at the foot
// of the page or none.
TEST(PageDrags, ADragLetGoBelowAndRightOfAListTakesTheWholeList) {
  for (bool footer : {false, true}) {
    std::string table, list;
    ReadPage page(mixed_fonts_pdf(table_and_list(footer, table, list)), "table-list.pdf");
    const std::vector<OcrWordBox> words = page.words();
    const NormRect first = box_of(words, "Item");
    const NormRect last = box_of(words, "anchor.");
    for (float x : {0.35f, 0.6f, 0.9f}) {
      EXPECT_EQ(flat(copy_of_drag(words, first.x0 - 0.005f, first.y0 + 0.005f, x, last.y1 + 0.02f)),
                table + " " + list)
          << "let go at " << x << (footer ? ", a page number below" : "");
    }
  }
}

// Two columns of 12 pt Helvetica, the left one of `left` lines and the right one of `right`,
// each line "lNN ... mNN" or "rNN ... sNN".
std::string two_columns(int left, int right, std::string& left_text, std::string& right_text) {
  std::string content;
  auto line = [](char a, int n) {
    char tag[8], end[8];
    std::snprintf(tag, sizeof tag, "%c%02d", a, n);
    std::snprintf(end, sizeof end, "%c%02d", a + 1, n);
    return std::string(tag) + " the harbour council met on water rates " + end;
  };
  left_text.clear();
  right_text.clear();
  for (int n = 1; n <= left; ++n) {
    content += helvetica_at(72, 720 - 12.0f * static_cast<float>(n - 1), 10, line('l', n));
    left_text += (n > 1 ? " " : "") + line('l', n);
  }
  for (int n = 1; n <= right; ++n) {
    content += helvetica_at(324, 720 - 12.0f * static_cast<float>(n - 1), 10, line('r', n));
    right_text += (n > 1 ? " " : "") + line('r', n);
  }
  return content;
}

// A drag from the top left of a two-column page to its bottom right, where the left column runs
// lower than the right one, takes the left column and then the right one, whether let go level
// with the left column's last line or just below the right column's.
TEST(PageDrags, ADragToTheBottomRightOfTwoColumnsTakesBothWhereTheLeftRunsLower) {
  std::string left, right;
  ReadPage page(mixed_fonts_pdf(two_columns(40, 30, left, right)), "left-lower.pdf");
  const std::vector<OcrWordBox> words = page.words();
  const NormRect left_end = box_of(words, "m40");
  const NormRect right_end = box_of(words, "s30");
  const NormRect start = box_of(words, "l01");
  struct End {
    const char* name;
    float x, y;
  };
  const End ends[] = {
      {"level with the left column's end", right_end.x1 + 0.02f, (left_end.y0 + left_end.y1) / 2},
      {"below the right column's end", right_end.x1 + 0.01f, right_end.y1 + 0.02f},
      {"at the sheet's corner", 0.99f, 0.99f}};
  for (const End& end : ends) {
    EXPECT_EQ(flat(copy_of_drag(words, start.x0 - 0.01f, start.y0 - 0.01f, end.x, end.y)),
              left + " " + right)
        << end.name;
  }
  EXPECT_EQ(read_whole(words), left + " " + right);
}

// Two pages printed side by side on one landscape sheet, as an annual report's spread: a
// statement of income on the left and one of changes in equity on the right, each a title and a
// table of three columns, the right page's rows set at other heights than the left's.
std::string spread(std::string& left, std::string& right) {
  const char* income[][3] = {{"Year", "2022", "2021"},
                             {"Revenue", "412,300", "398,120"},
                             {"Costs", "301,210", "288,004"},
                             {"Taxes", "19,070", "25,615"},
                             {"Profit", "92,020", "84,501"}};
  const char* equity[][3] = {{"Item", "2022", "2021"},
                             {"Capital", "50,000", "50,000"},
                             {"Reserves", "120,400", "110,200"},
                             {"Retained", "64,300", "58,900"},
                             {"Total", "234,700", "219,100"}};
  std::string content = helvetica_at(72, 720, 14, "Statement of income");
  left = "Statement of income";
  for (int r = 0; r < 5; ++r) {
    const float y = 690 - 15.0f * static_cast<float>(r);
    content += helvetica_at(72, y, 10, income[r][0]) + helvetica_at(330, y, 10, income[r][1]) +
               helvetica_at(450, y, 10, income[r][2]);
    left += std::string(" ") + income[r][0] + " " + income[r][1] + " " + income[r][2];
  }
  content += helvetica_at(684, 728, 14, "Statement of changes in equity");
  right = "Statement of changes in equity";
  for (int r = 0; r < 5; ++r) {
    const float y = 700 - 19.0f * static_cast<float>(r);
    content += helvetica_at(684, y, 10, equity[r][0]) + helvetica_at(940, y, 10, equity[r][1]) +
               helvetica_at(1060, y, 10, equity[r][2]);
    right += std::string(" ") + equity[r][0] + " " + equity[r][1] + " " + equity[r][2];
  }
  return content;
}

// A spread reads one page after the other: a drag within the left page keeps to it, one from the
// left page into the right one takes the left page to its end and the right one from its top,
// and a copy of the whole sheet reads the left page, then the right one.
TEST(PageDrags, TwoPagesSideBySideOnOneSheetReadOneAfterTheOther) {
  std::string left, right;
  ReadPage page(mixed_fonts_pdf(spread(left, right), 1224), "spread.pdf");
  const std::vector<OcrWordBox> words = page.words();
  const NormRect title = box_of(words, "Statement");
  const NormRect value = box_of(words, "84,501");
  EXPECT_EQ(flat(copy_of_drag(words, title.x0 - 0.005f, title.y0 + 0.002f, value.x1 + 0.002f,
                              (value.y0 + value.y1) / 2)),
            left);
  const NormRect revenue = box_of(words, "Revenue");
  EXPECT_EQ(flat(copy_of_drag(words, revenue.x0 - 0.002f, (revenue.y0 + revenue.y1) / 2,
                              value.x1 + 0.002f, (value.y0 + value.y1) / 2)),
            left.substr(left.find("Revenue")));
  const NormRect capital = box_of(words, "Capital");
  EXPECT_EQ(flat(copy_of_drag(words, revenue.x0 - 0.002f, (revenue.y0 + revenue.y1) / 2,
                              capital.x1 + 0.002f, (capital.y0 + capital.y1) / 2)),
            left.substr(left.find("Revenue")) + " " +
                right.substr(0, right.find("Capital") + std::string("Capital").size()));
  EXPECT_EQ(read_whole(words), left + " " + right);
}

// The text the indexer stores for each page of `pdf`, its breaks read with the whole document.
std::vector<std::string> indexed_texts(const std::string& pdf) {
  worker::WorkerEngines engines;
  protocol::WorkerResponse reply =
      worker::handle_extract(engines, vorn::testing::write_temp_file("indexed.pdf", pdf));
  const auto* extracted = std::get_if<protocol::response::Extracted>(&reply);
  EXPECT_TRUE(extracted);
  std::vector<std::string> texts;
  if (extracted) {
    for (const protocol::ExtractedPage& page : extracted->pages) texts.push_back(page.text);
  }
  return texts;
}

// A copy reads the hyphens at the ends of lines as the index stores the page: a suspended hyphen
// before a conjunction ends its line ("Vor-" and "und" stay apart), and a compound the rest of
// the document writes with its hyphen keeps it ("sous-traitants"), where the page alone would
// join it. The window and the developer tools take the words the same way.
TEST(PageDrags, ACopyReadsHyphensAtLineEndsAsTheIndexStoresThePage) {
  vorn::testing::FixtureDocument doc;
  vorn::testing::FixturePage first, second;
  first.content =
      vorn::testing::paragraph(72, 700,
                               {"See the maps of Vor-", "und Fruehgeschichte, pre-",
                                "and post-war, and the sous-", "traitants of the port."},
                               10);
  second.content =
      vorn::testing::paragraph(72, 700, {"The sous-traitants signed the lease again."}, 10);
  doc.pages = {first, second};
  const std::string pdf = vorn::testing::build_pdf(doc);
  const std::vector<std::string> stored = indexed_texts(pdf);
  ASSERT_EQ(stored.size(), 2u);
  const std::string expected =
      "See the maps of Vor-\nund Fruehgeschichte, pre-\nand post-war, and the sous-traitants\nof "
      "the port.";
  EXPECT_EQ(stored[0], expected);
  ReadPage page(pdf, "breaks.pdf");
  const std::vector<OcrWordBox> words =
      viewer::words_as_indexed(page.words(), stored[0], {}, false);
  EXPECT_EQ(copy_of_drag(words, 0.0f, 0.0f, 1.0f, 1.0f), expected);
  // The page read alone keeps its suspended hyphens too.
  const std::string alone = copy_of_drag(page.words(), 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_NE(alone.find("Vor-\nund"), std::string::npos) << alone;
  EXPECT_NE(alone.find("pre-\nand"), std::string::npos) << alone;
}

// A web page's list as a browser prints it where the page's style places the bullets (small
// squares a little above the text's line, after the item they mark): the page's other text
// first, the list above it and the list below it too, then each item's text followed by its
// bullet, in pixels of a page drawn downwards. The copy reads the list where it stands, each
// bullet with its item.
TEST(PageDrags, ABrowsersListWithBulletsDrawnAfterTheirItemsCopiesInPlace) {
  auto at = [](float x, float y, float size, const std::string& text) {
    return "BT /F3 " + std::to_string(size) + " Tf 1 0 0 -1 " + std::to_string(x) + " " +
           std::to_string(y) + " Tm " + vorn::testing::pdf_string(text) + " Tj ET\n";
  };
  const std::string items[] = {
      "Log every anchor.", "Close the gate at night and keep the key with the harbour master until",
      "morning comes.", "Pay the fees."};
  std::string content = ".75 0 0 -.75 0 792 cm\n" + at(8, 40, 24, "Harbour rules") +
                        at(8, 80, 16, "Every boat that lies in the harbour keeps to these rules.") +
                        at(8, 232, 16, "\x96") + at(24, 232, 16, "Dash one item.") +
                        at(8, 256, 16, "\x96") + at(24, 256, 16, "Dash two item.") +
                        at(8, 300, 16, "A paragraph after the list closes the page.");
  const float baseline[] = {130, 154, 178, 202};
  for (int k = 0; k < 4; ++k) {
    content += at(30.4f, baseline[k], 16, items[k]);
    // The second item runs over two lines; its bullet follows the second.
    if (k != 1) content += at(16, baseline[k == 2 ? 1 : k] - 5, 9.6f, "\x95");
  }
  ReadPage page(mixed_fonts_pdf(content), "browser-list.pdf");
  const std::vector<OcrWordBox> words = page.words();
  const std::string expected =
      "Harbour rules\nEvery boat that lies in the harbour keeps to these rules.\n\u2022 " +
      items[0] + "\n\u2022 " + items[1] + "\n" + items[2] + "\n\u2022 " + items[3] +
      "\n\u2013 Dash one item.\n\u2013 Dash two item.\nA paragraph after the list closes the page.";
  EXPECT_EQ(copy_of_drag(words, 0.0f, 0.0f, 1.0f, 1.0f), expected);
  EXPECT_EQ(read_whole(words), flat(expected));
}

// Chords set close over the lyric, at its size and less than a line's height above it (0.6 to
// 0.8 of the size, where the engine reports chord and lyric as one line, or as lines whose
// boxes overlap), with no advance of their own: the words under them read whole, in the stored
// text and in a copy; the stored text keeps the chords as a line of their own. A superscript,
// smaller and lower, stays where it stands.
TEST(PageDrags, AChordSetCloseOverAWordLeavesTheWordWhole) {
  for (const int rise : {6, 7, 8, 10}) {
    const std::string raised = std::to_string(rise) + " Ts ";
    const std::string content =
        "BT /F3 10 Tf 72 700 Td (Yes) Tj " + raised + "[(E) 667] TJ 0 Ts (terday all my trou) Tj " +
        raised +
        "[(C) 722] TJ 0 Ts (bles seemed so far away) Tj ET\n"
        "BT /F3 10 Tf 72 670 Td (The area is 12 m) Tj 4 Ts /F3 7 Tf (2) Tj 0 Ts /F3 10 Tf ( in "
        "all) Tj ET\n";
    ReadPage page(mixed_fonts_pdf(content), "chords.pdf");
    EXPECT_EQ(page.text(),
              "Yesterday all my troubles seemed so far away\nE\nC\nThe area is 12 m2 in all")
        << "raised " << rise << " pt";
    const std::string copy = " " + flat(copy_of_drag(page.words(), 0.0f, 0.0f, 1.0f, 1.0f)) + " ";
    for (const char* word : {" Yesterday ", " troubles ", " E ", " C ", " m2 "}) {
      EXPECT_NE(copy.find(word), std::string::npos) << word << "in" << copy << ", raised " << rise;
    }
  }
}

}  // namespace
}  // namespace vorn::pdf::testing
