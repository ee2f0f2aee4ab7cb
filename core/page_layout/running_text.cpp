// Gaps told from gutters by what stands on each side of them.
#include "core/page_layout/running_text.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/page_layout/gutters.h"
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

bool letters_on_sides(const GutterSearch& s, std::size_t l, float x) {
  bool text[2] = {false, false};
  for (std::size_t pos : s.lines->words[l]) {
    bool& side = text[side_of_gutter(s.boxes[pos].rect, x)];
    side = side || word_of_letters(s.words[pos].text);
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
    rows.push_back((*s.runs)[l]);
    texts += letters_on_sides(s, l, x) ? 1 : 0;
  }
  return 2 * texts >= rows.size() && !table_at(rows, x);
}

}  // namespace vorn::page_layout
