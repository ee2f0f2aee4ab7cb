#pragma once
// A step of the page's layout: the page's regions, stretches of lines whose runs stand in the same
// columns, as a reader takes in a page: a title or an abstract across the page, then its columns
// down to the next line across them or to the space above a section's heading. A region of
// columns of running text reads column after column; any other (a single column, a table, a
// contents page's titles and numbers) row by row.
#include <vector>

#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// The page's regions, top to bottom.
std::vector<Region> find_regions(const PageLayout& page);

// Per column of a region read row by row, whether it stands beside the text rather than in rows
// with it (a slide's sidebar, a margin note); numbers that begin their lines stand in rows.
std::vector<char> columns_beside(const PageLayout& page, const Region& region);

}  // namespace vorn::page_layout
