#pragma once
// A sheet that holds two pages printed side by side (a report's spread, a booklet's sheet): each
// page reads on its own, the left one first.
#include <span>
#include <vector>

#include "core/page_layout/orientation.h"

namespace vorn::page_layout {

// The two pages of a sheet of upright horizontal lines that holds two side by side: a band down
// the middle of the sheet, at least this many word heights wide, that no word crosses from the
// top of the text to its bottom, with text on each side down most of the sheet's height, and the
// lines of the two sides standing at heights of their own (a table's or a two-column article's
// lines, which keep to the same heights across the band, read as before). Empty for any other
// sheet. Each page lists its words in the order of the sheet's list.
std::vector<WritingPart> pages_of_sheet(std::span<const OcrWordBox> words);

}  // namespace vorn::page_layout
