#pragma once
// Text selection by dragging across a page: the words between two points, in reading order,
// kept inside the text column or columns that the two points touch.
#include <span>

#include "core/viewer/word_lines.h"

namespace vorn::viewer {

// Positions of the selected words in reading order, each at most once; empty when nothing is
// selected. The start point is where the drag began; either point may lie off the text.
WordSet select_words_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                             float end_x, float end_y);

}  // namespace vorn::viewer
