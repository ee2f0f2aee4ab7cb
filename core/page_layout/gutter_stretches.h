#pragma once
// A step of the page's layout: the stretch of lines a gutter may run down. A stretch through a
// place across the page goes on while the band there stays free of words, and ends at space
// across the page above a heading across it; a few rows at its ends that stand with a table
// rather than in the columns are left out of it.
#include <cstddef>
#include <utility>

#include "core/page_layout/gutter_search.h"

namespace vorn::page_layout {

// The last line of the stretch through place `k` that opens at line `from`.
std::size_t stretch_end(const GutterSearch& s, std::size_t k, std::size_t from);

// The stretch from `from` to `to` through place `k` without the table rows at its ends, as its
// first and last line.
std::pair<std::size_t, std::size_t> trim_table_rows(const GutterSearch& s, std::size_t k,
                                                    std::size_t from, std::size_t to);

}  // namespace vorn::page_layout
