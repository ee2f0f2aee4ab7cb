// The words a drag across a page selects, part by part of the page and story by story of a part,
// in reading order, the ruby of base text left out.
#include "core/viewer/text_selection.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/viewer/selection_asides.h"
#include "core/viewer/selection_in_layout.h"
#include "core/viewer/selection_text.h"
#include "core/viewer/selection_turn.h"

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

WordSet words_in_reading_order(std::span<const OcrWordBox> words) {
  if (words.empty()) return {};
  // A drag from before all of a part's text to after all of it, as its layout reads: the corners
  // outside the page, turned back to the page as shown.
  auto whole_part = [](std::span<const OcrWordBox> part_words, bool vertical) {
    const text_selection::Orientation o = text_selection::orientation_of(part_words, vertical);
    const NormRect from = text_selection::from_layout({-1, -1, -1, -1}, o.turn, o.mirrored);
    const NormRect to = text_selection::from_layout({2, 2, 2, 2}, o.turn, o.mirrored);
    return text_selection::select_in_part(part_words, vertical, from.x0, from.y0, to.x0, to.y0)
        .words;
  };
  const text_selection::Writing writing = text_selection::writing_of(words);
  if (writing.parts.empty()) return whole_part(words, writing.vertical);
  // The part the page draws first reads first.
  std::vector<const text_selection::WritingPart*> parts;
  for (const text_selection::WritingPart& part : writing.parts) {
    if (!part.positions.empty()) parts.push_back(&part);
  }
  std::ranges::sort(parts, {}, [](const auto* part) { return part->positions.front(); });
  WordSet order;
  for (const text_selection::WritingPart* part : parts) {
    for (std::size_t pos : whole_part(part->words, part->vertical)) {
      order.push_back(part->positions[pos]);
    }
  }
  return order;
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
