// The stretches of lines a gutter may run down.
#include "core/page_layout/gutter_stretches.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace vorn::page_layout {

namespace {

// Columns that end within this many median word heights of each other end level.
constexpr float kLevelEnds = 1.0f;
// A row stands well inside a column that starts or ends this share of its width away from the
// column's outer edge.
constexpr float kInside = 0.25f;

// Whether space across the page above line `b` ends the stretch that started at line `from`:
// the columns above it end level (as a block of balanced columns ends), the first row below it
// stands on one side only (a heading across the page) and both columns go on below. The lines
// below it on one side only (the longer column of a page's last columns) are that column's,
// and space where the headings of both columns (an index's letters), or one column's heading
// and a gap in the other, stand level is no end.
bool ends_block(const GutterSearch& s, std::size_t k, std::size_t from, std::size_t b) {
  bool left = false, right = false, first_left = false, first_right = false;
  for (std::size_t l = b; l < s.n && s.open(l, k); ++l) {
    const Side& side = s.side(l, k);
    left = left || std::isfinite(side.left_to);
    right = right || std::isfinite(side.right_from);
    if (s.tops[l] <= s.tops[b] + kLevelEnds * s.m) {
      first_left = first_left || std::isfinite(side.left_to);
      first_right = first_right || std::isfinite(side.right_from);
    }
  }
  if (first_left && first_right) return false;
  float left_bottom = -kInf, right_bottom = -kInf;
  for (std::size_t l = from; l < b; ++l) {
    const Side& side = s.side(l, k);
    left_bottom = std::fmax(left_bottom, side.left_bottom);
    right_bottom = std::fmax(right_bottom, side.right_bottom);
  }
  return left && right && std::fabs(left_bottom - right_bottom) <= kLevelEnds * s.m;
}

}  // namespace

// The last line of the stretch through place `k` that opens at line `from`.
std::size_t stretch_end(const GutterSearch& s, std::size_t k, std::size_t from) {
  std::size_t to = from;
  while (to + 1 < s.n && s.open(to + 1, k) &&
         !(s.section_breaks[to + 1] && ends_block(s, k, from, to + 1))) {
    ++to;
  }
  return to;
}

// A few rows at either end of the stretch, apart from its other lines by space across the page,
// stand with a table rather than in the columns: rows with text on both sides right next to a
// line across the gutter (a table's rows under its heading row), or rows that all stand well
// inside both columns around the gutter (a table centred over it). One column's lines there are
// their own. The stretch's rows left, as its first and last line.
std::pair<std::size_t, std::size_t> trim_table_rows(const GutterSearch& s, std::size_t k,
                                                    std::size_t from, std::size_t to) {
  auto across = [&](std::size_t a, std::size_t b) {
    for (std::size_t l = a; l < b; ++l) {
      const Side& side = s.side(l, k);
      if (std::isfinite(side.left_to) && std::isfinite(side.right_from)) return true;
    }
    return false;
  };
  Side whole;
  for (std::size_t l = from; l <= to; ++l) {
    whole.widen(s.side(l, k));
  }
  auto centred = [&](std::size_t a, std::size_t b) {
    const float left = whole.left_to - whole.left_from;
    const float right = whole.right_to - whole.right_from;
    for (std::size_t l = a; l < b; ++l) {
      const Side& side = s.side(l, k);
      if (!(side.left_from >= whole.left_from + kInside * left) ||
          !(side.right_to <= whole.right_to - kInside * right)) {
        return false;
      }
    }
    return a < b;
  };
  // A line across the gutter, not a page number in the middle.
  auto crossed = [&](std::size_t l) {
    return !s.side(l, k).free && s.widths[l] >= kRowSide * s.width;
  };
  const bool under_top = from > 0 && crossed(from - 1) && !s.breaks[from];
  const bool over_end = to + 1 < s.n && crossed(to + 1) && !s.breaks[to + 1];
  std::size_t top = from, end = to;
  for (std::size_t l = from + 1; l <= to && l < from + kGutterLines; ++l) {
    if (s.breaks[l] && across(from, l) && (under_top || centred(from, l))) top = l;
  }
  for (std::size_t l = to; l > top && l + kGutterLines > to + 1; --l) {
    if (s.breaks[l] && across(l, to + 1) && (over_end || centred(l, to + 1))) end = l - 1;
  }
  return {top, end};
}

}  // namespace vorn::page_layout
