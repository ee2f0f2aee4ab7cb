// The gutters of a page of columns: stretches of lines, each stretch ended by space across
// the page above a heading across it, that keep a band in the middle of the text free of words
// all the way down, with words on both sides of it in most lines and a column as wide as
// another on either side. Of the stretches through the places across the page with about as
// many lines that have words on both sides as the most, the longest, then the one with the
// widest band between their words, is taken first; then the stretches of the lines left.
#include "core/page_layout/gutters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "core/page_layout/gutter_search.h"
#include "core/page_layout/gutter_stretches.h"
#include "core/page_layout/running_text.h"

namespace vorn::page_layout {

namespace {

// A line of this many words or more is a piece of running text.
constexpr std::size_t kTextLineWords = 3;

// Columns are as wide as each other where the narrowest is at least this share of the widest.
constexpr float kEqualColumns = 0.8f;
// One of three columns fills this share of the text's width at least, however wide its gutters.
constexpr float kThirdColumn = 0.2f;

// Whether the widths are about as wide as each other.
bool widths_alike(std::initializer_list<float> widths) {
  return std::min(widths) >= kEqualColumns * std::max(widths);
}

// How far the lines `top` to `end` reach across the column between `lo` and `hi`: the mean share
// of its width their words there span, over the lines with words there.
float line_fill(std::span<const OcrWordBox> boxes, const Lines& lines, std::size_t top,
                std::size_t end, float lo, float hi) {
  float sum = 0.0f;
  std::size_t count = 0;
  for (std::size_t l = top; l <= end; ++l) {
    float from = kInf, to = -kInf;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = boxes[pos].rect;
      if (r.x0 < lo || r.x1 > hi) continue;
      from = std::fmin(from, r.x0);
      to = std::fmax(to, r.x1);
    }
    if (!(to > from)) continue;
    sum += (to - from) / (hi - lo);
    ++count;
  }
  return count ? sum / static_cast<float>(count) : 0.0f;
}

// Whether a gutter down the lines `top` to `end`, the text on its sides spanning `extent`, has
// one column on its narrower side and two about as wide on the other, a band between those two
// free of words down all those lines, and the lines of all three fill them alike, as the lines of
// one text or of one index do (a table's columns of codes, names and descriptions differ): a page
// of three equal columns, whose one column is less than a third of the text's width by its
// gutters' share of it.
bool beside_two_columns(const GutterSearch& s, std::size_t top, std::size_t end,
                        const Side& extent) {
  const float left = extent.left_to - extent.left_from;
  const float right = extent.right_to - extent.right_from;
  const bool right_wider = right > left;
  const float narrower = right_wider ? left : right;
  if (narrower < kThirdColumn * s.width ||
      narrower < kEqualColumns * 0.5f * (right_wider ? right : left)) {
    return false;
  }
  const float from = right_wider ? extent.right_from : extent.left_from;
  const float to = right_wider ? extent.right_to : extent.left_to;
  const float fill =
      right_wider ? line_fill(s.boxes, *s.lines, top, end, extent.left_from, extent.left_to)
                  : line_fill(s.boxes, *s.lines, top, end, extent.right_from, extent.right_to);
  // The words of the wider side, across all the lines, as spans across the page.
  std::vector<std::pair<float, float>> spans;
  for (std::size_t l = top; l <= end; ++l) {
    for (std::size_t pos : s.lines->words[l]) {
      const NormRect& r = s.boxes[pos].rect;
      if (r.x0 >= from && r.x1 <= to) spans.emplace_back(r.x0, r.x1);
    }
  }
  std::ranges::sort(spans);
  float reached = -kInf;
  for (const auto& [x0, x1] : spans) {
    if (std::isfinite(reached) && x0 - reached >= 2.0f * s.half &&
        widths_alike({reached - from, to - x0, narrower}) &&
        widths_alike({line_fill(s.boxes, *s.lines, top, end, from, reached),
                      line_fill(s.boxes, *s.lines, top, end, x0, to), fill})) {
      return true;
    }
    reached = std::fmax(reached, x1);
  }
  return false;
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
    extent.widen(side);
  }
  if (end - top + 1 < kGutterLines || rows < kGutterRows) return std::nullopt;
  const bool balanced = (extent.left_to - extent.left_from >= s.from_side * s.width &&
                         extent.right_to - extent.right_from >= s.from_side * s.width) ||
                        beside_two_columns(s, top, end, extent);
  if (!balanced) return std::nullopt;
  const float x = (extent.left_to + extent.right_from) * 0.5f;
  if (!parts_running_text(s, k, top, end, x)) return std::nullopt;
  return Candidate{Gutter{top, end, {x}},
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
    if (!eligible(c) || !widest || c.gutter.xs.front() < widest->band_from ||
        c.gutter.xs.front() > widest->band_to) {
      continue;
    }
    if (!best || std::pair(c.lines, c.rows) > std::pair(best->lines, best->rows)) best = &c;
  }
  return best;
}

// Splits the runs of a line in a gutter's stretch that hold words on both sides of it.
void split_at_gutter(std::span<const OcrWordBox> boxes, const Gutter& gutter,
                     std::vector<Run>& runs) {
  std::vector<Run> split;
  for (Run& run : runs) {
    std::vector<Run> columns(gutter.xs.size() + 1);
    for (std::size_t pos : run.words) {
      const NormRect& r = boxes[pos].rect;
      Run& column = columns[column_of(r, gutter)];
      if (column.words.empty()) {
        column.extent = r;
      } else {
        widen(column.extent, r);
      }
      column.words.push_back(pos);
    }
    for (Run& column : columns) {
      if (!column.words.empty()) split.push_back(std::move(column));
    }
  }
  runs = std::move(split);
}
// The gutters of the lines, each the one gutter of its stretch, as the search weighed them.
std::vector<Candidate> search_gutters(std::span<const OcrWordBox> boxes,
                                      std::span<const OcrWordBox> words, const Lines& lines,
                                      const std::vector<std::vector<Run>>& runs, float m,
                                      float from_side) {
  GutterSearch s;
  s.from_side = from_side;
  if (!measure_lines(boxes, words, lines, runs, m, s)) return {};
  std::vector<Candidate> gutters;
  for (;;) {
    const std::vector<Candidate> candidates = gutter_candidates(s);
    const Candidate* best = best_candidate(candidates);
    if (!best) break;
    const Candidate found = *best;
    std::fill(s.used.begin() + static_cast<std::ptrdiff_t>(found.gutter.top),
              s.used.begin() + static_cast<std::ptrdiff_t>(found.gutter.end) + 1, 1);
    gutters.push_back(found);
  }
  std::ranges::sort(gutters, {}, [](const Candidate& c) { return c.gutter.top; });
  return gutters;
}

// Whether most of the lines `top` to `end` with words on both sides of `x` hold lines of running
// text on each: a label and its value beside it (an infobox, a form) are no two columns.
bool lines_on_both_sides(std::span<const OcrWordBox> boxes, const Lines& lines, std::size_t top,
                         std::size_t end, float x) {
  std::size_t rows = 0, text_rows = 0;
  for (std::size_t l = top; l <= end; ++l) {
    std::size_t count[2] = {0, 0};
    for (std::size_t pos : lines.words[l]) ++count[side_of_gutter(boxes[pos].rect, x)];
    if (count[0] == 0 || count[1] == 0) continue;
    ++rows;
    text_rows += count[0] >= kTextLineWords && count[1] >= kTextLineWords ? 1 : 0;
  }
  return 2 * text_rows >= rows;
}

// A column this many gutters deep is a page of sixteen columns.
constexpr int kMaxColumnDepth = 4;
// A column's own gutter runs down this share of the lines its column has there at least, and
// is at least this share as wide as the gutter of the stretch: the spaces between the words of
// a column's lines that stand one under another (a page set on a grid) are narrower.
constexpr float kColumnGutterShare = 0.75f;
constexpr float kColumnGutterBand = 0.5f;

// The widths of the columns on either side of `x`, between `lo` and `hi`, over those of the lines
// `top` to `end` with words on both sides (a running title over one column is none of its lines),
// the middles of the words' boxes deciding where they stand.
std::pair<float, float> widths_beside(std::span<const OcrWordBox> boxes, const Lines& lines,
                                      std::size_t top, std::size_t end, float lo, float x,
                                      float hi) {
  Side extent;
  for (std::size_t l = top; l <= end; ++l) {
    Side line;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = boxes[pos].rect;
      const float centre = (r.x0 + r.x1) * 0.5f;
      if (centre < lo || centre >= hi) continue;
      if (centre < x) {
        line.left_from = std::fmin(line.left_from, r.x0);
        line.left_to = std::fmax(line.left_to, r.x1);
      } else {
        line.right_from = std::fmin(line.right_from, r.x0);
        line.right_to = std::fmax(line.right_to, r.x1);
      }
    }
    if (!std::isfinite(line.left_to) || !std::isfinite(line.right_to)) continue;
    extent.widen(line);
  }
  if (!std::isfinite(extent.left_to)) return {0.0f, 0.0f};
  return {extent.left_to - extent.left_from, extent.right_to - extent.right_from};
}

// What the columns of a gutter's stretch are split in: the page's words and lines, and the width
// of the stretch's gutter.
struct ColumnSplit {
  std::span<const OcrWordBox> boxes;
  std::span<const OcrWordBox> words;
  const Lines& lines;
  const std::vector<std::vector<Run>>& runs;
  float m = 0, band = 0;
};

// Splits the columns of a gutter's stretch at their own gutters: the columns of a page of four
// stand two on each side of its middle gutter, and a side's lines read the two columns in turn
// unless its gutter is found too. Looks between `lo` and `hi` across the page, the middles of
// the words' boxes deciding where they stand. A side's gutter parts running text on each side,
// or columns each as wide as the column `beside` wide across the gutter next to the side: the
// other two of a page of three equal columns, whatever their lines hold (an index's names and
// numbers).
void split_columns(const ColumnSplit& c, Gutter& gutter, float lo, float hi, float beside,
                   int depth) {
  if (depth >= kMaxColumnDepth) return;
  auto inside = [&](const NormRect& r) {
    const float centre = (r.x0 + r.x1) * 0.5f;
    return centre >= lo && centre < hi;
  };
  Lines side;
  std::vector<std::vector<Run>> side_runs;
  for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
    WordLine line;
    for (std::size_t pos : c.lines.words[l]) {
      if (inside(c.boxes[pos].rect)) line.push_back(pos);
    }
    if (line.empty()) continue;
    side.words.push_back(std::move(line));
    side.centres.push_back(c.lines.centres[l]);
    std::vector<Run> kept;
    for (const Run& run : c.runs[l]) {
      if (inside(run.extent)) kept.push_back(run);
    }
    side_runs.push_back(std::move(kept));
  }
  for (const Candidate& found :
       search_gutters(c.boxes, c.words, side, side_runs, c.m, kInnerGutterFromSide)) {
    const auto& [top, end, xs] = found.gutter;
    const float x = xs.front();
    const auto lines_run = static_cast<float>(end - top + 1);
    if (lines_run < kColumnGutterShare * static_cast<float>(side.words.size()) ||
        found.band < kColumnGutterBand * c.band) {
      continue;
    }
    const auto [left, right] = widths_beside(c.boxes, side, top, end, lo, x, hi);
    if (!widths_alike({left, right, beside}) && !lines_on_both_sides(c.boxes, side, top, end, x)) {
      continue;
    }
    gutter.xs.push_back(x);
    split_columns(c, gutter, lo, x, right, depth + 1);
    split_columns(c, gutter, x, hi, left, depth + 1);
    return;
  }
}

}  // namespace

std::vector<Gutter> find_gutters(std::span<const OcrWordBox> boxes,
                                 std::span<const OcrWordBox> words, const Lines& lines,
                                 const std::vector<std::vector<Run>>& runs, float m) {
  std::vector<Gutter> gutters;
  for (const Candidate& found : search_gutters(boxes, words, lines, runs, m, kGutterFromSide)) {
    Gutter& gutter = gutters.emplace_back(found.gutter);
    const float x = gutter.xs.front();
    const ColumnSplit split{boxes, words, lines, runs, m, found.band};
    const auto [left, right] = widths_beside(boxes, lines, gutter.top, gutter.end, -kInf, x, kInf);
    split_columns(split, gutter, -kInf, x, right, 0);
    split_columns(split, gutter, x, kInf, left, 0);
    std::ranges::sort(gutter.xs);
  }
  return gutters;
}

std::size_t side_of_gutter(const NormRect& r, float x) { return (r.x0 + r.x1) * 0.5f < x ? 0 : 1; }

std::size_t column_of(const NormRect& r, const Gutter& gutter) {
  const float centre = (r.x0 + r.x1) * 0.5f;
  return static_cast<std::size_t>(
      std::ranges::count_if(gutter.xs, [&](float x) { return centre >= x; }));
}

// An index's numbers or a table's cells beside a line are no pieces of running text.
void drop_gutters_of_split_sides(PageLayout& page) {
  std::erase_if(page.gutters, [&](const Gutter& gutter) {
    std::size_t split = 0;
    for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
      std::vector<std::size_t> pieces(gutter.xs.size() + 1, 0);
      for (const Run& run : page.lines[l]) {
        if (run.words.size() < kTextLineWords) continue;
        ++pieces[column_of(run.extent, gutter)];
      }
      split += std::ranges::any_of(pieces, [](std::size_t p) { return p > 1; }) ? 1 : 0;
    }
    return 2 * split >= gutter.end - gutter.top + 1;
  });
}

void split_at_gutters(PageLayout& page) {
  for (const Gutter& gutter : page.gutters) {
    for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
      split_at_gutter(page.boxes, gutter, page.lines[l]);
    }
  }
}

}  // namespace vorn::page_layout
