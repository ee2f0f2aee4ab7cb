#pragma once
// A step of the page's layout: a table is found before a gap is taken for a gutter. A table's
// cells stand in rows and columns, rows of similar height, and the gaps between its columns run
// straight down all of its rows as a gutter does; but they part the cells of a row, which reads
// across them, not columns of text read one after the other.
#include <cstddef>
#include <span>
#include <vector>

#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// A cell holds fewer words than this; a run of this many or more is a line of running text (a
// newsletter's four columns leave gaps as even as a table's between its lines).
inline constexpr std::size_t kCellWords = 3;

// Whether the gap through `x` in a line split into `runs` parts the cells of a table's row: it
// lies between two of the line's runs, most of its words stand in cells of a word or two rather
// than in lines of text, at least two more gaps between its runs are about as wide, as a table's
// evenly spaced columns leave them, and it parts no lines of two columns of a list
// (list_columns.h). An index's entries and their page numbers on either side of a narrow gutter
// leave gaps many times as wide inside each column. `boxes` are the layout's word boxes and `m`
// the median word height.
bool parts_table_cells(std::span<const OcrWordBox> boxes, const std::vector<Run>& runs, float x,
                       float m);

// Whether the gap through `x` down the lines `rows` (each split into its runs) is a table's: most
// of those of them that are of a table's row height part a table row's cells there.
bool table_at(std::span<const OcrWordBox> boxes, std::span<const std::vector<Run>> rows, float x,
              float m);

}  // namespace vorn::page_layout
