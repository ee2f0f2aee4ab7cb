#pragma once
// The words a drag selects in one layout: the points cut its reading order where they lie, and
// every line between them is taken whole.
#include <span>

#include "core/viewer/selection_columns.h"

namespace vorn::viewer::text_selection {

WordSet select_in_layout(const PageLayout& page, float start_x, float start_y, float end_x,
                         float end_y);
void put_lines_in_reading_order(const PageLayout& page, std::span<const OcrWordBox> words,
                                WordSet& selected);

}  // namespace vorn::viewer::text_selection
