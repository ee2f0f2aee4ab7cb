#pragma once
// A step of the page's layout: the long gutters of a page of two columns. Columns that stand
// beside each other all the way down show their gutter even where it is as narrow as an index's
// or a contents page's: a band in the middle of the text that no word crosses for many lines,
// with words on both sides of it in most of them.
#include <cstddef>
#include <span>
#include <vector>

#include "core/page_layout/line_runs.h"
#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// The gutters of the page's lines, top to bottom, each stretch's columns split at their own
// gutters too. `words` are the boxes' words with their texts, `runs` each line's runs and `m`
// the median word height.
std::vector<Gutter> find_gutters(std::span<const OcrWordBox> boxes,
                                 std::span<const OcrWordBox> words, const Lines& lines,
                                 const std::vector<std::vector<Run>>& runs, float m);

// Leaves out the gutters whose sides their own gutters split into pieces of running text (a page
// of three columns, whose halves hide its middle gutter): those columns are found as any others.
void drop_gutters_of_split_sides(PageLayout& page);

// Splits the runs of the lines in each gutter's stretch that hold words on both sides of it.
void split_at_gutters(PageLayout& page);

// The side of a gutter at `x` a box stands on, by its centre: 0 left of it, 1 right of it.
std::size_t side_of_gutter(const NormRect& r, float x);
// The column of a gutter's stretch a box stands in, by its centre: 0 the leftmost.
std::size_t column_of(const NormRect& r, const Gutter& gutter);

}  // namespace vorn::page_layout
