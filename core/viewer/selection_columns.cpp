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
#include <vector>

namespace vorn::viewer::text_selection {

namespace {

// A gap is a gutter candidate from this many median word heights on. Interword spaces, even the
// stretched ones of a justified line, stay below it; journal gutters (12 to 20 pt beside 10 pt
// type) lie above it.
constexpr float kGutterHeights = 0.8f;
// Lines looked at above and below a line to tell a gutter from a wide space.
constexpr int kGutterReach = 4;
// Words a recogniser read stand in boxes it padded, and a newsletter's narrow gutter (9 pt
// beside 9 pt type) between them is no wider than the loose spaces of its justified lines: a
// gap from this many median word heights on is a gutter where a band of it stays empty in many
// lines around it, as a gutter does down the column and a chance river of spaces never does.
constexpr float kNarrowGutterHeights = 0.3f;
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
               float gap_hi, float min_width, float max_step, const GutterTest& test = {}) {
  int stretch = 1;
  int inside = 1;
  std::vector<float> spaces{gap_hi - gap_lo};
  bool left_seen = false, right_seen = false;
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
    }
  }
  // Columns whose baselines do not line up make lines of one column's words each, on either
  // side of the band in turn.
  if (stretch < test.lines || !(inside >= test.inside || (left_seen && right_seen))) return false;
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
      bool joins = !std::isnan(gap) &&
                   (gap < wide_gap ||
                    !is_gutter(boxes, lines, at, run.extent.x1, r.x0, min_gutter, max_step));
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
                                         (on_baselines ? kGutterHeights : kNarrowGutterHeights) * m,
                                         median_space, kMaxLineStep * m));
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

std::vector<Region> find_regions(const PageLayout& page) {
  std::vector<Region> regions;
  float bottom = 0.0f;  // of the text so far
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    float top = page.lines[l].front().extent.y0;
    for (const Run& run : page.lines[l]) top = std::fmin(top, run.extent.y0);
    // Lines of one column above a line of several (a title, a caption, an abstract across the
    // page) stand across those columns, however narrow they are. Space across the whole page
    // (above a section's heading) ends the columns above it, whichever column the heading is in.
    const bool opens_columns = page.lines[l].size() >= 2;
    const bool after_break = top - bottom > kSectionGap * page.word_height;
    const bool joins = !regions.empty() && !after_break &&
                       !(opens_columns && regions.back().columns.size() == 1) &&
                       add_line(page, regions.back(), l);
    if (!joins) {
      regions.push_back(Region{l, l, {}, {}, {}, false});
      regions.back().end = l;
      add_line(page, regions.back(), l);
    }
    for (const Run& run : page.lines[l]) bottom = std::fmax(bottom, run.extent.y1);
  }
  for (Region& region : regions) {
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
