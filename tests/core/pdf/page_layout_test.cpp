// The reading order of tables, contents listings and pages of many columns, as a whole-page copy
// and a drag give it, on pages laid out the way office programs, browsers and TeX write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/page_layout/reading.h"
#include "core/unicode/unicode.h"
#include "core/viewer/text_selection.h"
#include "core/worker/pdf_handlers.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/helvetica_widths.h"
#include "tests/support/pdf_file.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;
using protocol::OcrWordBox;

std::vector<OcrWordBox> words_of_pdf(const std::string& pdf, const std::string& name) {
  WorkerEngines engines;
  const auto path = write_temp_file(name, pdf);
  protocol::WorkerResponse reply =
      handle_read_words(engines, protocol::request::ReadWords{path, 1});
  auto* words = std::get_if<protocol::response::Words>(&reply);
  EXPECT_TRUE(words) << name;
  return words ? words->words : std::vector<OcrWordBox>{};
}

std::vector<OcrWordBox> page_words(std::string content, const std::string& name) {
  FixtureDocument doc;
  doc.pages.push_back(FixturePage{});
  doc.pages.back().content = std::move(content);
  return words_of_pdf(build_pdf(doc), name);
}

// What a drag from the page's top-left corner to its bottom-right one copies.
std::string whole_page_copy(const std::vector<OcrWordBox>& words) {
  const viewer::TextSelection s = viewer::select_text_between(words, 0, 0, 1, 1);
  return viewer::selection_text(words, s.words);
}

// The page's words in the order its stored text and OCR keep them, one line of the copy per line.
std::string reading_order_text(const std::vector<OcrWordBox>& words) {
  return viewer::selection_text(words, page_layout::words_in_reading_order(words));
}

struct Point {
  float x = -1, y = -1;
};

Point beside(const std::vector<OcrWordBox>& words, const std::string& text, float dx) {
  for (const auto& w : words) {
    if (w.text == text) return {(dx < 0 ? w.rect.x0 : w.rect.x1) + dx, (w.rect.y0 + w.rect.y1) / 2};
  }
  ADD_FAILURE() << "no word " << text;
  return {};
}

std::string drag(const std::vector<OcrWordBox>& words, const std::string& from,
                 const std::string& to) {
  const Point a = beside(words, from, -0.003f), b = beside(words, to, 0.003f);
  const viewer::TextSelection s = viewer::select_text_between(words, a.x, a.y, b.x, b.y);
  return viewer::selection_text(words, s.words);
}

// A drag from just left of `from` to just right of the last word on the line of `row` (left of
// `limit` across the page).
std::string drag_to_row_end(const std::vector<OcrWordBox>& words, const std::string& from,
                            const std::string& row, float limit = 1.0f) {
  const Point a = beside(words, from, -0.003f), label = beside(words, row, 0.0f);
  const OcrWordBox* last = nullptr;
  for (const auto& w : words) {
    if (w.rect.y0 <= label.y && w.rect.y1 >= label.y && w.rect.x1 < limit &&
        (!last || w.rect.x1 > last->rect.x1)) {
      last = &w;
    }
  }
  if (!last) return {};
  const viewer::TextSelection s = viewer::select_text_between(
      words, a.x, a.y, last->rect.x1 + 0.003f, (last->rect.y0 + last->rect.y1) / 2);
  return viewer::selection_text(words, s.words);
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

// A grid of `columns` evenly spaced columns of 10 pt Helvetica across a letter page's text
// width, `rows` rows at 14 pt: a heading row of words, then a name and numbers in every row, as
// a timetable or a spreadsheet's export sets them, or, `roster`, names in every cell as a duty
// roster has them. The rows as a copy gives them go to `text`.
std::string grid(int columns, int rows, std::vector<std::string>& text, bool roster = false) {
  const char* names[] = {"Harbour", "Mill Rd",  "Station", "Market", "Bridge", "Church",
                         "Quay",    "Hospital", "School",  "Park",   "Depot",  "Castle"};
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Hol", "Eve", "Xtra"};
  const char* staff[] = {"Anna", "Ben", "Carla", "Dev", "Emil", "Fay", "Gus", "Hana", "Ivo"};
  const float pitch = 468.0f / static_cast<float>(columns);
  std::string content;
  text.clear();
  for (int r = 0; r < rows; ++r) {
    const float y = 720 - 14.0f * static_cast<float>(r);
    std::string line;
    for (int c = 0; c < columns; ++c) {
      std::string cell;
      if (r == 0) {
        cell = c == 0 ? "Stop" : days[(c - 1) % 10];
      } else if (c == 0) {
        cell = names[(r - 1) % 12];
      } else if (roster) {
        cell = staff[(r * 4 + c) % 9];
      } else {
        char time[16];
        std::snprintf(time, sizeof time, "%d:%02d", 6 + (r + c) / 8, (7 * (r + c)) % 60);
        cell = time;
      }
      content += text_at(72 + pitch * static_cast<float>(c), y, 10, cell);
      line += (c ? " " : "") + cell;
    }
    text.push_back(line);
  }
  return content;
}

// A table is read row by row, whatever the number of its columns and rows: the gap between its
// middle columns, straight down all of its rows, is no gutter between columns of text.
TEST(PageLayout, ATableCopiesWholeRows) {
  for (const bool roster : {false, true}) {
    for (const int columns : {3, 4, 5, 6, 7, 8, 10}) {
      for (const int rows : {5, 12, 15, 24}) {
        SCOPED_TRACE(std::to_string(columns) + " columns, " + std::to_string(rows) + " rows" +
                     (roster ? ", names" : ", times"));
        std::vector<std::string> text;
        const auto words = page_words(grid(columns, rows, text, roster), "grid.pdf");
        EXPECT_EQ(whole_page_copy(words), join(text));
        EXPECT_EQ(reading_order_text(words), join(text));
        // A drag over three rows takes them whole, however far across it ends.
        const std::vector<std::string> middle(text.begin() + 1, text.begin() + 4);
        EXPECT_EQ(drag_to_row_end(words, "Harbour", "Station"), join(middle));
      }
    }
  }
}

// A drag from the label of a table's last row to the end of the sentence under the table takes
// that row and the sentence: the table's columns above them are no columns of the sentence's.
TEST(PageLayout, ADragUnderATableKeepsToTheTextUnderIt) {
  std::vector<std::string> rows;
  std::string content = grid(8, 15, rows);
  // An invoice's total: its label under the first column, its sum under the last.
  content += text_at(72, 720 - 14.0f * 15, 10, "Gesamtbetrag");
  content += text_at(72 + 58.5f * 7, 720 - 14.0f * 15, 10, "1.234,56");
  const std::string total = "Gesamtbetrag 1.234,56";
  // Running on past the sum's column, so that where the drag ends tells nothing apart.
  const std::string sentence =
      "Zahlbar innerhalb von vierzehn Tagen nach Erhalt ohne jeden Abzug auf das unten genannte "
      "Konto der Bank";
  content += text_at(72, 720 - 14.0f * 17, 10, sentence);
  const auto words = page_words(content, "table-and-sentence.pdf");
  EXPECT_EQ(drag(words, "Gesamtbetrag", "Bank"), join({total, sentence}));
  EXPECT_EQ(drag(words, "Zahlbar", "Bank"), sentence);
  rows.push_back(total);
  rows.push_back(sentence);
  EXPECT_EQ(whole_page_copy(words), join(rows));
}

// A letter page whose `content` draws with /F1 Helvetica, and with the lines of `lines` (a
// baseline and a text each, at the left margin in 10 pt) drawn in a simplified Chinese CID font
// that the file names but does not embed.
std::string mixed_cjk_pdf(const std::string& latin,
                          const std::vector<std::pair<float, std::string>>& lines) {
  std::string content = latin;
  for (const auto& [y, line] : lines) {
    std::string hex;
    for (std::size_t i = 0; i < line.size();) hex += utf16_hex(unicode::decode_utf8(line, i));
    char at[64];
    std::snprintf(at, sizeof at, "BT /F2 10 Tf 72 %.2f Td <", y);
    content += at + hex + "> Tj ET\n";
  }
  return assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       "/F2 5 0 R >> >> /Contents 8 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
       "/DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 "
       "/W [1 95 500] >>",
       "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-123 -257 1001 "
       "910] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 /StemV 69 >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// A line of `size` pt dots `pitch` pt apart on the page's grid, as TeX sets a contents page's
// leaders, from `from` to `to`: the dots of all lines stand one under another.
std::string leaders(float from, float to, float size, float pitch) {
  std::string out;
  for (float x = pitch * static_cast<float>(static_cast<int>(from / pitch) + 1); x + 3 < to;
       x += pitch) {
    char dot[64];
    std::snprintf(dot, sizeof dot, "BT /F1 %.1f Tf %.2f %%Y Td (.) Tj ET\n", size, x);
    out += dot;
  }
  return out;
}

std::string at_y(std::string ops, float y) {
  char value[16];
  std::snprintf(value, sizeof value, "%.2f", y);
  for (std::size_t at = ops.find("%Y"); at != std::string::npos; at = ops.find("%Y", at)) {
    ops.replace(at, 2, value);
  }
  return ops;
}

// Leader dots set apart make words of their own or one of many dots: a copy compared without
// them.
std::string without_dots(std::string s) {
  std::ranges::replace(s, '.', ' ');
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  return out;
}

const std::vector<std::pair<std::string, int>> kLatinEntries = {
    {"1 Introduction", 3},
    {"1.1 Getting the distribution", 4},
    {"1.2 Installing on Windows", 6},
    {"1.3 Installing on a Unix system", 9},
    {"2 Running the installer", 11},
    {"2.1 Options", 12},
    {"2.2 Choosing a scheme and the collections it holds", 14},
    {"2.3 Where the files go", 17},
    {"3 After the installation", 19},
    {"3.1 Environment variables", 20},
    {"3.2 Testing", 22},
    {"4 Updating with the package manager", 25},
    {"4.1 The command line", 26},
    {"4.2 The graphical interface", 29},
    {"5 Uninstalling", 31},
    {"6 Further reading", 33},
};

// A contents page: titles from the left margin, dot leaders to their page numbers set flush
// right at 540 pt, as TeX sets one; the titles in Helvetica or, when `cjk`, in a Chinese font.
TEST(PageLayout, AContentsListingWithLeadersCopiesEachEntryWhole) {
  const std::vector<std::pair<std::string, int>> chinese = {
      {"1 简介", 3},           {"1.1 获取发行版", 4},
      {"1.2 在视窗上安装", 6}, {"1.3 在类系统上安装", 9},
      {"2 运行安装程序", 11},  {"2.1 选项", 12},
      {"2.2 选择方案", 14},    {"2.3 文件位置", 17},
      {"3 安装之后", 19},      {"3.1 环境变量", 20},
      {"3.2 测试", 22},        {"4 用包管理器更新", 25},
      {"4.1 命令行", 26},      {"4.2 图形界面", 29},
      {"5 卸载", 31},          {"6 延伸阅读", 33},
  };
  // Dots a word space apart, and dots apart by more than a narrow gutter, as a Chinese class's
  // contents page sets them.
  for (const auto& [cjk, pitch] : std::vector<std::pair<bool, float>>{
           {false, 4.5f}, {true, 4.5f}, {false, 9.0f}, {true, 9.0f}}) {
    SCOPED_TRACE((cjk ? "Chinese titles, dots " : "Latin titles, dots ") + std::to_string(pitch));
    const auto& entries = cjk ? chinese : kLatinEntries;
    std::string content;
    std::vector<std::string> text;
    std::vector<std::pair<float, std::string>> titles;  // baselines and titles of CJK lines
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const float y = 700 - 16.0f * static_cast<float>(k);
      const auto& [title, number] = entries[k];
      const std::string digits = std::to_string(number);
      const float number_x = 540 - 5.56f * static_cast<float>(digits.size());
      // A title in Helvetica is as wide as its letters; a Chinese one about 10 pt a character.
      float title_end = 0;
      if (cjk) {
        titles.emplace_back(y, title);
        title_end = 72;
        for (std::size_t i = 0; i < title.size();) {
          title_end += unicode::decode_utf8(title, i) < 0x80 ? 5.0f : 10.0f;
        }
      } else {
        content += text_at(72, y, 10, title);
        title_end = 72 + 5.3f * static_cast<float>(title.size());
      }
      const std::string dots = leaders(title_end + 4, number_x - 4, 10, pitch);
      content += at_y(dots, y) + text_at(number_x, y, 10, digits);
      std::string line = title;
      for (std::size_t at = 0; (at = dots.find("(.)", at)) != std::string::npos; at += 3) {
        line += " .";
      }
      text.push_back(line + " " + digits);
    }
    const auto words = cjk ? words_of_pdf(mixed_cjk_pdf(content, titles), "contents-cjk.pdf")
                           : page_words(content, "contents.pdf");
    EXPECT_EQ(without_dots(whole_page_copy(words)), without_dots(join(text)));
    EXPECT_EQ(without_dots(reading_order_text(words)), without_dots(join(text)));
  }
}

// A book's contents page as TeX sets it: a chapter's number at the margin and its title a
// number's width further in, its page number flush right without leaders; its sections indented
// under the title, with leaders. Nothing else stands where the chapter numbers do, so they make a
// narrow column at the page's edge, as margin notes would.
TEST(PageLayout, AContentsListingOfChaptersCopiesEachNumberWithItsTitle) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> chapters = {
      {"Introduction", {"Getting the distribution", "Installing on Windows", "Other systems"}},
      {"Code common to all modules", {}},
      {"The driver module", {"The Preamble", "The Read Me file", "The document body", "Hooks"}},
      {"Running the installer", {"Options", "Choosing a scheme", "Where the files go"}},
  };
  std::string content;
  std::vector<std::string> text;
  float y = 700;
  int page = 3;
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    const std::string number = std::to_string(c + 1), at = std::to_string(page);
    y -= 10;  // TeX's skip before a chapter's entry
    content += text_at(72, y, 10, number) + text_at(87, y, 10, chapters[c].first) +
               text_at(540 - 5.56f * static_cast<float>(at.size()), y, 10, at);
    text.push_back(number + " " + chapters[c].first + " " + at);
    y -= 14;
    for (std::size_t k = 0; k < chapters[c].second.size(); ++k) {
      const std::string section = number + "." + std::to_string(k + 1), on = std::to_string(++page);
      const std::string& title = chapters[c].second[k];
      const float title_end = 110 + 5.3f * static_cast<float>(title.size());
      const float number_x = 540 - 5.56f * static_cast<float>(on.size());
      content += text_at(87, y, 10, section) + text_at(110, y, 10, title) +
                 at_y(leaders(title_end + 4, number_x - 4, 10, 4.5f), y) +
                 text_at(number_x, y, 10, on);
      text.push_back(section + " " + title + " " + on);
      y -= 14;
    }
    page += 2;
  }
  const auto words = page_words(content, "chapters.pdf");
  EXPECT_EQ(without_dots(whole_page_copy(words)), without_dots(join(text)));
  EXPECT_EQ(without_dots(reading_order_text(words)), without_dots(join(text)));
  // A drag from a chapter's number takes the numbers of the chapters it passes.
  EXPECT_EQ(without_dots(drag_to_row_end(words, "2", "Preamble")),
            without_dots(join({text[4], text[5], text[6]})));
}

// An index as TeX sets one, in 9 pt Helvetica at 11 pt leading.
struct IndexShape {
  float gutter = 12;            // pt between its columns
  bool headings_apart = false;  // see index_page
  std::size_t count = 2;        // columns
  bool justified = false;       // its lines of numbers
  int first = 3;                // the least page number it lists
  float indent = 18;            // of an entry's lines after its first
};

// An index of `shape`: under each letter's heading, entries of a command's name, dot leaders and
// its page numbers set flush right at the column's edge; a long list of numbers goes on at word
// spacing and in lines of its own indented under the name, justified to the column's width or
// ragged. With `headings_apart`, space above each heading sets the columns' baselines apart
// (each column's headings fall where its entries take them); without, the columns' lines share
// their baselines. Each column's lines go to `columns`.
std::string index_page(const IndexShape& shape, std::vector<std::vector<std::string>>& columns) {
  const auto [gutter, headings_apart, count, justified, first, indent] = shape;
  // The names of the index's commands, apart by spaces: symbols first, as an index sorts them.
  const std::string listed =
      "( ) , ; ! / @ [ ] | addtocontents addvspace appendix author baselineskip begingroup "
      "bibitem bibliography boxmaxdepth caption catcode chapter cite clearpage columnsep csname "
      "date def dimen documentclass edef else endgroup endinput expandafter fbox fi footnote "
      "footnotesize gdef global hbox hfill hskip hspace ifdim ifnum ifx input item jobname kern "
      "label let linewidth";
  std::vector<std::string> names;
  for (std::size_t at = 0; at < listed.size();) {
    const std::size_t end = std::min(listed.find(' ', at), listed.size());
    names.push_back(listed.substr(at, end - at));
    at = end + 1;
  }
  const float size = 9, leading = 11;
  // Lines a column holds at least before the next one starts: all columns end near the foot.
  const float per_column = count == 2 ? 40 : 48;
  const float width = (468 - static_cast<float>(count - 1) * gutter) / static_cast<float>(count);
  columns.assign(count, {});
  std::string content;
  std::size_t column = 0;
  float y = 720;
  auto put = [&](const std::string& ops, const std::string& text) {
    content += ops;
    columns[column].push_back(text);
    y -= leading;
  };
  char letter = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string name = "\\" + names[k];
    // The next column goes on with the letter the last one ends in, as balanced columns do.
    if (column + 1 < count && y < 720 - per_column * leading && names[k][0] == letter) {
      ++column;
      y = 720;
    }
    const float x = 72 + static_cast<float>(column) * (width + gutter);
    const bool symbol = !std::isalpha(static_cast<unsigned char>(names[k][0]));
    if (names[k][0] != letter && !(symbol && letter == '(')) {
      letter = symbol ? '(' : names[k][0];
      if (headings_apart && !columns[column].empty()) y -= 7;
      const std::string heading =
          symbol ? "Symbols" : std::string(1, static_cast<char>(letter - 'a' + 'A'));
      put(text_at(x + width / 2, y, size, heading), heading);
    }
    const std::size_t listed = k % 3 == 1 ? 15 + k % 4 : 1 + (k * 7) % 4;
    std::vector<std::string> numbers;
    for (std::size_t n = 0; n < listed; ++n) {
      numbers.push_back(std::to_string(first + (k * 37) % 300 + 13 * n) +
                        (n + 1 < listed ? "," : ""));
    }
    std::string list;
    for (const std::string& n : numbers) list += (list.empty() ? "" : " ") + n;
    if (helvetica_width(name + " " + list, size) + 20 < width) {
      const float number_x = x + width - helvetica_width(list, size);
      // The leaders stand on a grid a space clear of the name and of the numbers.
      const std::string dots =
          leaders(x + helvetica_width(name, size) + 9, number_x - 9, size, 4.5f);
      std::string line = name;
      for (std::size_t at = 0; (at = dots.find("(.)", at)) != std::string::npos; at += 3) {
        line += " .";
      }
      put(text_at(x, y, size, name) + at_y(dots, y) + text_at(number_x, y, size, list),
          line + " " + list);
      continue;
    }
    // The name and as many numbers as fit, then the rest indented under the name.
    std::vector<std::string> line{name};
    float at_x = x;
    auto put_line = [&](bool full) {
      const std::string joined = join_words(line);
      if (!justified || !full || line.size() < 2) {
        put(text_at(at_x, y, size, joined), joined);
        return;
      }
      // Spread across the column, a line's numbers stand under those of the line above it.
      float free = x + width - at_x;
      for (const std::string& w : line) free -= helvetica_width(w, size);
      const float space = free / static_cast<float>(line.size() - 1);
      std::string ops;
      float word_x = at_x;
      for (const std::string& w : line) {
        ops += text_at(word_x, y, size, w);
        word_x += helvetica_width(w, size) + space;
      }
      put(ops, joined);
    };
    for (const std::string& n : numbers) {
      if (helvetica_width(join_words(line) + " " + n, size) > width - (at_x - x)) {
        put_line(true);
        at_x = x + indent;
        line = {n};
        continue;
      }
      line.push_back(n);
    }
    put_line(false);
  }
  return content;
}

// A two-column index reads column after column, and a drag down its left column keeps to it,
// whether the columns' lines share their baselines or not, beside a narrow gutter and a wide one:
// the leaders and numbers at the right edge of each column are no table's cells, and a column
// of numbers going on from an entry is a line of the index.
TEST(PageLayout, ATwoColumnIndexReadsColumnAfterColumn) {
  for (const float gutter : {12.0f, 30.0f}) {
    for (const bool apart : {false, true}) {
      SCOPED_TRACE(std::to_string(gutter) + " pt gutter" +
                   (apart ? ", baselines apart" : ", baselines level"));
      std::vector<std::vector<std::string>> columns;
      const auto words = page_words(index_page({gutter, apart}, columns), "index.pdf");
      std::vector<std::string> all = columns[0];
      all.insert(all.end(), columns[1].begin(), columns[1].end());
      EXPECT_EQ(without_dots(whole_page_copy(words)), without_dots(join(all)));
      EXPECT_EQ(without_dots(reading_order_text(words)), without_dots(join(all)));
      // A drag from the left column's heading to the end of an entry down it.
      const auto upto = std::ranges::find_if(
          columns[0], [](const std::string& line) { return line.starts_with("\\author"); });
      ASSERT_NE(upto, columns[0].end());
      EXPECT_EQ(without_dots(drag_to_row_end(words, "Symbols", "\\author", 0.5f)),
                without_dots(join({columns[0].begin(), upto + 1})));
    }
  }
}

// An index of three columns reads column after column, its lines of numbers justified across
// their column or ragged: five-digit numbers (a long source's line numbers) hung 40 pt as
// LaTeX's index hangs them stand three to a line, and justified, far enough apart to part like
// a table's cells; they are still lines of the index beside its gutters.
TEST(PageLayout, AThreeColumnIndexOfNumberListsReadsColumnAfterColumn) {
  for (const bool justified : {false, true}) {
    for (const bool apart : {false, true}) {
      SCOPED_TRACE(std::string(justified ? "justified" : "ragged") +
                   (apart ? ", baselines apart" : ", baselines level"));
      std::vector<std::vector<std::string>> columns;
      const auto words = page_words(index_page({18, apart, 3, justified, 10000, 40}, columns),
                                    "index-of-three.pdf");
      std::vector<std::string> all;
      for (const auto& column : columns) all.insert(all.end(), column.begin(), column.end());
      EXPECT_EQ(without_dots(whole_page_copy(words)), without_dots(join(all)));
      EXPECT_EQ(without_dots(reading_order_text(words)), without_dots(join(all)));
    }
  }
}

// A chart of a font's codes as its manual prints one: 8 columns of cells across the text's
// width, `rows` rows `pitch` pt apart, each cell's code in `size` pt Helvetica at its top right
// corner beside the glyph the chart draws (no text), the codes counting down the columns. The
// rows as a copy gives them go to `text`.
std::string code_chart(int rows, float size, float pitch, std::vector<std::string>& text) {
  const int columns = 8;
  const float cell = 468.0f / columns;
  std::string content;
  text.assign(static_cast<std::size_t>(rows), {});
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::string code = std::to_string(1 + r + rows * c);
      const float right = 72 + cell * static_cast<float>(c + 1) - 2;
      content += text_at(right - helvetica_width(code, size), 720 - pitch * static_cast<float>(r),
                         size, code);
      std::string& line = text[static_cast<std::size_t>(r)];
      line += (line.empty() ? "" : " ") + code;
    }
  }
  return content;
}

// An index of three equal columns as a symbol list sets one, in 8 pt Helvetica at 10 pt leading
// across a letter page's 468 pt, `gutter` pt between its columns: each line a command's name, dot
// leaders and its page number set flush right at the column's edge, or, `wrapped`, each name on a
// line of its own, its leaders and number indented on the next. Each column's lines go to
// `columns`.
std::string three_column_index(float gutter, bool wrapped,
                               std::vector<std::vector<std::string>>& columns) {
  const char* names[] = {"alpha", "beta",  "gamma",   "delta", "epsilon", "zeta", "eta",   "theta",
                         "iota",  "kappa", "lambda",  "mu",    "nu",      "xi",   "pi",    "rho",
                         "sigma", "tau",   "upsilon", "phi",   "chi",     "psi",  "omega", "aleph",
                         "beth",  "gimel", "daleth",  "ell",   "wp",      "Re",   "Im",    "mho",
                         "prime", "nabla", "surd",    "top",   "bot",     "angle"};
  // Wrapped names are as long as a name that does not fit beside its number.
  const char* prefixes[2][3] = {{"", "var", "big"}, {"fxgerman", "fxitalian", "fxspanish"}};
  const float size = 8, leading = 10;
  const float width = (468 - 2 * gutter) / 3;
  const std::size_t entries = wrapped ? std::size(names) / 2 : std::size(names);
  columns.assign(3, {});
  std::string content;
  for (std::size_t c = 0; c < 3; ++c) {
    const float x = 72 + static_cast<float>(c) * (width + gutter);
    float y = 720;
    for (std::size_t n = 0; n < entries; ++n) {
      const std::string name =
          std::string("\\") + prefixes[wrapped][c] + names[n] + (wrapped ? "name" : "");
      const std::string number = std::to_string(100 + (n * 29 + c * 83) % 300);
      const float number_x = x + width - helvetica_width(number, size);
      content += text_at(x, y, size, name);
      std::string line = name;
      float dots_from = x + helvetica_width(name, size) + 6;
      if (wrapped) {
        columns[c].push_back(name);
        y -= leading;
        dots_from = x + 12;
        line.clear();
      }
      const std::string dots = leaders(dots_from, number_x - 6, size, 4.0f);
      for (std::size_t at = 0; (at = dots.find("(.)", at)) != std::string::npos; at += 3) {
        line += line.empty() ? "." : " .";
      }
      content += at_y(dots, y) + text_at(number_x, y, size, number);
      columns[c].push_back(line + " " + number);
      y -= leading;
    }
  }
  return content;
}

// A grid of numbers is read row by row, its codes set small in cells far apart as a font's chart
// sets them or in rows as close as a table's: a row of bare figures is no line of an index.
TEST(PageLayout, AGridOfNumbersCopiesWholeRows) {
  struct Case {
    int rows, size, pitch;
  };
  for (const Case& c : {Case{15, 4, 36}, Case{12, 4, 48}, Case{24, 10, 14}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.size) + " pt, " +
                 std::to_string(c.pitch) + " pt apart");
    std::vector<std::string> text;
    const auto words = page_words(
        code_chart(c.rows, static_cast<float>(c.size), static_cast<float>(c.pitch), text),
        "code-chart.pdf");
    EXPECT_EQ(whole_page_copy(words), join(text));
    EXPECT_EQ(reading_order_text(words), join(text));
  }
}

// An index of three equal columns reads column after column, and a drag down its middle column
// keeps to it, whether its gutters leave each column more or less than a third of the text's
// width, and whether its lines hold a whole entry or a name or a number alone: the other two
// columns beside either gutter are as wide as the one on its other side.
TEST(PageLayout, AThreeColumnIndexWithLeadersReadsColumnAfterColumn) {
  for (const bool wrapped : {false, true}) {
    for (const float gutter : {10.0f, 18.0f, 24.0f, 30.0f}) {
      SCOPED_TRACE(std::to_string(gutter) + " pt gutters" + (wrapped ? ", names wrapped" : ""));
      std::vector<std::vector<std::string>> columns;
      const auto words = page_words(three_column_index(gutter, wrapped, columns), "index3.pdf");
      std::vector<std::string> all;
      for (const auto& column : columns) all.insert(all.end(), column.begin(), column.end());
      EXPECT_EQ(without_dots(whole_page_copy(words)), without_dots(join(all)));
      EXPECT_EQ(without_dots(reading_order_text(words)), without_dots(join(all)));
      // A drag from the middle column's first name to the end of the line of its 18th.
      auto name_of = [](const std::string& line) { return line.substr(0, line.find(' ')); };
      const auto upto = std::ranges::find_if(columns[1], [&](const std::string& line) {
        return name_of(line).ends_with("tau") || name_of(line).ends_with("tauname");
      });
      ASSERT_NE(upto, columns[1].end());
      EXPECT_EQ(
          without_dots(drag_to_row_end(words, name_of(columns[1].front()), name_of(*upto), 0.63f)),
          without_dots(join({columns[1].begin(), upto + 1})));
    }
  }
}

// A symbol table of three columns about as wide as each other, 30 pt apart: a code and its glyphs,
// a macro's name, and a description that runs on to a line of its own in some rows, as a maths
// font's manual sets one. It reads row by row: its columns are no columns of an index or a text,
// whose lines fill them alike.
TEST(PageLayout, AThreeColumnSymbolTableReadsRowByRow) {
  const char* macros[] = {"\\leftwhitecurlybracket", "\\leftwhiteparenthesis",
                          "\\znotationleftimage",    "\\znotationleftbinding",
                          "\\leftsquarebracketubar", "\\leftsquarebrackettick"};
  const char* descriptions[] = {"left white curly bracket", "left white parenthesis",
                                "z notation left image",    "z notation left binding",
                                "left square bracket with", "left square bracket with tick"};
  std::string content;
  std::vector<std::string> text;
  float y = 720;
  for (int row = 0; row < 18; ++row) {
    char code[16];
    std::snprintf(code, sizeof code, "u+0298%d", row % 10);
    const std::string macro = macros[row % 6], description = descriptions[row % 6];
    content += text_at(72, y, 10, code) + text_at(190, y, 10, "x") + text_at(238, y, 10, macro) +
               text_at(404, y, 10, description);
    text.push_back(std::string(code) + " x " + macro + " " + description);
    if (row % 3 == 1) {
      y -= 12;
      content += text_at(404, y, 10, "in top corner");
      text.push_back("in top corner");
    }
    y -= 20;
  }
  const auto words = page_words(content, "symbol-table.pdf");
  EXPECT_EQ(whole_page_copy(words), join(text));
  EXPECT_EQ(reading_order_text(words), join(text));
}

// Two columns of a program's listing as a literate source prints it, each line's number `gap` pt
// left of its code, in 6 pt Helvetica, and its code in 8 pt Courier at 10 pt leading: lines of
// macros, and lines of a box drawn in characters in the code's comments. Each column's lines go
// to `columns`.
std::string listing_page(float gap, std::vector<std::vector<std::string>>& columns) {
  const char* code[] = {"\\def\\pmbd@box#1#2{%",
                        "% +-----+-----+",
                        "% | 1 2 | 3 4 |",
                        "% +-----+-----+",
                        "% | 5 6 | 7 8 |",
                        "% +-----+-----+",
                        "\\begingroup \\pmbd@set{#1}",
                        "}%",
                        "% | 9 0 |",
                        "% +-----+",
                        "\\fi",
                        "% | = | = |",
                        "\\let\\pmbd@next\\relax",
                        "% +--+--+--+",
                        "% | - - - |"};
  columns.assign(2, {});
  std::string content;
  for (int c = 0; c < 2; ++c) {
    const float x = 90 + 252.0f * static_cast<float>(c);
    for (int n = 0; n < 40; ++n) {
      const int number = 10 + n + 40 * c;
      const std::string digits = std::to_string(number);
      const float y = 720 - 10.0f * static_cast<float>(n);
      const std::string line = code[(n * 4 + c) % std::size(code)];
      content += text_at(x - gap - 3.34f * static_cast<float>(digits.size()), y, 6, digits);
      std::string courier = text_at(x, y, 8, line);
      courier.replace(courier.find("/F1"), 3, "/F3");
      content += courier;
      columns[static_cast<std::size_t>(c)].push_back(digits + " " + line);
    }
  }
  return content;
}

// Numbered lines of code in two columns, boxes drawn in characters among them, read column after
// column: a line of symbols and numbers is a line of the listing, not a table's row.
TEST(PageLayout, TwoColumnsOfNumberedCodeLinesReadColumnAfterColumn) {
  for (const float gap : {6.0f, 10.0f, 14.0f}) {
    SCOPED_TRACE("numbers " + std::to_string(gap) + " pt from the code");
    std::vector<std::vector<std::string>> columns;
    const auto words = words_of_pdf(standard_fonts_pdf(listing_page(gap, columns)), "listing.pdf");
    std::vector<std::string> all = columns[0];
    all.insert(all.end(), columns[1].begin(), columns[1].end());
    EXPECT_EQ(whole_page_copy(words), join(all));
    EXPECT_EQ(reading_order_text(words), join(all));
    EXPECT_EQ(drag_to_row_end(words, "10", "49", 0.5f), join(columns[0]));
  }
}

// A newsletter as a browser prints it: `count` columns of 40 lines of 10 pt Helvetica at 13 pt
// leading across a letter page's 540 pt, `gap` pt apart, justified or ragged. Each line starts
// and ends with tags naming its column and line ("a07 ... A07" in the first column, "b07 ... B07"
// in the second, ...), its words between them differing from line to line. The columns' lines
// go to `columns`.
std::string columns_page(int count, float gap, bool justified,
                         std::vector<std::vector<std::string>>& columns) {
  const char* fill[] = {"the",     "harbour", "board",    "met",   "on",    "tuesday", "to",
                        "discuss", "new",     "moorings", "and",   "a",     "budget",  "for",
                        "repairs", "of",      "quay",     "walls", "after", "storms"};
  const float width = (540 - static_cast<float>(count - 1) * gap) / static_cast<float>(count);
  std::string content;
  columns.assign(static_cast<std::size_t>(count), {});
  for (int c = 0; c < count; ++c) {
    const float left = 36 + static_cast<float>(c) * (width + gap);
    for (int n = 1; n <= 40; ++n) {
      char tag[8];
      std::snprintf(tag, sizeof tag, "%c%02d", 'a' + c, n);
      std::string line = tag;
      const std::string end = {static_cast<char>('A' + c), tag[1], tag[2]};
      for (int k = 0;; ++k) {
        const std::string next = fill[(n * 7 + k * 3 + c * 5) % 20];
        if (helvetica_width(line + " " + next + " " + end, 10) > width - 2) break;
        line += " " + next;
      }
      line += " " + end;
      const float y = 740 - 13.0f * static_cast<float>(n - 1);
      if (justified) {
        const auto spaces = static_cast<float>(std::ranges::count(line, ' '));
        char spacing[32];
        std::snprintf(spacing, sizeof spacing, "BT %.3f Tw ET\n",
                      (width - helvetica_width(line, 10)) / spaces);
        content += spacing + text_at(left, y, 10, line) + "BT 0 Tw ET\n";
      } else {
        content += text_at(left, y, 10, line);
      }
      columns[static_cast<std::size_t>(c)].push_back(line);
    }
  }
  return content;
}

// A page of three, four or five columns reads column after column, and a drag down one column
// keeps to it, at every gutter a browser's style sheet gives, with justified lines and with
// ragged ones.
TEST(PageLayout, APageOfManyColumnsReadsColumnAfterColumn) {
  for (const int count : {3, 4, 5}) {
    for (const bool justified : {true, false}) {
      for (const float px : {10.0f, 16.0f, 20.0f, 28.0f, 40.0f}) {
        SCOPED_TRACE(std::to_string(count) + " columns, " +
                     (justified ? "justified, " : "ragged, ") + std::to_string(px) + " px");
        std::vector<std::vector<std::string>> columns;
        const auto words =
            page_words(columns_page(count, px * 0.75f, justified, columns), "columns.pdf");
        std::vector<std::string> all;
        for (const auto& column : columns) all.insert(all.end(), column.begin(), column.end());
        EXPECT_EQ(whole_page_copy(words), join(all));
        EXPECT_EQ(reading_order_text(words), join(all));
        EXPECT_EQ(drag(words, "a01", "A40"), join(columns[0]));
        EXPECT_EQ(drag(words, "c05", "C21"),
                  join({columns[2].begin() + 4, columns[2].begin() + 21}));
      }
    }
  }
}

// An article beside its infobox, as a browser prints an encyclopedia's page: each label reads
// with its value beside it, the column of labels no column of its own.
TEST(PageLayout, AnInfoboxBesideAnArticleReadsEachLabelWithItsValue) {
  const std::vector<std::pair<std::string, std::string>> box = {{"Original author", "Andreas Gal"},
                                                                {"Developer", "Mozilla"},
                                                                {"Initial release", "2 July 2011"},
                                                                {"Stable release", "4.0.379"},
                                                                {"Repository", "github.com"},
                                                                {"Written in", "JavaScript"},
                                                                {"Platform", "Web platform"},
                                                                {"Size", "3.94 MB"},
                                                                {"Type", "PDF viewer"},
                                                                {"License", "Apache 2.0"},
                                                                {"Website", "mozilla.github.io"},
                                                                {"Status", "Active"}};
  std::string content;
  std::vector<std::string> article, rows;
  std::vector<std::vector<std::string>> columns;
  columns_page(2, 24, false, columns);  // the lines of a column of running text 258 pt wide
  for (std::size_t n = 0; n < box.size(); ++n) {
    const float y = 700 - 14.0f * static_cast<float>(n);
    content += text_at(36, y, 10, columns[0][n]) + text_at(330, y, 10, box[n].first) +
               text_at(430, y, 10, box[n].second);
    article.push_back(columns[0][n]);
    rows.push_back(box[n].first + " " + box[n].second);
  }
  const auto words = page_words(content, "infobox.pdf");
  article.insert(article.end(), rows.begin(), rows.end());
  EXPECT_EQ(whole_page_copy(words), join(article));
  EXPECT_EQ(reading_order_text(words), join(article));
}

}  // namespace
}  // namespace vorn::worker
