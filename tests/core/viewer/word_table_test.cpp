#include "core/viewer/word_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace vorn::viewer {
namespace {

// One word box of a line: its horizontal extent and text.
struct Cell {
  float x0, x1;
  std::string text;
};
using Lines = std::vector<std::vector<Cell>>;

// Lines 0.05 apart with words 0.02 high: far enough apart that no line continues the one above.
std::vector<OcrWordBox> page(const Lines& lines, float pitch = 0.05f, float height = 0.02f) {
  std::vector<OcrWordBox> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float y0 = 0.1f + pitch * static_cast<float>(i);
    for (const Cell& c : lines[i]) words.push_back({c.text, NormRect{c.x0, y0, c.x1, y0 + height}});
  }
  return words;
}

WordSet all_of(const std::vector<OcrWordBox>& words) {
  WordSet set(words.size());
  std::iota(set.begin(), set.end(), std::size_t{0});
  return set;
}

std::optional<Table> table_of(const std::vector<OcrWordBox>& words) {
  return table_from_words(words, all_of(words));
}

// A two-column list: entries at the left, numbers at the right.
Lines two_column_list(const std::vector<std::pair<std::string, std::string>>& rows) {
  Lines lines;
  for (const auto& [left, right] : rows) lines.push_back({{0.1f, 0.4f, left}, {0.7f, 0.8f, right}});
  return lines;
}

std::vector<std::pair<std::string, std::string>> rows_of(std::size_t n, const std::string& left,
                                                         const std::string& right) {
  return std::vector<std::pair<std::string, std::string>>(n, {left, right});
}

TEST(WordTable, RebuildsAGridFromWordPositions) {
  const auto words = page({
      {{0.1f, 0.2f, "Part"}, {0.4f, 0.5f, "Qty"}, {0.7f, 0.8f, "Price"}},
      {{0.1f, 0.15f, "Hex"}, {0.155f, 0.2f, "bolt"}, {0.4f, 0.45f, "12"}, {0.7f, 0.8f, "0.50"}},
      {{0.1f, 0.2f, "Nut"}, {0.42f, 0.5f, "<5"}, {0.7f, 0.75f, "A&B"}},
  });
  const auto table = table_of(words);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(*table,
            (Table{{"Part", "Qty", "Price"}, {"Hex bolt", "12", "0.50"}, {"Nut", "<5", "A&B"}}));
  EXPECT_EQ(table_to_tsv(*table), "Part\tQty\tPrice\nHex bolt\t12\t0.50\nNut\t<5\tA&B");
  EXPECT_EQ(render_table_html(*table),
            "<table><tr><td>Part</td><td>Qty</td><td>Price</td></tr>"
            "<tr><td>Hex bolt</td><td>12</td><td>0.50</td></tr>"
            "<tr><td>Nut</td><td>&lt;5</td><td>A&amp;B</td></tr></table>");
}

TEST(WordTable, WordsThatDoNotFormATableGiveNone) {
  Lines paragraph;
  for (int i = 0; i < 5; ++i) {
    std::vector<Cell> line;
    for (float x = 0.1f; x < 0.85f; x += 0.055f) line.push_back({x, x + 0.05f, "word"});
    paragraph.push_back(line);
  }
  Lines mostly_single;
  mostly_single.push_back({{0.1f, 0.2f, "key"}, {0.5f, 0.6f, "value"}});
  mostly_single.push_back({{0.1f, 0.2f, "alone"}});
  mostly_single.push_back({{0.1f, 0.2f, "alone"}});
  const std::string c29(29, 'x');
  const std::string c28(28, 'x');
  Lines long_cells;
  for (int i = 0; i < 5; ++i) long_cells.push_back({{0.1f, 0.4f, c29}, {0.6f, 0.9f, c29}});

  struct Case {
    const char* name;
    Lines lines;
  };
  const Case cases[] = {
      {"no words", {}},
      {"a single line", {{{0.1f, 0.2f, "a"}, {0.4f, 0.5f, "b"}, {0.7f, 0.8f, "c"}}}},
      {"running text", paragraph},
      {"contents with long entries and page numbers",
       two_column_list({{"Introduction and overview", "1"},
                        {"Installing the program", "12"},
                        {"Searching your library", "133"}})},
      {"numbered list of long entries",
       {{{0.1f, 0.12f, "1"}, {0.2f, 0.9f, "Open the settings window first"}},
        {{0.1f, 0.12f, "2"}, {0.2f, 0.9f, "Choose the folders to be searched"}},
        {{0.1f, 0.12f, " 3 "}, {0.2f, 0.9f, "Wait until indexing has finished"}}}},
      {"fewer than half the rows with two cells", mostly_single},
      {"mean cell of 29 characters", long_cells},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(table_of(page(c.lines)).has_value()) << c.name;
  }
}

TEST(WordTable, BordersOfTheRejectionTestsStillGiveATable) {
  // Exactly half the rows with two cells.
  Lines half = {{{0.1f, 0.2f, "key"}, {0.5f, 0.6f, "value"}},
                {{0.1f, 0.2f, "alone"}},
                {{0.1f, 0.2f, "key2"}, {0.5f, 0.6f, "value2"}},
                {{0.1f, 0.2f, "alone"}}};
  EXPECT_TRUE(table_of(page(half)).has_value());

  // Ten cells of 289 characters in all: a mean of 28.9, 28 in integer division.
  const std::string c29(29, 'x');
  Lines long_cells;
  for (int i = 0; i < 5; ++i) long_cells.push_back({{0.1f, 0.4f, c29}, {0.6f, 0.9f, c29}});
  long_cells[4][1].text = std::string(28, 'x');
  EXPECT_TRUE(table_of(page(long_cells)).has_value());

  // Short entries with page numbers: a mean of 11 characters in the first column.
  const auto short_list = table_of(
      page(two_column_list({{"Introduction", "1"}, {"Installation", "12"}, {"Searching", "133"}})));
  ASSERT_TRUE(short_list.has_value());
  EXPECT_EQ((*short_list)[2], (std::vector<std::string>{"Searching", "133"}));
  // Twenty characters exactly is still short.
  EXPECT_TRUE(table_of(page(two_column_list(rows_of(3, std::string(20, 'e'), "9")))).has_value());
  EXPECT_FALSE(table_of(page(two_column_list(rows_of(3, std::string(21, 'e'), "9")))).has_value());
}

TEST(WordTable, CloseLinesContinueTheRowAboveOnlyWithoutClashingCells) {
  // Lines 0.025 apart with 0.02 high words: each is 0.005 below the one above, within half the
  // median line height.
  const auto words = page(
      {
          {{0.1f, 0.2f, "Name"}, {0.4f, 0.6f, "Long description"}},
          {{0.4f, 0.55f, "goes on"}},
          {{0.1f, 0.2f, "Other"}, {0.4f, 0.5f, "Short"}},
          {{0.1f, 0.2f, "Third"}, {0.4f, 0.5f, "Row"}},
      },
      0.025f);
  const auto table = table_of(words);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(*table,
            (Table{{"Name", "Long description goes on"}, {"Other", "Short"}, {"Third", "Row"}}));
}

TEST(WordTable, CloseLineFillingOnlyEmptyCellsJoinsTheRowAbove) {
  const auto words = page(
      {
          {{0.1f, 0.2f, "Label"}},
          {{0.4f, 0.5f, "left"}, {0.7f, 0.8f, "right"}},
          {{0.1f, 0.2f, "Next"}, {0.4f, 0.5f, "a"}, {0.7f, 0.8f, "b"}},
      },
      0.025f);
  const auto table = table_of(words);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(*table, (Table{{"Label", "left", "right"}, {"Next", "a", "b"}}));
}

TEST(WordTable, RunBreaksAtSixTenthsOfTheMedianLineHeight) {
  // Binary fractions keep 0.0625 + 0.6 × 0.0625 exact, so the gap is exactly the limit.
  const float height = 0.0625f;
  const float limit = 0.6f * height;
  const float x_at_limit = 0.0625f + limit;
  ASSERT_EQ(x_at_limit - 0.0625f, limit);
  auto lines = [](float second_x0) {
    Lines out;
    for (const char* city : {"York", "Haven", "Delhi"}) {
      out.push_back({{0.0f, 0.0625f, "New"}, {second_x0, 0.25f, city}, {0.5f, 0.625f, "8"}});
    }
    return out;
  };
  const auto joined = table_of(page(lines(std::nextafter(x_at_limit, 0.0f)), 0.25f, height));
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ((*joined)[0], (std::vector<std::string>{"New York", "8"}));
  const auto split = table_of(page(lines(x_at_limit), 0.25f, height));
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ((*split)[0], (std::vector<std::string>{"New", "York", "8"}));
}

TEST(WordTable, OneCrossingLineKeepsTheColumnsFromEightLinesOn) {
  auto lines = [](int normal_lines) {
    Lines out;
    for (int i = 0; i < normal_lines; ++i) {
      out.push_back({{0.1f, 0.2f, "a" + std::to_string(i)}, {0.4f, 0.5f, "b" + std::to_string(i)}});
    }
    out.insert(out.begin() + 2, {{0.1f, 0.5f, "across"}});
    return out;
  };
  const auto eight = table_of(page(lines(7)));
  ASSERT_TRUE(eight.has_value());
  ASSERT_EQ(eight->size(), 8u);
  EXPECT_EQ((*eight)[2], (std::vector<std::string>{"across", ""}));
  EXPECT_EQ((*eight)[3], (std::vector<std::string>{"a2", "b2"}));
  EXPECT_FALSE(table_of(page(lines(6))).has_value());
}

TEST(WordTable, ColumnsWithoutTextAreDropped) {
  // Two long runs overlap in the middle stretch, which so counts as a column, yet their centres
  // fall into the outer columns.
  Lines lines;
  for (int i = 0; i < 6; ++i) lines.push_back({{0.1f, 0.2f, "a"}, {0.8f, 0.9f, "c"}});
  lines.push_back({{0.1f, 0.52f, "left"}});
  lines.push_back({{0.48f, 0.9f, "right"}});
  const auto table = table_of(page(lines));
  ASSERT_TRUE(table.has_value());
  for (const auto& row : *table) EXPECT_EQ(row.size(), 2u);
  EXPECT_EQ((*table)[6], (std::vector<std::string>{"left", ""}));
  EXPECT_EQ((*table)[7], (std::vector<std::string>{"", "right"}));
}

TEST(WordTable, TsvReplacesTabsAndLineBreaksInCells) {
  EXPECT_EQ(table_to_tsv({{"a\tb", "c\r\nd"}, {}, {"e"}}), "a b\tc  d\n\ne");
  EXPECT_EQ(table_to_tsv({}), "");
}

TEST(WordTable, HtmlEscapesMarkupCharacters) {
  EXPECT_EQ(
      render_table_html({{"<b>\"x\" & 'y'</b>", "é"}}),
      "<table><tr><td>&lt;b&gt;&quot;x&quot; &amp; 'y'&lt;/b&gt;</td><td>é</td></tr></table>");
  EXPECT_EQ(render_table_html({}), "<table></table>");
  EXPECT_EQ(render_table_html({{}}), "<table><tr></tr></table>");
}

}  // namespace
}  // namespace vorn::viewer
