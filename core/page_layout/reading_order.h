#pragma once
// A step of the page's layout: the order in which a reader reads the page's lines, region after
// region, and within a region of running text column after column, each top to bottom.
#include <span>

#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// The lines' reading order, worked out once per layout.
const ReadingOrder& reading_order_of(const PageLayout& page);

// Right-to-left lines keep their words in the order of the list, which is their reading order:
// the layout's order along the line would turn a left-to-right run inside them around (and, on
// a mirrored page, the left-to-right lines). Puts the words of each line of `selected` (words of
// the layout in its reading order) in that order.
void put_lines_in_reading_order(const PageLayout& page, std::span<const OcrWordBox> words,
                                WordSet& selected);

}  // namespace vorn::page_layout
