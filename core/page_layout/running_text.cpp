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

bool word_of_letters(const std::string& text) {
  std::size_t letters = 0;
  for (std::size_t at = 0; at < text.size() && letters < kWordLetters;) {
    if (unicode::is_alphabetic(unicode::decode_utf8(text, at))) ++letters;
  }
  return letters >= kWordLetters;
}

// A word of a list set in a line: two characters at least, and no leader dots, which a contents
// page sets between a title and its page number. A table of characters holds one a cell.
bool list_word(const std::string& text) {
  if (text.find_first_not_of(".\xC2\xB7\xE2\x80\xA6") == std::string::npos) return false;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size() && count < 2; ++count) unicode::decode_utf8(text, at);
  return count >= 2;
}

// Whether each side of the gap at `x` in line `l` holds text: a word of letters, or a run of
// words of a list set at a word's spacing, as many as a cell never holds (an index's page numbers
// going on from their entry). A table's cells of times or figures stand apart, a run each.
bool text_on_sides(const GutterSearch& s, std::size_t l, float x) {
  bool text[2] = {false, false};
  for (std::size_t pos : s.lines->words[l]) {
    bool& side = text[side_of_gutter(s.boxes[pos].rect, x)];
    side = side || word_of_letters(s.words[pos].text);
  }
  for (const Run& run : (*s.runs)[l]) {
    std::size_t words[2] = {0, 0};
    for (std::size_t pos : run.words) {
      if (list_word(s.words[pos].text)) ++words[side_of_gutter(s.boxes[pos].rect, x)];
    }
    for (std::size_t side = 0; side < 2; ++side) {
      text[side] = text[side] || words[side] >= kCellWords;
    }
  }
  return text[0] && text[1];
}

}  // namespace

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
