#pragma once
// Where a drag's point lies in the page's reading flow when it lies off the text: a reader who
// lets go below or beside the text has read up to the line above the point in the column under
// it, not to the word nearest the point.
#include <cstddef>
#include <optional>

#include "core/page_layout/page_layout.h"

namespace vorn::viewer::text_selection {

using page_layout::PageLayout;
using page_layout::ReadingOrder;

// A point off the text, as a place in the reading order: on the reading line `line` (the point
// stands level with it, beside its text) or, where `between`, in the space before reading line
// `line` (`line` is the count of reading lines for a point past all of them).
struct FlowPlace {
  std::size_t line = 0;
  bool between = false;
};

// The place of a point that lies apart from every run of the layout (more than half a word
// height from it) and below the start of the text in its column; none for a point on or close
// by the text, or above where its column starts, which a drag takes at its nearest run. The
// point's region is the stretch of lines level with it, or the one above it; in a stretch read
// column after column, its column is the one under it, or the one left of it in a gutter; the
// point comes after the last of the column's lines that starts above it.
std::optional<FlowPlace> place_in_flow(const PageLayout& page, const ReadingOrder& order, float x,
                                       float y);

}  // namespace vorn::viewer::text_selection
