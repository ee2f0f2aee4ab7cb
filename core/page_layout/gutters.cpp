// The gutters of a page of two columns: stretches of lines, each stretch ended by space across
// the page above a heading across it, that keep a band in the middle of the text free of words
// all the way down, with words on both sides of it in most lines and a column as wide as
// another on either side. Of the stretches through the places across the page with about as
// many lines that have words on both sides as the most, the longest, then the one with the
// widest band between their words, is taken first; then the stretches of the lines left.
#include "core/page_layout/gutters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::page_layout {

namespace {

// The gutter of a page of two columns runs down at least this many lines, this many of them
// with words on both sides, in a band at least this many median word heights wide: columns
// that stand beside each other all the way down show their gutter even where it is as narrow
// as an index's or a contents page's. It stands in the middle of the text, at least this share
// of the text's width from either side, as a page's two columns are about as wide as each other
// (a table's columns seldom are); at most so many places across that middle are looked at.
constexpr std::size_t kGutterLines = 8;
constexpr std::size_t kGutterRows = 6;
constexpr float kNarrowGutterHeights = 0.5f;
constexpr float kGutterFromSide = 0.3f;
constexpr std::size_t kMaxGutterPlaces = 256;
// A line has words on both sides of a gutter where each side holds this share of the text's
// width at least: a contents page's number beside its leaders is no column's line.
constexpr float kRowSide = 0.1f;
// The lines of columns overlap or nearly touch: space across the page this many median word
// heights high sets a few rows at a stretch's top or bottom apart from its columns. Headings
// in both columns at one height (an index's letters) leave space across the page too, if less
// than the space above a heading across it: a stretch ends at this much.
constexpr float kGutterBreak = 1.0f;
constexpr float kGutterSectionGap = 2.5f;
// Columns that end within this many median word heights of each other end level.
constexpr float kLevelEnds = 1.0f;
// A row stands well inside a column that starts or ends this share of its width away from the
// column's outer edge.
constexpr float kInside = 0.25f;

// A line of this many words or more is a piece of running text.
constexpr std::size_t kTextLineWords = 3;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Whether there is space across the whole page above each line: its top more than `gap` below
// the bottom of all text before it.
std::vector<char> breaks_above(std::span<const OcrWordBox> boxes, const Lines& lines, float gap) {
  std::vector<char> breaks(lines.words.size(), 0);
  float bottom = -std::numeric_limits<float>::infinity();
  for (std::size_t l = 0; l < lines.words.size(); ++l) {
    float top = std::numeric_limits<float>::infinity(), low = bottom;
    for (std::size_t pos : lines.words[l]) {
      top = std::fmin(top, boxes[pos].rect.y0);
      low = std::fmax(low, boxes[pos].rect.y1);
    }
    breaks[l] = l > 0 && top - bottom > gap;
    bottom = low;
  }
  return breaks;
}

// A line's words on each side of a place across the page: whether the band there is free of
// them, and their extent on either side of it.
struct Side {
  bool free = true;
  float left_from = kInf, left_to = -kInf;
  float right_from = kInf, right_to = -kInf;
  float left_bottom = -kInf, right_bottom = -kInf;
};

// What the search for gutters knows of the page: the places across the page it looks at, and
// per line and place the line's sides there.
struct GutterSearch {
  std::span<const OcrWordBox> boxes;
  float m = 0, width = 0, half = 0;
  std::size_t n = 0;          // lines
  std::vector<float> places;  // across the page
  std::vector<Side> sides;    // per line and place
  std::vector<float> widths;  // of each line's words
  std::vector<float> tops;    // of each line
  std::vector<char> section_breaks, breaks;
  std::vector<char> used;  // lines already in a gutter's stretch

  const Side& side(std::size_t l, std::size_t k) const { return sides[l * places.size() + k]; }
  bool open(std::size_t l, std::size_t k) const { return !used[l] && side(l, k).free; }
  bool text_on_left(const Side& s) const { return s.left_to - s.left_from >= kRowSide * width; }
  bool text_on_right(const Side& s) const { return s.right_to - s.right_from >= kRowSide * width; }
};

// The places looked at, in the middle of the text: every half a gutter's width across it, and
// the middles of the gaps between the words of a line wide enough for a gutter (one narrower
// than one and a half gutters' widths may fall between the others), those closer than half a
// gutter's width apart taken once.
std::vector<float> gutter_places(std::span<const OcrWordBox> boxes, const Lines& lines,
                                 float text_x0, float text_x1, float half) {
  const float width = text_x1 - text_x0;
  std::vector<float> places;
  const float from_x = text_x0 + kGutterFromSide * width, to_x = text_x1 - kGutterFromSide * width;
  for (float x = from_x; x <= to_x; x += half) places.push_back(x);
  for (const WordLine& line : lines.words) {
    float reached = -kInf;
    for (std::size_t pos : line) {
      const NormRect& r = boxes[pos].rect;
      const float middle = (reached + r.x0) * 0.5f;
      if (r.x0 - reached >= 2.0f * half && middle >= from_x && middle <= to_x) {
        places.push_back(middle);
      }
      reached = std::fmax(reached, r.x1);
    }
  }
  std::ranges::sort(places);
  std::vector<float> apart;
  for (float x : places) {
    if (apart.empty() || x - apart.back() > half) apart.push_back(x);
  }
  if (apart.size() <= kMaxGutterPlaces) return apart;
  std::vector<float> some;
  for (std::size_t k = 0; k < kMaxGutterPlaces; ++k) {
    some.push_back(apart[k * apart.size() / kMaxGutterPlaces]);
  }
  return some;
}

// Each line's sides at every place, its width and its top.
void measure_sides(const Lines& lines, GutterSearch& s) {
  const std::size_t count = s.places.size();
  s.sides.assign(s.n * count, Side{});
  s.widths.assign(s.n, 0.0f);
  s.tops.assign(s.n, 0.0f);
  for (std::size_t l = 0; l < s.n; ++l) {
    float x0 = kInf, x1 = -kInf;
    s.tops[l] = kInf;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = s.boxes[pos].rect;
      s.tops[l] = std::fmin(s.tops[l], r.y0);
      x0 = std::fmin(x0, r.x0);
      x1 = std::fmax(x1, r.x1);
    }
    s.widths[l] = x1 - x0;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = s.boxes[pos].rect;
      if (std::isnan(r.x0) || std::isnan(r.x1)) continue;
      for (std::size_t k = 0; k < count; ++k) {
        Side& side = s.sides[l * count + k];
        if (r.x1 <= s.places[k] - s.half) {
          side.left_from = std::fmin(side.left_from, r.x0);
          side.left_to = std::fmax(side.left_to, r.x1);
          side.left_bottom = std::fmax(side.left_bottom, r.y1);
        } else if (r.x0 >= s.places[k] + s.half) {
          side.right_from = std::fmin(side.right_from, r.x0);
          side.right_to = std::fmax(side.right_to, r.x1);
          side.right_bottom = std::fmax(side.right_bottom, r.y1);
        } else {
          side.free = false;
        }
      }
    }
  }
}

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
    const Side& side = s.side(l, k);
    whole.left_from = std::fmin(whole.left_from, side.left_from);
    whole.left_to = std::fmax(whole.left_to, side.left_to);
    whole.right_from = std::fmin(whole.right_from, side.right_from);
    whole.right_to = std::fmax(whole.right_to, side.right_to);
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

// A gutter's stretch as the search weighs it.
struct Candidate {
  Gutter gutter;
  std::size_t rows = 0;
  float band_from = 0, band_to = 0;  // between the words of the lines with words on both sides
  float band = 0;
  std::size_t lines = 0;  // that hold more than a page number
};

// The stretch from `top` to `end` through place `k` as a gutter's, where it runs down enough
// lines with words on both sides and a column as wide as another on either side. A line at the
// stretch's top or end with no line of text on either side (a running title and the page number
// across from it) stands over or under both columns and is read as a row of its own, not as the
// head of the right column.
std::optional<Candidate> candidate_at(const GutterSearch& s, std::size_t k, std::size_t top,
                                      std::size_t end) {
  auto no_text = [&](std::size_t l) {
    return !s.text_on_left(s.side(l, k)) && !s.text_on_right(s.side(l, k));
  };
  while (top < end && no_text(top)) ++top;
  while (end > top && no_text(end)) --end;
  std::size_t rows = 0, lines_of_text = 0;
  Side extent, row_extent;  // of all lines, and of those with words on both sides
  for (std::size_t l = top; l <= end; ++l) {
    const Side& side = s.side(l, k);
    const bool left = s.text_on_left(side);
    const bool right = s.text_on_right(side);
    lines_of_text += left || right ? 1 : 0;
    if (left && right) {
      ++rows;
      row_extent.left_to = std::fmax(row_extent.left_to, side.left_to);
      row_extent.right_from = std::fmin(row_extent.right_from, side.right_from);
    }
    extent.left_from = std::fmin(extent.left_from, side.left_from);
    extent.left_to = std::fmax(extent.left_to, side.left_to);
    extent.right_from = std::fmin(extent.right_from, side.right_from);
    extent.right_to = std::fmax(extent.right_to, side.right_to);
  }
  const bool balanced = extent.left_to - extent.left_from >= kGutterFromSide * s.width &&
                        extent.right_to - extent.right_from >= kGutterFromSide * s.width;
  if (end - top + 1 < kGutterLines || rows < kGutterRows || !balanced) return std::nullopt;
  return Candidate{Gutter{top, end, (extent.left_to + extent.right_from) * 0.5f},
                   rows,
                   row_extent.left_to,
                   row_extent.right_from,
                   row_extent.right_from - row_extent.left_to,
                   lines_of_text};
}

// Every stretch through every place that may be a gutter's, among the lines not yet taken.
std::vector<Candidate> gutter_candidates(const GutterSearch& s) {
  std::vector<Candidate> candidates;
  for (std::size_t k = 0; k < s.places.size(); ++k) {
    for (std::size_t from = 0; from < s.n;) {
      if (!s.open(from, k)) {
        ++from;
        continue;
      }
      const std::size_t to = stretch_end(s, k, from);
      const auto [top, end] = trim_table_rows(s, k, from, to);
      if (std::optional<Candidate> c = candidate_at(s, k, top, end)) candidates.push_back(*c);
      from = to + 1;
    }
  }
  return candidates;
}

// Of the stretches with about as many rows as the most, the one with the widest band between
// the words of its rows marks the gutter: spaces that line up down a justified column (before
// its lines' last words, all set flush right), or between an index's leaders and its numbers,
// are narrower. Of the stretches whose gutter stands in that band the longest is taken.
const Candidate* best_candidate(const std::vector<Candidate>& candidates) {
  std::size_t most_rows = 0;
  for (const Candidate& c : candidates) most_rows = std::max(most_rows, c.rows);
  auto eligible = [&](const Candidate& c) { return 10 * c.rows >= 9 * most_rows; };
  const Candidate* widest = nullptr;
  for (const Candidate& c : candidates) {
    if (eligible(c) && (!widest || c.band > widest->band)) widest = &c;
  }
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    if (!eligible(c) || !widest || c.gutter.x < widest->band_from || c.gutter.x > widest->band_to) {
      continue;
    }
    if (!best || std::pair(c.lines, c.rows) > std::pair(best->lines, best->rows)) best = &c;
  }
  return best;
}

// Splits the runs of a line in a gutter's stretch that hold words on both sides of it.
void split_at_gutter(std::span<const OcrWordBox> boxes, float x, std::vector<Run>& runs) {
  std::vector<Run> split;
  for (Run& run : runs) {
    Run left, right;
    for (std::size_t pos : run.words) {
      const NormRect& r = boxes[pos].rect;
      Run& side = side_of_gutter(r, x) == 0 ? left : right;
      if (side.words.empty()) {
        side.extent = r;
      } else {
        widen(side.extent, r);
      }
      side.words.push_back(pos);
    }
    for (Run* side : {&left, &right}) {
      if (!side->words.empty()) split.push_back(std::move(*side));
    }
  }
  runs = std::move(split);
}

}  // namespace

std::vector<Gutter> find_gutters(std::span<const OcrWordBox> boxes, const Lines& lines, float m) {
  GutterSearch s;
  s.boxes = boxes;
  s.m = m;
  s.n = lines.words.size();
  float text_x0 = kInf, text_x1 = -kInf;
  for (const WordLine& line : lines.words) {
    for (std::size_t pos : line) {
      text_x0 = std::fmin(text_x0, boxes[pos].rect.x0);
      text_x1 = std::fmax(text_x1, boxes[pos].rect.x1);
    }
  }
  s.width = text_x1 - text_x0;
  if (s.n < kGutterLines || !(s.width > 0.0f) || !(m > 0.0f)) return {};
  s.half = 0.5f * kNarrowGutterHeights * m;
  s.places = gutter_places(boxes, lines, text_x0, text_x1, s.half);
  measure_sides(lines, s);
  s.section_breaks = breaks_above(boxes, lines, kGutterSectionGap * m);
  s.breaks = breaks_above(boxes, lines, kGutterBreak * m);
  s.used.assign(s.n, 0);
  std::vector<Gutter> gutters;
  for (;;) {
    const std::vector<Candidate> candidates = gutter_candidates(s);
    const Candidate* best = best_candidate(candidates);
    if (!best) break;
    const Gutter gutter = best->gutter;
    std::fill(s.used.begin() + static_cast<std::ptrdiff_t>(gutter.top),
              s.used.begin() + static_cast<std::ptrdiff_t>(gutter.end) + 1, 1);
    gutters.push_back(gutter);
  }
  std::ranges::sort(gutters, {}, &Gutter::top);
  return gutters;
}

std::size_t side_of_gutter(const NormRect& r, float x) { return (r.x0 + r.x1) * 0.5f < x ? 0 : 1; }

// An index's numbers or a table's cells beside a line are no pieces of running text.
void drop_gutters_of_split_sides(PageLayout& page) {
  std::erase_if(page.gutters, [&](const Gutter& gutter) {
    std::size_t split = 0;
    for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
      std::size_t pieces[2] = {0, 0};
      for (const Run& run : page.lines[l]) {
        if (run.words.size() < kTextLineWords) continue;
        ++pieces[side_of_gutter(run.extent, gutter.x)];
      }
      split += pieces[0] > 1 || pieces[1] > 1 ? 1 : 0;
    }
    return 2 * split >= gutter.end - gutter.top + 1;
  });
}

void split_at_gutters(PageLayout& page) {
  for (const Gutter& gutter : page.gutters) {
    for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
      split_at_gutter(page.boxes, gutter.x, page.lines[l]);
    }
  }
}

}  // namespace vorn::page_layout
