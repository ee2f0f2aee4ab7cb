#pragma once
// The words of a page in the order a reader reads them, from the page's layout: the part of
// vertical lines and the part of horizontal ones in the order the page draws them (the two pages
// of a sheet that holds two side by side, the left one first), each part's
// body and its blocks drawn apart, and each layout's lines in their reading order. This is the
// order the stored text of a scan keeps and a copy of the whole page gives.
#include <span>

#include "core/page_layout/word_lines.h"

namespace vorn::page_layout {

// Positions of the page's words in reading order, each once. Ruby that annotates base text is
// left out, as a reader reads the base text; so are the words of a page with vertical and
// horizontal lines that neither part holds.
WordSet words_in_reading_order(std::span<const OcrWordBox> words);

}  // namespace vorn::page_layout
