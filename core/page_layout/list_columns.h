#pragma once
// A step of the page's layout: the lines of two columns of a list told from a table's row. A
// table's row is one row across all of its columns: its cells stand on one baseline, and its
// columns are evenly spaced or differ from each other. Two columns of an index, a listing or a
// glyph list are each a list of its own: their lines stand on baselines of their own wherever one
// column's headings or leading set them off the other's, and where they stand level, each
// column's line repeats the other's cells (a name with its leaders and its page numbers at the
// column's edge; a glyph, its name and its code).
#include <span>
#include <vector>

#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// Whether the gap through `x` in a line split into `runs` parts the lines of two columns of a
// list rather than a table row's cells: the runs next to it stand on baselines apart, or the
// line's runs fall into groups of two runs or more, the gap between two of them, each group's
// runs standing where the first group's do and spaced unevenly. `boxes` are the layout's word
// boxes and `m` the median word height.
bool parts_list_columns(std::span<const OcrWordBox> boxes, const std::vector<Run>& runs, float x,
                        float m);

}  // namespace vorn::page_layout
