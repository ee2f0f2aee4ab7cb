// Gaps told from gutters by what stands on each side of them.
#include "core/page_layout/running_text.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/page_layout/gutters.h"
#include "core/page_layout/list_columns.h"
#include "core/page_layout/tables.h"
#include "core/unicode/unicode.h"

namespace vorn::page_layout {

namespace {

// A side of a line holds text where one of its words has this many letters at least: leaders,
// page numbers, times and figures have none, a table of single characters one a cell.
constexpr std::size_t kWordLetters = 2;

bool word_of_letters(const std::string& text) { return has_letters(text, kWordLetters); }

// A word of a list set in a line: two characters at least, and no leader dots, which a contents
// page sets between a title and its page number. A table of characters holds one a cell.
bool list_word(const std::string& text) {
  if (text.find_first_not_of(".\xC2\xB7\xE2\x80\xA6") == std::string::npos) return false;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size() && count < 2; ++count) unicode::decode_utf8(text, at);
  return count >= 2;
}

// An index's page numbers follow each other with a comma or a semicolon, or span a range with
// an en dash; a grid's figures (a code chart's numbers, a sheet's values) stand bare.
bool listed_page_number(const std::string& text) {
  return text.ends_with(',') || text.ends_with(';') || text.find("\xE2\x80\x93") != text.npos;
}

// Whether each side of the gap at `x` in line `l` holds text: a word of letters, or a list's
// line, as many words as a cell never holds, one of them a listed page number (an index's numbers
// going on from their entry, in one run or, justified, spread like cells). A table's cells of
// times or figures, and a code chart's codes set far apart in one run, stand bare.
bool text_on_sides(const GutterSearch& s, std::size_t l, float x) {
  bool text[2] = {false, false};
  std::size_t list_words[2] = {0, 0};
  bool listed[2] = {false, false};
  for (std::size_t pos : s.lines->words[l]) {
    const std::string& word = s.words[pos].text;
    const std::size_t side = side_of_gutter(s.boxes[pos].rect, x);
    text[side] = text[side] || word_of_letters(word);
    if (!list_word(word)) continue;
    ++list_words[side];
    listed[side] = listed[side] || listed_page_number(word);
  }
  for (std::size_t side = 0; side < 2; ++side) {
    text[side] = text[side] || (listed[side] && list_words[side] >= kCellWords);
  }
  return text[0] && text[1];
}

}  // namespace

bool has_letters(const std::string& text, std::size_t count) {
  std::size_t letters = 0;
  for (std::size_t at = 0; at < text.size() && letters < count;) {
    if (unicode::is_alphabetic(unicode::decode_utf8(text, at))) ++letters;
  }
  return letters >= count;
}

bool parts_running_text(const GutterSearch& s, std::size_t k, std::size_t top, std::size_t end,
                        float x) {
  std::vector<std::vector<Run>> rows;
  std::size_t texts = 0;
  for (std::size_t l = top; l <= end; ++l) {
    const Side& side = s.side(l, k);
    if (!s.text_on_left(side) || !s.text_on_right(side)) continue;
    const std::vector<Run>& runs = (*s.runs)[l];
    rows.push_back(runs);
    texts += text_on_sides(s, l, x) || parts_list_columns(s.boxes, runs, x, s.m) ? 1 : 0;
  }
  return 2 * texts >= rows.size() && !table_at(s.boxes, rows, x, s.m);
}

}  // namespace vorn::page_layout
