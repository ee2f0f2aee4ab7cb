// The page's lines split at the gutters between columns, and read as a reader reads them:
// stretches of the page one below the other, each ended by a line across its columns or by
// space above a heading; a stretch of columns of running text column after column, other
// stretches (a single column, a table) row by row.
#include "core/viewer/selection_columns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::viewer::text_selection {

namespace {

// A gap is a gutter candidate from this many median word heights on. Interword spaces, even the
// stretched ones of a justified line, stay below it; journal gutters (12 to 20 pt beside 10 pt
// type) lie above it.
constexpr float kGutterHeights = 0.8f;
// A gap this many times as wide as that is wider than any space of a line.
constexpr float kWideGaps = 8.0f;
// Lines looked at above and below a line to tell a gutter from a wide space.
constexpr int kGutterReach = 4;
// Words a recogniser read stand in boxes it padded, and a newsletter's narrow gutter (9 pt
// beside 9 pt type) between them is no wider than the loose spaces of its justified lines: a
// gap from this many median word heights on is a gutter where a band of it stays empty in many
// lines around it, as a gutter does down the column and a chance river of spaces never does.
constexpr float kScanGutterHeights = 0.3f;
constexpr int kNarrowGutterReach = 6;
constexpr int kNarrowGutterLines = 6;
constexpr int kNarrowGutterLinesInside = 4;
// ... and where it is wider than the page's spaces between words down those lines: words set in
// a grid (a table, a form) leave bands as long between all of their words.
constexpr float kNarrowGutterSpaces = 1.1f;
// Lines further apart than this many median word heights (a figure between them, a section
// break) say nothing about each other's columns.
constexpr float kMaxLineStep = 4.0f;
// A column of running text is at least this wide, as a fraction of the page along its lines,
// or at least the narrower width with a line of this many words at least (the columns of a
// three-column page). Other columns (a table's cells, the page numbers of a contents page) are
// read row by row.
constexpr float kTextColumnWidth = 0.25f;
constexpr float kNarrowTextColumnWidth = 0.15f;
constexpr std::size_t kTextLineWords = 3;
// Space across the whole page at least this many median word heights high ends a stretch of
// columns: the space above a section's heading. The space between a column's lines and its
// paragraphs seldom lines up across the page.
constexpr float kSectionGap = 1.75f;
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

// The widest part of [lo, hi] that no word of `line` covers, and whether the line has words on
// both sides of it (a gap inside the line rather than space beside its end).
struct Band {
  float lo = 0, hi = 0;
  bool words_left = false, words_right = false;
  // From the nearest word left of the band to the nearest right of it, when inside the line.
  float space = 0;
  bool inside_line() const { return words_left && words_right; }
};

Band widest_free_band(std::span<const OcrWordBox> boxes, const WordLine& line, float lo, float hi) {
  Band best{lo, lo};
  auto consider = [&](float a, float b) {
    if (b - a > best.hi - best.lo) best = {a, b};
  };
  float free_from = lo;
  for (std::size_t pos : line) {  // left to right by x0
    const NormRect& r = boxes[pos].rect;
    if (std::isnan(r.x0) || std::isnan(r.x1)) continue;
    if (r.x0 >= hi) break;
    if (r.x1 <= free_from) continue;
    if (r.x0 > free_from) consider(free_from, r.x0);
    free_from = r.x1;
  }
  if (free_from < hi) consider(free_from, hi);
  float left_end = -std::numeric_limits<float>::infinity();
  float right_start = std::numeric_limits<float>::infinity();
  for (std::size_t pos : line) {
    const NormRect& r = boxes[pos].rect;
    if (r.x1 <= best.lo) {
      best.words_left = true;
      left_end = std::fmax(left_end, r.x1);
    }
    if (r.x0 >= best.hi) {
      best.words_right = true;
      right_start = std::fmin(right_start, r.x0);
    }
  }
  if (best.inside_line()) best.space = right_start - left_end;
  return best;
}

// The words of the page's lines as `group_words_into_lines` makes them, with each line's
// vertical centre.
struct Lines {
  std::vector<WordLine> words;
  std::vector<float> centres;
};

// The text of a line on either side of a gap wider than any space, along the line.
struct WideGap {
  float before_x0 = 0, before_x1 = 0, beyond_x0 = 0, beyond_x1 = 0;
};

// Whether the gap [gap_lo, gap_hi] of line `at` is a gutter between columns rather than a wide
// space: a band of it at least `min_width` wide stays empty in at least two more lines next to
// it, and at least one of them has words on both sides of the band too, or some have words on
// one side and some on the other. A justified line's wide space has words of the lines above
// and below it in its way.
struct GutterTest {
  int reach = kGutterReach;  // lines looked at each way
  int lines = 3;             // lines the band stays empty in, this one's included
  int inside = 2;            // of them, lines with words on both sides of it
  // The median space across the band, over those lines, is wider than this.
  float wider_than = -std::numeric_limits<float>::infinity();
};

bool is_gutter(std::span<const OcrWordBox> boxes, const Lines& lines, std::size_t at, float gap_lo,
               float gap_hi, float min_width, float max_step, const GutterTest& test = {},
               const WideGap* wide = nullptr) {
  int stretch = 1;
  int inside = 1;
  std::vector<float> spaces{gap_hi - gap_lo};
  bool left_seen = false, right_seen = false;
  bool before_met = false, beyond_met = false;  // of a wide gap, by the lines next to it
  const auto count = static_cast<std::ptrdiff_t>(lines.words.size());
  for (const int dir : {-1, 1}) {
    // Each way starts from the line's own gap: a caption above that covers the gutter must not
    // narrow the band the lines below are looked at in.
    float lo = gap_lo, hi = gap_hi;
    float last = lines.centres[at];
    for (int k = 1; k <= test.reach; ++k) {
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(at) + dir * k;
      if (j < 0 || j >= count) break;
      const float centre = lines.centres[static_cast<std::size_t>(j)];
      if (!(std::fabs(centre - last) <= max_step)) break;
      last = centre;
      const Band band = widest_free_band(boxes, lines.words[static_cast<std::size_t>(j)], lo, hi);
      if (!(band.hi - band.lo >= min_width)) break;
      lo = band.lo;
      hi = band.hi;
      ++stretch;
      if (band.inside_line()) {
        ++inside;
        spaces.push_back(band.space);
      }
      left_seen = left_seen || band.words_left;
      right_seen = right_seen || band.words_right;
      if (!wide) continue;
      for (std::size_t pos : lines.words[static_cast<std::size_t>(j)]) {
        const NormRect& r = boxes[pos].rect;
        before_met = before_met || meets(r, wide->before_x0, wide->before_x1);
        beyond_met = beyond_met || meets(r, wide->beyond_x0, wide->beyond_x1);
      }
    }
  }
  // Columns whose baselines do not line up make lines of one column's words each, on either
  // side of the band in turn.
  // A gap wider than any space, whose text beyond it goes on in the lines next to it while its
  // text before it does not, parts a line of a column from text of another (a sidebar's first
  // line from a slide's title); a formula's number at the column's edge stands beyond the lines
  // of its column.
  if (stretch < test.lines || !(inside >= test.inside || (left_seen && right_seen) ||
                                (wide && beyond_met && !before_met))) {
    return false;
  }
  std::ranges::nth_element(spaces, spaces.begin() + spaces.size() / 2);
  return spaces[spaces.size() / 2] > test.wider_than;
}

// `narrow_gutter`: the least gap that may be a gutter on the long evidence (no larger than
// `min_gutter`), where it is wider than the page's `median_space` down the lines around it.
std::vector<Run> split_into_runs(std::span<const OcrWordBox> boxes, const Lines& lines,
                                 std::size_t at, float min_gutter, float narrow_gutter,
                                 float median_space, float max_step) {
  const GutterTest narrow{kNarrowGutterReach, kNarrowGutterLines, kNarrowGutterLinesInside,
                          kNarrowGutterSpaces * median_space};
  std::vector<Run> runs;
  for (std::size_t pos : lines.words[at]) {
    const NormRect& r = boxes[pos].rect;
    if (!runs.empty()) {
      Run& run = runs.back();
      const float gap = r.x0 - run.extent.x1;
      // A heading's spaces are as much wider as its letters are taller.
      const NormRect& before = boxes[run.words.back()].rect;
      const float wide_gap =
          std::fmax(min_gutter, kGutterHeights * std::fmax(before.y1 - before.y0, r.y1 - r.y0));
      // Overlapping words always belong together; a NaN gap never joins.
      WideGap apart{run.extent.x0, run.extent.x1, r.x0, r.x0};
      for (std::size_t rest : lines.words[at]) {
        apart.beyond_x1 = std::fmax(apart.beyond_x1, boxes[rest].rect.x1);
      }
      bool joins =
          !std::isnan(gap) &&
          (gap < wide_gap || !is_gutter(boxes, lines, at, run.extent.x1, r.x0, min_gutter, max_step,
                                        {}, gap >= kWideGaps * wide_gap ? &apart : nullptr));
      if (joins && narrow_gutter < min_gutter && gap >= narrow_gutter) {
        joins = !is_gutter(boxes, lines, at, run.extent.x1, r.x0, narrow_gutter, max_step, narrow);
      }
      if (joins) {
        run.words.push_back(pos);
        widen(run.extent, r);
        continue;
      }
    }
    runs.push_back(Run{{pos}, r});
  }
  return runs;
}

}  // namespace

namespace {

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

// The gutters of a page of two columns: stretches of lines, each stretch ended by space across
// the page above a heading across it, that keep a band in the middle of the text free of words
// all the way down, with words on both sides of it in most lines and a column as wide as
// another on either side. Of the stretches through the places across the page with about as
// many lines that have words on both sides as the most, the longest, then the one with the
// widest band between their words, is taken first; then the stretches of the lines left.
std::vector<Gutter> find_gutters(std::span<const OcrWordBox> boxes, const Lines& lines, float m) {
  const std::size_t n = lines.words.size();
  float text_x0 = std::numeric_limits<float>::infinity(), text_x1 = -text_x0;
  for (const WordLine& line : lines.words) {
    for (std::size_t pos : line) {
      text_x0 = std::fmin(text_x0, boxes[pos].rect.x0);
      text_x1 = std::fmax(text_x1, boxes[pos].rect.x1);
    }
  }
  const float width = text_x1 - text_x0;
  if (n < kGutterLines || !(width > 0.0f) || !(m > 0.0f)) return {};
  const float half = 0.5f * kNarrowGutterHeights * m;
  // The places looked at, in the middle of the text: every half a gutter's width across it, and
  // the middles of the gaps between the words of a line wide enough for a gutter (one narrower
  // than one and a half gutters' widths may fall between the others), those closer than half a
  // gutter's width apart taken once.
  std::vector<float> places;
  const float from_x = text_x0 + kGutterFromSide * width, to_x = text_x1 - kGutterFromSide * width;
  for (float x = from_x; x <= to_x; x += half) places.push_back(x);
  for (const WordLine& line : lines.words) {
    float reached = -std::numeric_limits<float>::infinity();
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
  places = std::move(apart);
  if (places.size() > kMaxGutterPlaces) {
    std::vector<float> some;
    for (std::size_t k = 0; k < kMaxGutterPlaces; ++k) {
      some.push_back(places[k * places.size() / kMaxGutterPlaces]);
    }
    places = std::move(some);
  }
  const std::size_t count = places.size();
  // Per line and place: whether the band there is free of the line's words, and the line's
  // extent on each side of it.
  struct Side {
    bool free = true;
    float left_from = std::numeric_limits<float>::infinity(), left_to = -left_from;
    float right_from = std::numeric_limits<float>::infinity(), right_to = -right_from;
    float left_bottom = -std::numeric_limits<float>::infinity(), right_bottom = left_bottom;
  };
  std::vector<Side> sides(n * count);
  std::vector<float> widths(n, 0.0f);  // of each line's words
  std::vector<float> tops(n, 0.0f);
  for (std::size_t l = 0; l < n; ++l) {
    float x0 = std::numeric_limits<float>::infinity(), x1 = -x0;
    tops[l] = x0;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = boxes[pos].rect;
      tops[l] = std::fmin(tops[l], r.y0);
      x0 = std::fmin(x0, r.x0);
      x1 = std::fmax(x1, r.x1);
    }
    widths[l] = x1 - x0;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = boxes[pos].rect;
      if (std::isnan(r.x0) || std::isnan(r.x1)) continue;
      for (std::size_t k = 0; k < count; ++k) {
        Side& side = sides[l * count + k];
        if (r.x1 <= places[k] - half) {
          side.left_from = std::fmin(side.left_from, r.x0);
          side.left_to = std::fmax(side.left_to, r.x1);
          side.left_bottom = std::fmax(side.left_bottom, r.y1);
        } else if (r.x0 >= places[k] + half) {
          side.right_from = std::fmin(side.right_from, r.x0);
          side.right_to = std::fmax(side.right_to, r.x1);
          side.right_bottom = std::fmax(side.right_bottom, r.y1);
        } else {
          side.free = false;
        }
      }
    }
  }
  const std::vector<char> section_breaks = breaks_above(boxes, lines, kGutterSectionGap * m);
  const std::vector<char> breaks = breaks_above(boxes, lines, kGutterBreak * m);
  std::vector<char> used(n, 0);
  std::vector<Gutter> gutters;
  for (;;) {
    struct Candidate {
      Gutter gutter;
      std::size_t rows = 0;
      float band_from = 0, band_to = 0;  // between the words of the lines with words on both sides
      float band = 0;
      std::size_t lines = 0;  // that hold more than a page number
    };
    std::vector<Candidate> candidates;
    for (std::size_t k = 0; k < count; ++k) {
      for (std::size_t from = 0; from < n;) {
        auto open = [&](std::size_t l) { return !used[l] && sides[l * count + k].free; };
        if (!open(from)) {
          ++from;
          continue;
        }
        // Space across the page ends the stretch where the columns above it end level (as a
        // block of balanced columns ends), the first row below it stands on one side only (a
        // heading across the page) and both columns go on below: the lines below it on one
        // side only (the longer column of a page's last columns) are that column's, and space
        // where the headings of both columns (an index's letters), or one column's heading and
        // a gap in the other, stand level is no end.
        auto ends_block = [&](std::size_t b) {
          bool left = false, right = false, first_left = false, first_right = false;
          for (std::size_t l = b; l < n && open(l); ++l) {
            const Side& side = sides[l * count + k];
            left = left || std::isfinite(side.left_to);
            right = right || std::isfinite(side.right_from);
            if (tops[l] <= tops[b] + kLevelEnds * m) {
              first_left = first_left || std::isfinite(side.left_to);
              first_right = first_right || std::isfinite(side.right_from);
            }
          }
          if (first_left && first_right) return false;
          float left_bottom = -std::numeric_limits<float>::infinity(), right_bottom = left_bottom;
          for (std::size_t l = from; l < b; ++l) {
            const Side& side = sides[l * count + k];
            left_bottom = std::fmax(left_bottom, side.left_bottom);
            right_bottom = std::fmax(right_bottom, side.right_bottom);
          }
          return left && right && std::fabs(left_bottom - right_bottom) <= kLevelEnds * m;
        };
        std::size_t to = from;
        while (to + 1 < n && open(to + 1) && !(section_breaks[to + 1] && ends_block(to + 1))) {
          ++to;
        }
        // A few rows at either end of the stretch, apart from its other lines by space across
        // the page, stand with a table rather than in the columns: rows with text on both sides
        // right next to a line across the gutter (a table's rows under its heading row), or rows
        // that all stand well inside both columns around the gutter (a table centred over it).
        // One column's lines there are its own.
        auto across = [&](std::size_t a, std::size_t b) {
          for (std::size_t l = a; l < b; ++l) {
            const Side& side = sides[l * count + k];
            if (std::isfinite(side.left_to) && std::isfinite(side.right_from)) return true;
          }
          return false;
        };
        Side whole;
        for (std::size_t l = from; l <= to; ++l) {
          const Side& side = sides[l * count + k];
          whole.left_from = std::fmin(whole.left_from, side.left_from);
          whole.left_to = std::fmax(whole.left_to, side.left_to);
          whole.right_from = std::fmin(whole.right_from, side.right_from);
          whole.right_to = std::fmax(whole.right_to, side.right_to);
        }
        auto centred = [&](std::size_t a, std::size_t b) {
          const float left = whole.left_to - whole.left_from;
          const float right = whole.right_to - whole.right_from;
          for (std::size_t l = a; l < b; ++l) {
            const Side& side = sides[l * count + k];
            if (!(side.left_from >= whole.left_from + kInside * left) ||
                !(side.right_to <= whole.right_to - kInside * right)) {
              return false;
            }
          }
          return a < b;
        };
        // A line across the gutter, not a page number in the middle.
        auto crossed = [&](std::size_t l) {
          return !sides[l * count + k].free && widths[l] >= kRowSide * width;
        };
        const bool under_top = from > 0 && crossed(from - 1) && !breaks[from];
        const bool over_end = to + 1 < n && crossed(to + 1) && !breaks[to + 1];
        std::size_t top = from, end = to;
        for (std::size_t l = from + 1; l <= to && l < from + kGutterLines; ++l) {
          if (breaks[l] && across(from, l) && (under_top || centred(from, l))) top = l;
        }
        for (std::size_t l = to; l > top && l + kGutterLines > to + 1; --l) {
          if (breaks[l] && across(l, to + 1) && (over_end || centred(l, to + 1))) end = l - 1;
        }
        auto text_on_left = [&](const Side& side) {
          return side.left_to - side.left_from >= kRowSide * width;
        };
        auto text_on_right = [&](const Side& side) {
          return side.right_to - side.right_from >= kRowSide * width;
        };
        // A line at the stretch's top or end with no line of text on either side (a running
        // title and the page number across from it) stands over or under both columns and is
        // read as a row of its own, not as the head of the right column.
        auto no_text = [&](std::size_t l) {
          const Side& side = sides[l * count + k];
          return !text_on_left(side) && !text_on_right(side);
        };
        while (top < end && no_text(top)) ++top;
        while (end > top && no_text(end)) --end;
        std::size_t rows = 0, lines_of_text = 0;
        Side extent, row_extent;  // of all lines, and of those with words on both sides
        for (std::size_t l = top; l <= end; ++l) {
          const Side& side = sides[l * count + k];
          const bool left = text_on_left(side);
          const bool right = text_on_right(side);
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
        const bool balanced = extent.left_to - extent.left_from >= kGutterFromSide * width &&
                              extent.right_to - extent.right_from >= kGutterFromSide * width;
        if (end - top + 1 >= kGutterLines && rows >= kGutterRows && balanced) {
          candidates.push_back({Gutter{top, end, (extent.left_to + extent.right_from) * 0.5f}, rows,
                                row_extent.left_to, row_extent.right_from,
                                row_extent.right_from - row_extent.left_to, lines_of_text});
        }
        from = to + 1;
      }
    }
    // Of the stretches with about as many rows as the most, the one with the widest band between
    // the words of its rows marks the gutter: spaces that line up down a justified column
    // (before its lines' last words, all set flush right), or between an index's leaders and its
    // numbers, are narrower. Of the stretches whose gutter stands in that band the longest is
    // taken.
    std::size_t most_rows = 0;
    for (const Candidate& c : candidates) most_rows = std::max(most_rows, c.rows);
    auto eligible = [&](const Candidate& c) { return 10 * c.rows >= 9 * most_rows; };
    const Candidate* widest = nullptr;
    for (const Candidate& c : candidates) {
      if (eligible(c) && (!widest || c.band > widest->band)) widest = &c;
    }
    const Candidate* best = nullptr;
    for (const Candidate& c : candidates) {
      if (!eligible(c) || !widest || c.gutter.x < widest->band_from ||
          c.gutter.x > widest->band_to) {
        continue;
      }
      if (!best || std::pair(c.lines, c.rows) > std::pair(best->lines, best->rows)) best = &c;
    }
    if (!best) break;
    const Gutter gutter = best->gutter;
    std::fill(used.begin() + static_cast<std::ptrdiff_t>(gutter.top),
              used.begin() + static_cast<std::ptrdiff_t>(gutter.end) + 1, 1);
    gutters.push_back(gutter);
  }
  std::ranges::sort(gutters, {}, &Gutter::top);
  return gutters;
}

// The side of a gutter at `x` a box stands on, by its centre: 0 left of it, 1 right of it.
std::size_t side_of_gutter(const NormRect& r, float x) { return (r.x0 + r.x1) * 0.5f < x ? 0 : 1; }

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

PageLayout layout_page(std::span<const OcrWordBox> words, Orientation o) {
  PageLayout page;
  page.turn = o.turn;
  page.mirrored = o.mirrored;
  page.boxes = words;
  if (page.turn != TextTurn::upright || page.mirrored) {
    page.turned = layout_boxes(words, o);
    page.boxes = page.turned;
  }
  std::vector<std::size_t> all(words.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  const float m = median_word_height(page.boxes, all);
  page.word_height = m;
  const bool on_baselines =
      std::ranges::all_of(page.boxes, [](const OcrWordBox& w) { return w.baseline.has_value(); });
  page.line_slope = on_baselines ? 0.0f : line_slope(page.boxes, all);
  Lines lines;
  lines.words = group_words_into_lines(page.boxes, all);
  for (const WordLine& line : lines.words) {
    NormRect extent = page.boxes[line.front()].rect;
    for (std::size_t pos : line) widen(extent, page.boxes[pos].rect);
    lines.centres.push_back((extent.y0 + extent.y1) * 0.5f);
  }
  // The space between neighbouring words of a line, the page's median.
  float median_space = 0.0f;
  if (!on_baselines) {
    std::vector<float> spaces;
    for (const WordLine& line : lines.words) {
      for (std::size_t k = 1; k < line.size(); ++k) {
        const float gap = page.boxes[line[k]].rect.x0 - page.boxes[line[k - 1]].rect.x1;
        if (!std::isnan(gap)) spaces.push_back(gap);
      }
    }
    if (!spaces.empty()) {
      std::ranges::nth_element(spaces, spaces.begin() + spaces.size() / 2);
      median_space = spaces[spaces.size() / 2];
    }
  }
  for (std::size_t i = 0; i < lines.words.size(); ++i) {
    page.lines.push_back(split_into_runs(page.boxes, lines, i, kGutterHeights * m,
                                         (on_baselines ? kGutterHeights : kScanGutterHeights) * m,
                                         median_space, kMaxLineStep * m));
  }
  // A scan fed in askew has no straight gutter to look for.
  if (page.line_slope == 0.0f) page.gutters = find_gutters(page.boxes, lines, m);
  // A side whose lines their own gutters split into pieces of running text is no one column (a
  // page of three columns, whose halves hide its middle gutter): its columns are found as any
  // others are. An index's numbers or a table's cells beside a line are no such pieces.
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
  for (const Gutter& gutter : page.gutters) {
    for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
      split_at_gutter(page.boxes, gutter.x, page.lines[l]);
    }
  }
  return page;
}

namespace {

// Joins the columns `merged` (ascending) of `region` into the first of them.
void merge_columns(Region& region, const std::vector<std::size_t>& merged) {
  std::vector<std::size_t> renumber(region.columns.size());
  std::vector<NormRect> columns;
  std::vector<std::size_t> counts;
  for (std::size_t c = 0; c < region.columns.size(); ++c) {
    const bool joins = c != merged.front() && std::ranges::find(merged, c) != merged.end();
    if (joins) {
      renumber[c] = renumber[merged.front()];
      widen(columns[renumber[c]], region.columns[c]);
      counts[renumber[c]] += region.lines_in_column[c];
      continue;
    }
    renumber[c] = columns.size();
    columns.push_back(region.columns[c]);
    counts.push_back(region.lines_in_column[c]);
  }
  region.columns = std::move(columns);
  region.lines_in_column = std::move(counts);
  for (auto& line : region.column_of_run) {
    for (std::size_t& c : line) c = renumber[c];
  }
}

// The extent of column `c` over the region's last `kRecentLines` lines; none if it has no run
// there.
constexpr std::size_t kRecentLines = 6;

std::optional<NormRect> recent_extent(const PageLayout& page, const Region& region, std::size_t c) {
  std::optional<NormRect> extent;
  const std::size_t count = region.column_of_run.size();
  for (std::size_t i = count > kRecentLines ? count - kRecentLines : 0; i < count; ++i) {
    const auto& columns_of_line = region.column_of_run[i];
    for (std::size_t r = 0; r < columns_of_line.size(); ++r) {
      if (columns_of_line[r] != c) continue;
      const NormRect& e = page.lines[region.top + i][r].extent;
      if (extent) {
        widen(*extent, e);
      } else {
        extent = e;
      }
    }
  }
  return extent;
}

// Adds line `l` to the region when its runs stand in the region's columns: each run in one of
// them, or beside all of them (opening a column of its own). A run across two columns that
// hold more than a stray line each runs across their gutter, and the line does not join; two
// columns so far seen on one line only are one column whose line a wide space split. Two runs
// in one column are that column's line split the same way.
bool add_line(const PageLayout& page, Region& region, std::size_t l) {
  const std::vector<Run>& runs = page.lines[l];
  Region trial = region;
  std::vector<std::size_t> placed;
  for (const Run& run : runs) {
    std::vector<std::size_t> met;
    for (std::size_t c = 0; c < trial.columns.size(); ++c) {
      if (meets(run.extent, trial.columns[c].x0, trial.columns[c].x1)) met.push_back(c);
    }
    if (met.size() >= 2 && page.line_slope != 0.0f) {
      // On a scan fed in askew the columns lean, and a column's extent down the region reaches
      // into the next one's: the run stands in the one column its latest lines meet.
      std::vector<std::size_t> near;
      for (std::size_t c : met) {
        const std::optional<NormRect> e = recent_extent(page, trial, c);
        if (!e || meets(run.extent, e->x0, e->x1)) near.push_back(c);
      }
      if (near.size() == 1) met = std::move(near);
    }
    if (met.size() >= 2) {
      const auto settled = std::ranges::count_if(
          met, [&](std::size_t c) { return trial.lines_in_column[c] > kStrayLines; });
      if (settled >= 2) return false;
      // Runs of this line placed before keep their column's new number.
      trial.column_of_run.push_back(placed);
      merge_columns(trial, met);
      placed = trial.column_of_run.back();
      trial.column_of_run.pop_back();
      met.resize(1);
    }
    if (met.empty()) {
      met.push_back(trial.columns.size());
      trial.columns.push_back(run.extent);
      trial.lines_in_column.push_back(0);
    }
    widen(trial.columns[met.front()], run.extent);
    placed.push_back(met.front());
  }
  std::vector<std::size_t> seen = placed;
  std::ranges::sort(seen);
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (std::size_t c : seen) ++trial.lines_in_column[c];
  trial.column_of_run.push_back(std::move(placed));
  trial.end = l;
  region = std::move(trial);
  return true;
}

// Whether the region's columns hold running text: at least two of them are wide enough and have
// a line of several words, which a table's cells and a contents page's numbers do not, and
// every other column holds no more than a stray line or two (a line number, a gutter note).
bool holds_running_text(const PageLayout& page, const Region& region) {
  std::size_t text_columns = 0;
  for (std::size_t c = 0; c < region.columns.size(); ++c) {
    float widest = 0.0f;
    std::size_t lines = 0, lines_of_words = 0;
    for (std::size_t l = region.top; l <= region.end; ++l) {
      std::size_t count = 0;
      std::optional<NormRect> piece;
      const auto& columns_of_line = region.column_of_run[l - region.top];
      for (std::size_t r = 0; r < columns_of_line.size(); ++r) {
        if (columns_of_line[r] != c) continue;
        const Run& run = page.lines[l][r];
        if (piece) {
          widen(*piece, run.extent);
        } else {
          piece = run.extent;
        }
        count += run.words.size();
      }
      if (!piece) continue;
      widest = std::fmax(widest, piece->x1 - piece->x0);
      ++lines;
      if (count >= kTextLineWords) ++lines_of_words;
    }
    if (widest >= kTextColumnWidth || (widest >= kNarrowTextColumnWidth && lines_of_words > 0)) {
      ++text_columns;
    } else if (lines > kStrayLines) {
      return false;
    }
  }
  return text_columns >= 2;
}

// The stretch of a page's gutter as a region: the runs left of it in the first column, the runs
// right of it in the second.
Region region_at(const PageLayout& page, const Gutter& gutter) {
  Region region{gutter.top, gutter.end, {}, {}, {}, true};
  region.lines_in_column.assign(2, 0);
  std::optional<NormRect> sides[2];
  for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
    std::vector<std::size_t> placed;
    bool seen[2] = {false, false};
    for (const Run& run : page.lines[l]) {
      const std::size_t c = side_of_gutter(run.extent, gutter.x);
      if (sides[c]) {
        widen(*sides[c], run.extent);
      } else {
        sides[c] = run.extent;
      }
      placed.push_back(c);
      seen[c] = true;
    }
    for (std::size_t c = 0; c < 2; ++c) region.lines_in_column[c] += seen[c] ? 1 : 0;
    region.column_of_run.push_back(std::move(placed));
  }
  for (const std::optional<NormRect>& side : sides)
    region.columns.push_back(side.value_or(NormRect{}));
  region.beside.assign(2, 0);
  return region;
}

}  // namespace

// A column that at most this many lines make up beside one of this many times as many lines is
// a note in the margin beside the body, however its lines stand with the body's.
constexpr std::size_t kNoteLines = 4;
constexpr std::size_t kBesideRatio = 3;

// Per column of a stretch read row by row, whether it stands beside the text rather than in rows
// with it: half of its lines or more have no other column's text on them (a slide's sidebar,
// whose lines stand between the body's), or it is a note of a few lines beside a column of many
// (a margin note, whose small lines may each meet one of the body's). A table's columns stand in
// rows.
std::vector<char> columns_beside(const Region& region) {
  const std::size_t count = region.columns.size();
  std::vector<std::size_t> shared(count, 0);
  for (const std::vector<std::size_t>& columns_of_line : region.column_of_run) {
    for (std::size_t c = 0; c < count; ++c) {
      const bool here = std::ranges::find(columns_of_line, c) != columns_of_line.end();
      const bool other =
          std::ranges::any_of(columns_of_line, [&](std::size_t o) { return o != c; });
      if (here && other) ++shared[c];
    }
  }
  const std::size_t most = count ? std::ranges::max(region.lines_in_column) : 0;
  std::vector<char> beside(count, 0);
  for (std::size_t c = 0; c < count && count >= 2; ++c) {
    const std::size_t lines = region.lines_in_column[c];
    beside[c] = 2 * shared[c] <= lines || (lines <= kNoteLines && kBesideRatio * lines <= most);
  }
  return beside;
}

namespace {

std::vector<Region> find_regions(const PageLayout& page) {
  std::vector<Region> regions;
  std::vector<char> at_gutter;  // per region: the stretch of a gutter, read column after column
  std::size_t next_gutter = 0;
  float bottom = 0.0f;  // of the text so far
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    if (next_gutter < page.gutters.size() && page.gutters[next_gutter].top == l) {
      const Gutter& gutter = page.gutters[next_gutter++];
      regions.push_back(region_at(page, gutter));
      at_gutter.push_back(1);
      for (; l <= gutter.end; ++l) {
        for (const Run& run : page.lines[l]) bottom = std::fmax(bottom, run.extent.y1);
      }
      l = gutter.end;
      continue;
    }
    float top = page.lines[l].front().extent.y0;
    for (const Run& run : page.lines[l]) top = std::fmin(top, run.extent.y0);
    // Lines of one column above a line of several (a title, a caption, an abstract across the
    // page) stand across those columns, however narrow they are. Space across the whole page
    // (above a section's heading) ends the columns above it, whichever column the heading is in.
    const bool opens_columns = page.lines[l].size() >= 2;
    const bool after_break = top - bottom > kSectionGap * page.word_height;
    const bool joins = !regions.empty() && !at_gutter.back() && !after_break &&
                       !(opens_columns && regions.back().columns.size() == 1) &&
                       add_line(page, regions.back(), l);
    if (!joins) {
      regions.push_back(Region{l, l, {}, {}, {}, false});
      at_gutter.push_back(0);
      regions.back().end = l;
      add_line(page, regions.back(), l);
    }
    for (const Run& run : page.lines[l]) bottom = std::fmax(bottom, run.extent.y1);
  }
  for (std::size_t g = 0; g < regions.size(); ++g) {
    Region& region = regions[g];
    if (at_gutter[g]) continue;
    // Columns opened on later lines may stand left of earlier ones.
    std::vector<std::size_t> order(region.columns.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
      return detail::total_less(region.columns[a].x0, region.columns[b].x0);
    });
    std::vector<std::size_t> rank(order.size());
    std::vector<NormRect> sorted;
    for (std::size_t i = 0; i < order.size(); ++i) {
      rank[order[i]] = i;
      sorted.push_back(region.columns[order[i]]);
    }
    region.columns = std::move(sorted);
    for (auto& line : region.column_of_run) {
      for (std::size_t& c : line) c = rank[c];
    }
    region.by_columns = holds_running_text(page, region);
    if (!region.by_columns) region.beside = columns_beside(region);
  }
  return regions;
}

ReadingOrder reading_order(const PageLayout& page) {
  ReadingOrder order;
  order.regions = find_regions(page);
  order.region_of_line.resize(page.lines.size());
  order.read_line.resize(page.lines.size());
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    order.read_line[l].resize(page.lines[l].size());
  }
  for (std::size_t g = 0; g < order.regions.size(); ++g) {
    const Region& region = order.regions[g];
    const std::size_t passes = region.by_columns ? region.columns.size() : 1;
    for (std::size_t c = 0; c < passes; ++c) {
      for (std::size_t l = region.top; l <= region.end; ++l) {
        order.region_of_line[l] = g;
        ReadLine read{l, {}};
        const auto& columns_of_line = region.column_of_run[l - region.top];
        for (std::size_t r = 0; r < columns_of_line.size(); ++r) {
          if (region.by_columns && columns_of_line[r] != c) continue;
          order.read_line[l][r] = order.lines.size();
          read.runs.push_back(r);
        }
        if (!read.runs.empty()) order.lines.push_back(std::move(read));
      }
    }
  }
  return order;
}

}  // namespace

const ReadingOrder& reading_order_of(const PageLayout& page) {
  if (!page.order) page.order = std::make_shared<const ReadingOrder>(reading_order(page));
  return *page.order;
}

std::vector<Placement> place_words(const PageLayout& page) {
  std::vector<Placement> placed(page.boxes.size());
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    for (std::size_t r = 0; r < page.lines[l].size(); ++r) {
      for (std::size_t pos : page.lines[l][r].words) placed[pos] = Placement{l, r};
    }
  }
  return placed;
}

}  // namespace vorn::viewer::text_selection
