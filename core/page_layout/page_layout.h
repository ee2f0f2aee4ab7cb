#pragma once
// The layout of a page's words, made once per page and read by the stored text, OCR's word order
// and the selection alike: the words turned upright, grouped into lines, the lines split into
// runs at the gutters between columns, and the lines' reading order, region after region (a
// table row by row, columns of running text column after column).
//
// Each rule is a step of its own: orientation.h (which way the lines run), word_lines.h (lines),
// line_runs.h (a line's runs), gutters.h (a page's long gutters and the columns between them),
// gutter_search.h (what the search for them measures), gutter_stretches.h (the lines a gutter
// runs down), running_text.h (a gutter parts running text), tables.h (a table's gaps are no
// gutters), list_columns.h (two columns of a list are no table), regions.h (the page's regions and their columns), reading_order.h (the order of the
// lines), stories.h (blocks drawn apart from the body) and reading.h (the words of a page in
// order).
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "core/page_layout/orientation.h"

namespace vorn::page_layout {

// A stretch of one line's words that no gutter divides: one column's part of the line.
struct Run {
  std::vector<std::size_t> words;  // left to right
  NormRect extent;
};

struct ReadingOrder;

// The gutters of a page of columns down a stretch of its lines: lines `top` to `end` (both
// included) have their words in the columns between the gutters at `xs` (ascending), and read
// column after column from the left. A page of two columns has one such gutter, one of four
// three.
struct Gutter {
  std::size_t top = 0, end = 0;
  std::vector<float> xs;
};

// The page's words as a reader sees them: turned so that their lines read left to right
// and follow each other downwards, grouped into lines and the lines split at gutters.
struct PageLayout {
  TextTurn turn = TextTurn::upright;
  // The lines read right to left: the layout is the upright page seen in a mirror, so that its
  // lines read from its left and its first column is the right one.
  bool mirrored = false;
  std::vector<OcrWordBox> turned;  // the words' boxes turned upright (no texts); empty if upright
  std::span<const OcrWordBox> boxes;
  std::span<const OcrWordBox> words;    // as given, with their texts
  std::vector<std::vector<Run>> lines;  // top to bottom, each line's runs left to right
  std::vector<Gutter> gutters;          // top to bottom; runs are split at them
  float word_height = 0.0f;             // the median
  // The slope of the lines of a scan fed in askew (see line_slope); 0 on a straight page.
  float line_slope = 0.0f;
  // The lines' reading order, worked out on first use (`reading_order_of`): a drag asks for it
  // to choose its words and again to box them.
  mutable std::shared_ptr<const ReadingOrder> order;
};

// A stretch of lines whose runs stand in the same columns, as a reader takes in a page: a
// title or an abstract across the page, then its columns down to the next line across them or
// to the space above a section's heading.
struct Region {
  std::size_t top = 0, end = 0;   // lines, both included
  std::vector<NormRect> columns;  // left to right once the region is complete
  std::vector<std::size_t> lines_in_column;
  // Per line of the region, the column of each of its runs.
  std::vector<std::vector<std::size_t>> column_of_run;
  // Columns of running text are read one after the other; a table's cells, or a contents
  // page's titles and numbers, row by row.
  bool by_columns = false;
  // Per column of a region read row by row, whether it stands beside the text rather than in
  // rows with it (columns_beside).
  std::vector<char> beside;
};

// A line as a reader reads it: one line's runs in one column of its region (all its runs where
// the region reads row by row), left to right.
struct ReadLine {
  std::size_t line = 0;
  std::vector<std::size_t> runs;
};

// The page's lines in reading order: region after region, and within a region of running text
// column after column, each top to bottom.
struct ReadingOrder {
  std::vector<Region> regions;
  std::vector<ReadLine> lines;
  std::vector<std::size_t> region_of_line;          // per page line
  std::vector<std::vector<std::size_t>> read_line;  // per page line and run: its ReadLine
};

// The line and the run of every word of the page.
struct Placement {
  std::size_t line = 0;
  std::size_t run = 0;
};

inline void widen(NormRect& box, const NormRect& r) {
  // fmin/fmax keep the running value where a word's coordinate is NaN.
  box.x0 = std::fmin(box.x0, r.x0);
  box.y0 = std::fmin(box.y0, r.y0);
  box.x1 = std::fmax(box.x1, r.x1);
  box.y1 = std::fmax(box.y1, r.y1);
}

inline bool meets(const NormRect& e, float left, float right) {
  return e.x0 <= right && e.x1 >= left;
}

// A column of no more lines than this beside columns of running text is a stray (a line
// number, a word in the gutter); it does not make them a table.
inline constexpr std::size_t kStrayLines = 2;

PageLayout layout_page(std::span<const OcrWordBox> words, Orientation o);

// The line and the run of every word of the page.
std::vector<Placement> place_words(const PageLayout& page);

}  // namespace vorn::page_layout
