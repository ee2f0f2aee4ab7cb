#pragma once
// A step of the page's layout: a gap is a gutter only where the lines on each side of it are
// running text. A contents page's leaders and page numbers, a timetable's times or a sheet's
// figures beside the names of their rows stand in columns too, but a reader reads each of their
// lines across, and a table's cells (tables.h) are read row by row whatever they hold.
#include <cstddef>
#include <string>

#include "core/page_layout/gutter_search.h"

namespace vorn::page_layout {

// Whether `text` holds `count` letters at least.
bool has_letters(const std::string& text, std::size_t count);

// Whether the gap at `x` through place `k` parts running text down the lines `top` to `end`:
// most of those of them that have words on both sides hold text on each side (words of letters,
// or a run of more words than a cell holds: an index's page numbers, a line of a listing) or
// the lines of two columns of a list (list_columns.h), and their cells are no table's.
bool parts_running_text(const GutterSearch& s, std::size_t k, std::size_t top, std::size_t end,
                        float x);

}  // namespace vorn::page_layout
