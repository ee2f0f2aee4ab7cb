// The words a drag across a page selects, part by part of the page and story by story of a part,
// in reading order, the ruby of base text left out.
#include "core/viewer/text_selection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/page_layout/orientation.h"
#include "core/page_layout/reading_order.h"
#include "core/page_layout/sheet.h"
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

// Which page of a sheet of two a point is on: the left one up to the middle of the band
// between them.
std::size_t page_at(const std::vector<WritingPart>& pages, float x) {
  float left_end = pages[0].words.front().rect.x1, right_start = pages[1].words.front().rect.x0;
  for (const OcrWordBox& w : pages[0].words) left_end = std::fmax(left_end, w.rect.x1);
  for (const OcrWordBox& w : pages[1].words) right_start = std::fmin(right_start, w.rect.x0);
  return x <= (left_end + right_start) * 0.5f ? 0 : 1;
}

// A drag on a sheet of two pages side by side: within one page as on a page of its own; from
// one page into the other, the left page from the drag's point on it to its end, then the right
// page from its top to the drag's point on it.
TextSelection select_on_sheet(const std::vector<WritingPart>& pages, float start_x,
                              float start_y, float end_x, float end_y) {
  TextSelection selection;
  auto add = [&](std::size_t page, float x0, float y0, float x1, float y1) {
    const TextSelection part = select_in_part(pages[page].words, false, x0, y0, x1, y1);
    for (std::size_t pos : part.words) selection.words.push_back(pages[page].positions[pos]);
    selection.boxes.insert(selection.boxes.end(), part.boxes.begin(), part.boxes.end());
  };
  const std::size_t from = page_at(pages, start_x), to = page_at(pages, end_x);
  if (from == to) {
    add(from, start_x, start_y, end_x, end_y);
  } else {
    const bool forward = from == 0;
    add(0, forward ? start_x : end_x, forward ? start_y : end_y, 2.0f, 2.0f);
    add(1, -1.0f, -1.0f, forward ? end_x : start_x, forward ? end_y : start_y);
  }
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
  if (writing.parts.empty() && !writing.vertical) {
    const std::vector<text_selection::WritingPart> pages = text_selection::pages_of_sheet(words);
    if (!pages.empty()) {
      return text_selection::select_on_sheet(pages, start_x, start_y, end_x, end_y);
    }
  }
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
