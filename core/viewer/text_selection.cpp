// The words a drag across a page selects, part by part of the page and story by story of a part,
// in reading order, the ruby of base text left out.
#include "core/viewer/text_selection.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/page_layout/orientation.h"
#include "core/page_layout/reading_order.h"
#include "core/page_layout/stories.h"
#include "core/viewer/selection_asides.h"
#include "core/viewer/selection_in_layout.h"
#include "core/viewer/selection_text.h"

namespace vorn::viewer {

namespace text_selection {

namespace {

// A selection that takes base text leaves its ruby out: the copy reads the lines a reader reads,
// not the readings set beside them, which would come between the lines.
void leave_out_ruby(std::span<const OcrWordBox> words, bool vertical, WordSet& selected) {
  const std::vector<bool> ruby = ruby_words(words, vertical);
  if (std::ranges::all_of(selected, [&](std::size_t pos) { return ruby[pos]; })) return;
  std::erase_if(selected, [&](std::size_t pos) { return ruby[pos]; });
}

TextSelection select_in_part(std::span<const OcrWordBox> words, bool vertical, float start_x,
                             float start_y, float end_x, float end_y) {
  const PartLayout part = lay_out_part(words, vertical);
  TextSelection selection;
  if (part.stories.empty()) {
    const PageLayout& page = part.layouts.front();
    selection.words = select_in_layout(page, start_x, start_y, end_x, end_y);
    put_lines_in_reading_order(page, words, selection.words);
  } else {
    selection.words = select_in_stories(part, start_x, start_y, end_x, end_y);
  }
  leave_out_ruby(words, vertical, selection.words);
  selection.boxes = boxes_in_part(part, selection.words);
  return selection;
}

}  // namespace

}  // namespace text_selection

WordSet select_words_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                             float end_x, float end_y) {
  return select_text_between(words, start_x, start_y, end_x, end_y).words;
}

TextSelection select_text_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                                  float end_x, float end_y) {
  if (words.empty()) return {};
  const text_selection::Writing writing = text_selection::writing_of(words);
  if (writing.parts.empty()) {
    return text_selection::select_in_part(words, writing.vertical, start_x, start_y, end_x, end_y);
  }
  const text_selection::WritingPart& part =
      writing.parts[text_selection::part_nearest_to(writing.parts, start_x, start_y)];
  TextSelection selection =
      text_selection::select_in_part(part.words, part.vertical, start_x, start_y, end_x, end_y);
  for (std::size_t& pos : selection.words) pos = part.positions[pos];
  return selection;
}

}  // namespace vorn::viewer
