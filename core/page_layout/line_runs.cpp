// Lines split into runs at their gutters: a wide gap is a gutter where a band of it stays empty
// across neighbouring lines that have words on its sides.
#include "core/page_layout/line_runs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

namespace vorn::page_layout {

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

// The space between neighbouring words of a line, the page's median.
float median_space(std::span<const OcrWordBox> boxes, const Lines& lines) {
  std::vector<float> spaces;
  for (const WordLine& line : lines.words) {
    for (std::size_t k = 1; k < line.size(); ++k) {
      const float gap = boxes[line[k]].rect.x0 - boxes[line[k - 1]].rect.x1;
      if (!std::isnan(gap)) spaces.push_back(gap);
    }
  }
  if (spaces.empty()) return 0.0f;
  std::ranges::nth_element(spaces, spaces.begin() + spaces.size() / 2);
  return spaces[spaces.size() / 2];
}

}  // namespace

Lines lines_of(std::span<const OcrWordBox> boxes) {
  std::vector<std::size_t> all(boxes.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  Lines lines;
  lines.words = group_words_into_lines(boxes, all);
  for (const WordLine& line : lines.words) {
    NormRect extent = boxes[line.front()].rect;
    for (std::size_t pos : line) widen(extent, boxes[pos].rect);
    lines.centres.push_back((extent.y0 + extent.y1) * 0.5f);
  }
  return lines;
}

std::vector<std::vector<Run>> split_lines_into_runs(std::span<const OcrWordBox> boxes,
                                                    const Lines& lines, float m,
                                                    bool on_baselines) {
  const float space = on_baselines ? 0.0f : median_space(boxes, lines);
  std::vector<std::vector<Run>> runs;
  for (std::size_t i = 0; i < lines.words.size(); ++i) {
    runs.push_back(split_into_runs(boxes, lines, i, kGutterHeights * m,
                                   (on_baselines ? kGutterHeights : kScanGutterHeights) * m, space,
                                   kMaxLineStep * m));
  }
  return runs;
}

}  // namespace vorn::page_layout
