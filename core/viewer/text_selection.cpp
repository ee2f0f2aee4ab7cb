#include "core/viewer/text_selection.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace {

// A gap is a gutter candidate from this many median word heights on. Interword spaces, even the
// stretched ones of a justified line, stay below it; journal gutters (12 to 20 pt beside 10 pt
// type) lie above it.
constexpr float kGutterHeights = 0.8f;
// Lines looked at above and below a line to tell a gutter from a wide space.
constexpr int kGutterReach = 4;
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
// A column of no more lines than this beside columns of running text is a stray (a line
// number, a word in the gutter); it does not make them a table.
constexpr std::size_t kStrayLines = 2;
// Space across the whole page at least this many median word heights high ends a stretch of
// columns: the space above a section's heading. The space between a column's lines and its
// paragraphs seldom lines up across the page.
constexpr float kSectionGap = 1.75f;
// A page reads turned only when this many steps between neighbouring words go the turned way,
// and more than this many times as many as go the other way.
constexpr std::size_t kClearSteps = 3;
constexpr std::size_t kClearMajority = 2;

// A stretch of one line's words that no gutter divides: one column's part of the line.
struct Run {
  std::vector<std::size_t> words;  // left to right
  NormRect extent;
};

struct ReadingOrder;

// The page's words as the selection sees them: turned so that their lines read left to right
// and follow each other downwards, grouped into lines and the lines split at gutters.
struct PageLayout {
  TextTurn turn = TextTurn::upright;
  // The lines read right to left: the layout is the upright page seen in a mirror, so that its
  // lines read from its left and its first column is the right one.
  bool mirrored = false;
  std::vector<OcrWordBox> turned;  // the words' boxes turned upright (no texts); empty if upright
  std::span<const OcrWordBox> boxes;
  std::vector<std::vector<Run>> lines;  // top to bottom, each line's runs left to right
  float word_height = 0.0f;             // the median
  // The lines' reading order, worked out on first use (`reading_order_of`): a drag asks for it
  // to choose its words and again to box them.
  mutable std::shared_ptr<const ReadingOrder> order;
};

NormRect to_upright(const NormRect& r, TextTurn turn) {
  switch (turn) {
    case TextTurn::upright:
      return r;
    case TextTurn::down:
      return {r.y0, 1.0f - r.x1, r.y1, 1.0f - r.x0};
    case TextTurn::upside_down:
      return {1.0f - r.x1, 1.0f - r.y1, 1.0f - r.x0, 1.0f - r.y0};
    case TextTurn::up:
      return {1.0f - r.y1, r.x0, 1.0f - r.y0, r.x1};
  }
  return r;
}

NormRect from_upright(const NormRect& r, TextTurn turn) {
  switch (turn) {
    case TextTurn::upright:
      return r;
    case TextTurn::down:
      return {1.0f - r.y1, r.x0, 1.0f - r.y0, r.x1};
    case TextTurn::upside_down:
      return to_upright(r, turn);
    case TextTurn::up:
      return {r.y0, 1.0f - r.x1, r.y1, 1.0f - r.x0};
  }
  return r;
}

void point_to_upright(float& x, float& y, TextTurn turn) {
  const float px = x, py = y;
  switch (turn) {
    case TextTurn::upright:
      return;
    case TextTurn::down:
      x = py;
      y = 1.0f - px;
      return;
    case TextTurn::upside_down:
      x = 1.0f - px;
      y = 1.0f - py;
      return;
    case TextTurn::up:
      x = 1.0f - py;
      y = px;
      return;
  }
}

NormRect mirror(const NormRect& r) { return {1.0f - r.x1, r.y0, 1.0f - r.x0, r.y1}; }

// From the page as shown to the layout, and back.
NormRect to_layout(const NormRect& r, TextTurn turn, bool mirrored) {
  const NormRect upright = to_upright(r, turn);
  return mirrored ? mirror(upright) : upright;
}

NormRect from_layout(const NormRect& r, TextTurn turn, bool mirrored) {
  return from_upright(mirrored ? mirror(r) : r, turn);
}

void point_to_layout(float& x, float& y, TextTurn turn, bool mirrored) {
  point_to_upright(x, y, turn);
  if (mirrored) x = 1.0f - x;
}

// Most words of the page read right to left (Arabic, Persian, Hebrew).
bool page_reads_right_to_left(std::span<const OcrWordBox> words) {
  std::size_t rtl = 0;
  for (const OcrWordBox& w : words) rtl += reads_right_to_left(w.text) ? 1 : 0;
  return 2 * rtl > words.size();
}

void widen(NormRect& box, const NormRect& r) {
  // fmin/fmax keep the running value where a word's coordinate is NaN.
  box.x0 = std::fmin(box.x0, r.x0);
  box.y0 = std::fmin(box.y0, r.y0);
  box.x1 = std::fmax(box.x1, r.x1);
  box.y1 = std::fmax(box.y1, r.y1);
}

// The widest part of [lo, hi] that no word of `line` covers, and whether the line has words on
// both sides of it (a gap inside the line rather than space beside its end).
struct Band {
  float lo = 0, hi = 0;
  bool words_left = false, words_right = false;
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
  for (std::size_t pos : line) {
    const NormRect& r = boxes[pos].rect;
    best.words_left = best.words_left || r.x1 <= best.lo;
    best.words_right = best.words_right || r.x0 >= best.hi;
  }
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
bool is_gutter(std::span<const OcrWordBox> boxes, const Lines& lines, std::size_t at, float gap_lo,
               float gap_hi, float min_width, float max_step) {
  int stretch = 1;
  int inside = 1;
  bool left_seen = false, right_seen = false;
  const auto count = static_cast<std::ptrdiff_t>(lines.words.size());
  for (const int dir : {-1, 1}) {
    // Each way starts from the line's own gap: a caption above that covers the gutter must not
    // narrow the band the lines below are looked at in.
    float lo = gap_lo, hi = gap_hi;
    float last = lines.centres[at];
    for (int k = 1; k <= kGutterReach; ++k) {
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
      if (band.inside_line()) ++inside;
      left_seen = left_seen || band.words_left;
      right_seen = right_seen || band.words_right;
    }
  }
  // Columns whose baselines do not line up make lines of one column's words each, on either
  // side of the band in turn.
  return stretch >= 3 && (inside >= 2 || (left_seen && right_seen));
}

std::vector<Run> split_into_runs(std::span<const OcrWordBox> boxes, const Lines& lines,
                                 std::size_t at, float min_gutter, float max_step) {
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
      const bool joins = !std::isnan(gap) &&
                         (gap < wide_gap ||
                          !is_gutter(boxes, lines, at, run.extent.x1, r.x0, min_gutter, max_step));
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

// How a part of the page is turned and mirrored to be laid out.
struct Orientation {
  TextTurn turn = TextTurn::upright;
  bool mirrored = false;
};

// `vertical_lines`: every word stands in a vertical line, which reads top to bottom however few
// words the part has.
Orientation orientation_of(std::span<const OcrWordBox> words, bool vertical_lines) {
  Orientation o;
  o.turn = text_turn(words);
  if (vertical_lines && o.turn != TextTurn::up) o.turn = TextTurn::down;
  o.mirrored = o.turn == TextTurn::upright && page_reads_right_to_left(words);
  return o;
}

// The words' boxes (and baselines) as the layout sees them; no texts.
std::vector<OcrWordBox> layout_boxes(std::span<const OcrWordBox> words, Orientation o) {
  std::vector<OcrWordBox> turned;
  turned.reserve(words.size());
  for (const OcrWordBox& w : words) {
    std::optional<protocol::NormPoint> baseline = w.baseline;
    if (baseline) point_to_layout(baseline->x, baseline->y, o.turn, o.mirrored);
    turned.push_back(OcrWordBox{std::string(), to_layout(w.rect, o.turn, o.mirrored), baseline});
  }
  return turned;
}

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
  Lines lines;
  lines.words = group_words_into_lines(page.boxes, all);
  for (const WordLine& line : lines.words) {
    NormRect extent = page.boxes[line.front()].rect;
    for (std::size_t pos : line) widen(extent, page.boxes[pos].rect);
    lines.centres.push_back((extent.y0 + extent.y1) * 0.5f);
  }
  for (std::size_t i = 0; i < lines.words.size(); ++i) {
    page.lines.push_back(
        split_into_runs(page.boxes, lines, i, kGutterHeights * m, kMaxLineStep * m));
  }
  return page;
}

// A vertical distance counts four times a horizontal one, so a point beside a line prefers that
// line over a nearer line above or below.
float distance_score(const NormRect& e, float px, float py) {
  const float dx = std::fmax(0.0f, std::fmax(e.x0 - px, px - e.x1));
  const float dy = std::fmax(0.0f, std::fmax(e.y0 - py, py - e.y1));
  return 4.0f * dy + dx;
}

struct RunAt {
  std::size_t line = 0;
  std::size_t run = 0;
};

std::optional<RunAt> nearest_run(const PageLayout& page, float px, float py) {
  std::optional<RunAt> best;
  float best_score = 0.0f;
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    for (std::size_t r = 0; r < page.lines[l].size(); ++r) {
      const float score = distance_score(page.lines[l][r].extent, px, py);
      if (!best || score < best_score) {
        best = RunAt{l, r};
        best_score = score;
      }
    }
  }
  return best;
}

bool meets(const NormRect& e, float left, float right) { return e.x0 <= right && e.x1 >= left; }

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
};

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

const ReadingOrder& reading_order_of(const PageLayout& page) {
  if (!page.order) page.order = std::make_shared<const ReadingOrder>(reading_order(page));
  return *page.order;
}

// The words of `lines` (in reading order) that a drag chooses: on one line those between the
// two points' x; over several, the first line from the first point on, the last line up to the
// last point, every line between whole.
WordSet choose_words(const PageLayout& page, const std::vector<std::vector<std::size_t>>& lines,
                     float start_x, float end_x, float first_x, float last_x) {
  WordSet result;
  if (lines.empty()) return result;
  if (lines.size() == 1) {
    // fmin/fmax take the start point's x for both bounds where the end point's is NaN.
    const float lo = std::fmin(start_x, end_x);
    const float hi = std::fmax(start_x, end_x);
    for (std::size_t pos : lines.front()) {
      const NormRect& r = page.boxes[pos].rect;
      if (r.x1 >= lo && r.x0 <= hi) result.push_back(pos);
    }
    return result;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == lines.size();
    for (std::size_t pos : lines[i]) {
      const NormRect& r = page.boxes[pos].rect;
      if (first && !(r.x1 >= first_x)) continue;
      if (last && !(r.x0 <= last_x)) continue;
      result.push_back(pos);
    }
  }
  return result;
}

// Which runs of a line a selection within a span may use.
using RunFilter = std::function<bool(std::size_t line, const Run& run)>;

// The selection line by line from the upper point to the lower one, over the runs `keep` lets
// through.
WordSet select_lines_between(const PageLayout& page, const RunFilter& keep, float start_x,
                             float start_y, float end_x, float end_y) {
  const bool end_on_top = end_y < start_y;
  const float top_x = end_on_top ? end_x : start_x;
  const float top_y = end_on_top ? end_y : start_y;
  const float bottom_x = end_on_top ? start_x : end_x;
  const float bottom_y = end_on_top ? start_y : end_y;

  std::vector<std::vector<std::size_t>> selected;
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    std::vector<std::size_t> candidates;
    float max_bottom = 0.0f, min_top = 0.0f;
    for (const Run& run : page.lines[l]) {
      if (!keep(l, run)) continue;
      for (std::size_t pos : run.words) {
        const NormRect& r = page.boxes[pos].rect;
        max_bottom = candidates.empty() ? r.y1 : std::fmax(max_bottom, r.y1);
        min_top = candidates.empty() ? r.y0 : std::fmin(min_top, r.y0);
        candidates.push_back(pos);
      }
    }
    if (candidates.empty()) continue;
    if (max_bottom >= top_y && min_top <= bottom_y) selected.push_back(std::move(candidates));
  }
  return choose_words(page, selected, start_x, end_x, top_x, bottom_x);
}

// Where a point cuts the page's reading order: on a line at the point's x. That is the line of
// its nearest run; but a point below all of the page's text cuts the last line in reading order
// that starts left of it (a drag to the page's bottom right corner takes the text up to the
// page's end, a centred page number too), and a point above all of it the first line that ends
// right of it.
struct Cut {
  std::size_t line = 0;
  float x = 0.0f;
};

Cut cut_at(const PageLayout& page, const ReadingOrder& order, RunAt near, float x, float y,
           float text_top, float text_bottom) {
  auto extent = [&](const ReadLine& read) {
    NormRect e = page.lines[read.line][read.runs.front()].extent;
    for (std::size_t r : read.runs) widen(e, page.lines[read.line][r].extent);
    return e;
  };
  if (y > text_bottom) {
    for (std::size_t i = order.lines.size(); i-- > 0;) {
      if (extent(order.lines[i]).x0 <= x) return {i, x};
    }
  } else if (y < text_top) {
    for (std::size_t i = 0; i < order.lines.size(); ++i) {
      if (extent(order.lines[i]).x1 >= x) return {i, x};
    }
  }
  return {order.read_line[near.line][near.run], x};
}

// The selection along the page's reading order between the cuts of the two points, whichever a
// reader reaches first opening it.
WordSet select_along_reading_order(const PageLayout& page, const ReadingOrder& order, Cut start,
                                   Cut end) {
  const bool end_first = end.line < start.line;
  const Cut& first = end_first ? end : start;
  const Cut& last = end_first ? start : end;
  std::vector<std::vector<std::size_t>> lines;
  for (std::size_t i = first.line; i <= last.line; ++i) {
    const ReadLine& read = order.lines[i];
    std::vector<std::size_t> words;
    for (std::size_t r : read.runs) {
      const Run& run = page.lines[read.line][r];
      words.insert(words.end(), run.words.begin(), run.words.end());
    }
    lines.push_back(std::move(words));
  }
  return choose_words(page, lines, start.x, end.x, first.x, last.x);
}

WordSet select_in_layout(const PageLayout& page, float start_x, float start_y, float end_x,
                         float end_y) {
  point_to_layout(start_x, start_y, page.turn, page.mirrored);
  point_to_layout(end_x, end_y, page.turn, page.mirrored);
  const std::optional<RunAt> near_start = nearest_run(page, start_x, start_y);
  const std::optional<RunAt> near_end = nearest_run(page, end_x, end_y);
  if (!near_start || !near_end) return {};
  const ReadingOrder& order = reading_order_of(page);
  const std::size_t g = order.region_of_line[near_start->line];
  const Region& region = order.regions[g];
  if (g == order.region_of_line[near_end->line] && !region.by_columns) {
    // Within one stretch read row by row (a column of text, a table) the drag keeps to the
    // columns its two points touch: the span of their nearest runs.
    const NormRect& s = page.lines[near_start->line][near_start->run].extent;
    const NormRect& e = page.lines[near_end->line][near_end->run].extent;
    const float span_left = std::fmin(s.x0, e.x0);
    const float span_right = std::fmax(s.x1, e.x1);
    return select_lines_between(
        page,
        [&](std::size_t line, const Run& run) {
          return line >= region.top && line <= region.end &&
                 meets(run.extent, span_left, span_right);
        },
        start_x, start_y, end_x, end_y);
  }
  // A drag between two lines, with no text in its height, selects nothing.
  float text_top = std::numeric_limits<float>::infinity();
  float text_bottom = -text_top;
  bool text_between = false;
  const float top_y = std::fmin(start_y, end_y), bottom_y = std::fmax(start_y, end_y);
  for (const auto& line : page.lines) {
    for (const Run& run : line) {
      text_top = std::fmin(text_top, run.extent.y0);
      text_bottom = std::fmax(text_bottom, run.extent.y1);
      text_between = text_between || (run.extent.y1 >= top_y && run.extent.y0 <= bottom_y);
    }
  }
  if (!text_between) return {};
  return select_along_reading_order(
      page, order, cut_at(page, order, *near_start, start_x, start_y, text_top, text_bottom),
      cut_at(page, order, *near_end, end_x, end_y, text_top, text_bottom));
}

// The line and the run of every word of the page.
struct Placement {
  std::size_t line = 0;
  std::size_t run = 0;
};

std::vector<Placement> place_words(const PageLayout& page) {
  std::vector<Placement> placed(page.boxes.size());
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    for (std::size_t r = 0; r < page.lines[l].size(); ++r) {
      for (std::size_t pos : page.lines[l][r].words) placed[pos] = Placement{l, r};
    }
  }
  return placed;
}

std::vector<NormRect> boxes_in_layout(const PageLayout& page,
                                      std::span<const std::size_t> selected) {
  const std::vector<Placement> placed = place_words(page);
  // Runs of one line that the line's region puts in one column were split by a wide space
  // that only looked like a gutter (a justified line's, lined up with its neighbours'): one
  // stretch of the column, so its box bridges the space.
  const ReadingOrder& order = reading_order_of(page);
  auto one_column = [&](const Placement& a, const Placement& b) {
    if (a.line != b.line || order.regions.empty()) return false;
    const Region& region = order.regions[order.region_of_line[a.line]];
    if (a.line < region.top || a.line > region.end) return false;
    const std::vector<std::size_t>& columns = region.column_of_run[a.line - region.top];
    return a.run < columns.size() && b.run < columns.size() && columns[a.run] == columns[b.run];
  };
  std::vector<NormRect> boxes;
  std::optional<Placement> last;
  for (std::size_t pos : selected) {
    const NormRect& r = detail::word_at(page.boxes, pos).rect;
    const Placement& p = placed[pos];
    if (last && last->line == p.line && (last->run == p.run || one_column(*last, p))) {
      widen(boxes.back(), r);
    } else {
      boxes.push_back(r);
    }
    last = p;
  }
  for (NormRect& box : boxes) box = from_layout(box, page.turn, page.mirrored);
  return boxes;
}

// Whether two extents along one axis share most of the shorter one.
bool shares_extent(float a0, float a1, float b0, float b1) {
  const float overlap = std::fmin(a1, b1) - std::fmax(a0, b0);
  return overlap >= 0.5f * std::fmin(a1 - a0, b1 - b0) && overlap > 0.0f;
}

bool stand_apart(float a0, float a1, float b0, float b1) { return a1 <= b0 || b1 <= a0; }

// Steps one way or the other, and whether they clearly go one way.
struct StepCount {
  std::size_t forward = 0, backward = 0;

  void add(float step) {
    if (step > 0.0f) ++forward;
    if (step < 0.0f) ++backward;
  }
  // +1 or -1 when at least `kClearSteps` steps go that way and more than `kClearMajority` times
  // as many as go the other way; 0 otherwise.
  int verdict() const {
    if (forward >= kClearSteps && forward > kClearMajority * backward) return 1;
    if (backward >= kClearSteps && backward > kClearMajority * forward) return -1;
    return 0;
  }
};

// The steps between neighbours in the list (which gives words in reading order), measured on
// the page as shown. Forward is the way an upright page reads (or, on a page whose lines run
// down, the way a page turned a quarter clockwise reads): along a line to the right (down) and
// from line to line down the page (to the left).
struct ReadingSteps {
  StepCount along_line;
  StepCount to_next_line;
};

ReadingSteps count_reading_steps(std::span<const OcrWordBox> words, bool vertical) {
  ReadingSteps steps;
  for (std::size_t i = 1; i < words.size(); ++i) {
    NormRect a = words[i - 1].rect;
    NormRect b = words[i].rect;
    if (vertical) {
      // Measured as on the page turned back a quarter anticlockwise.
      a = {a.y0, 1.0f - a.x1, a.y1, 1.0f - a.x0};
      b = {b.y0, 1.0f - b.x1, b.y1, 1.0f - b.x0};
    }
    // Lines close together overlap (10 pt type at 12 pt leading), so a step to the next line is
    // any step between words that do not share their height, not only between words apart.
    if (shares_extent(a.y0, a.y1, b.y0, b.y1)) {
      if (stand_apart(a.x0, a.x1, b.x0, b.x1)) steps.along_line.add((b.x0 + b.x1) - (a.x0 + a.x1));
    } else {
      steps.to_next_line.add((b.y0 + b.y1) - (a.y0 + a.y1));
    }
  }
  return steps;
}

// Right-to-left lines keep their words in the order of the list, which is their reading order:
// the layout's order along the line would turn a left-to-right run inside them around (and, on
// a mirrored page, the left-to-right lines).
void put_lines_in_reading_order(const PageLayout& page, std::span<const OcrWordBox> words,
                                WordSet& selected) {
  const std::vector<Placement> placed = place_words(page);
  for (std::size_t i = 0; i < selected.size();) {
    std::size_t j = i + 1;
    while (j < selected.size() && placed[selected[j]].line == placed[selected[i]].line) ++j;
    const auto first = selected.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = selected.begin() + static_cast<std::ptrdiff_t>(j);
    if (page.mirrored || std::any_of(first, last, [&](std::size_t pos) {
          return reads_right_to_left(words[pos].text);
        })) {
      std::sort(first, last);
    }
    i = j;
  }
}

// A page with vertical lines beside horizontal ones (Japanese set vertically, with a horizontal
// block or a page number) is laid out in two parts, the vertical one turned so that its lines
// read across; a drag stays in the part of the word nearest to where it began.
struct WritingPart {
  std::vector<std::size_t> positions;  // into the page's list, ascending
  std::vector<OcrWordBox> words;
  bool vertical = false;
};

// How the page's lines are written: all of them one way (`vertical` tells which), or both ways,
// when `parts` holds the vertical words and the horizontal ones.
struct Writing {
  bool vertical = false;
  std::vector<WritingPart> parts;
};

Writing writing_of(std::span<const OcrWordBox> words) {
  const std::vector<bool> vertical = vertical_words(words);
  const auto count = static_cast<std::size_t>(std::ranges::count(vertical, true));
  if (count == 0 || count == words.size()) return Writing{count > 0 && !words.empty(), {}};
  Writing writing;
  writing.parts.resize(2);
  writing.parts[0].vertical = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    WritingPart& part = writing.parts[vertical[i] ? 0 : 1];
    part.positions.push_back(i);
    part.words.push_back(words[i]);
  }
  return writing;
}

std::size_t part_nearest_to(const std::vector<WritingPart>& parts, float x, float y) {
  std::size_t best = 0;
  std::optional<float> best_distance;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    for (const OcrWordBox& w : parts[k].words) {
      const float dx = std::fmax(0.0f, std::fmax(w.rect.x0 - x, x - w.rect.x1));
      const float dy = std::fmax(0.0f, std::fmax(w.rect.y0 - y, y - w.rect.y1));
      const float distance = dx * dx + dy * dy;
      if (!best_distance || distance < *best_distance) {
        best = k;
        best_distance = distance;
      }
    }
  }
  return best;
}

// The part holding the word at page position `pos`, and the word's position in it.
std::pair<std::size_t, std::size_t> place_in_parts(const std::vector<WritingPart>& parts,
                                                   std::size_t pos) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const auto& p = parts[k].positions;
    const auto at = std::lower_bound(p.begin(), p.end(), pos);
    if (at != p.end() && *at == pos) return {k, static_cast<std::size_t>(at - p.begin())};
  }
  detail::word_at({}, pos);  // a position beyond the list: stops the program
  return {0, 0};
}

// Lines drawn one after the other, each just below the one before and within the block's
// width, are one block; a block's lines stand at most this many median word heights apart.
constexpr float kBlockLineGap = 2.0f;
// Text within this many median word heights above or below a block stands over or under it.
constexpr float kAsideReach = 2.5f;
// A page drawn in so many pieces follows no order that could set a block apart.
constexpr std::size_t kMaxDrawnBlocks = 200;

// A stretch of the word list, in the order the page draws its words, that a reader reads as one
// piece of text: its lines follow each other down the page.
struct DrawnBlock {
  std::size_t first = 0, last = 0;  // positions, both included
  NormRect extent;
};

std::vector<DrawnBlock> drawn_blocks(std::span<const OcrWordBox> boxes, float m) {
  std::vector<DrawnBlock> blocks;
  NormRect line;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const NormRect& r = boxes[i].rect;
    if (!blocks.empty()) {
      DrawnBlock& block = blocks.back();
      const NormRect& before = boxes[i - 1].rect;
      const bool along = shares_extent(before.y0, before.y1, r.y0, r.y1) && r.x0 >= before.x0;
      const bool next_line = r.y0 > line.y0 && r.y0 - line.y1 <= kBlockLineGap * m &&
                             r.x0 <= block.extent.x1 && r.x1 >= block.extent.x0;
      if (along || next_line) {
        if (along) {
          widen(line, r);
        } else {
          line = r;
        }
        widen(block.extent, r);
        block.last = i;
        continue;
      }
    }
    blocks.push_back(DrawnBlock{i, i, r});
    line = r;
  }
  return blocks;
}

// Whether `block` is drawn apart from the text around it: text stands level with it on its left
// or right, and just above and just below it, and all of that text is drawn before the block, or
// all of it after, not partly before and partly after as the lines of a page drawn in reading
// order are. A footnote or a
// column's last lines, with nothing below them, are never apart.
bool drawn_apart(std::span<const OcrWordBox> boxes, const DrawnBlock& block, float m) {
  const float reach = kAsideReach * m;
  const NormRect& b = block.extent;
  bool beside = false, above = false, below = false, before = false, after = false;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (i >= block.first && i <= block.last) continue;
    const NormRect& r = boxes[i].rect;
    const float centre = (r.y0 + r.y1) * 0.5f;
    const bool level = centre >= b.y0 && centre <= b.y1;
    const bool across = r.x0 < b.x1 && r.x1 > b.x0;
    const bool is_beside = level && !across;
    const bool is_above = across && centre < b.y0 && b.y0 - r.y1 <= reach;
    const bool is_below = across && centre > b.y1 && r.y0 - b.y1 <= reach;
    const bool overlaps = across && level;
    if (!is_beside && !is_above && !is_below && !overlaps) continue;
    beside = beside || is_beside;
    above = above || is_above;
    below = below || is_below;
    (i < block.first ? before : after) = true;
    if (before && after) return false;
  }
  return beside && above && below;
}

// The text of a part of the page as its producer drew it: the body, and the asides drawn apart
// from it (a word processor's text box, drawn before or after the body that runs around it).
struct Story {
  std::vector<std::size_t> positions;  // into the part's words, ascending
  std::vector<OcrWordBox> words;       // those words
  bool aside = false;
};

// A part of the page laid out story by story.
struct PartLayout {
  std::vector<Story> stories;  // empty: the whole part is one story, laid out in `layouts[0]`
  std::vector<PageLayout> layouts;
  std::vector<std::size_t> story_of, local_of;  // per position of the part
  // The story of the part's word at `pos` and its position there.
  std::pair<std::size_t, std::size_t> place(std::size_t pos) const {
    if (stories.empty()) return {0, pos};
    if (pos >= story_of.size()) detail::word_at({}, pos);  // beyond the list: stops the program
    return {story_of[pos], local_of[pos]};
  }
};

PartLayout lay_out_part(std::span<const OcrWordBox> words, bool vertical) {
  PartLayout part;
  const Orientation o = orientation_of(words, vertical);
  std::vector<std::vector<std::size_t>> asides;
  if (!vertical && words.size() >= 2) {
    std::vector<OcrWordBox> turned;
    std::span<const OcrWordBox> boxes = words;
    if (o.turn != TextTurn::upright || o.mirrored) {
      turned = layout_boxes(words, o);
      boxes = turned;
    }
    std::vector<std::size_t> all(words.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    const float m = median_word_height(boxes, all);
    const std::vector<DrawnBlock> blocks = drawn_blocks(boxes, m);
    if (blocks.size() >= 2 && blocks.size() <= kMaxDrawnBlocks) {
      for (const DrawnBlock& block : blocks) {
        // The body is the larger part of the page.
        const std::size_t size = block.last - block.first + 1;
        if (2 * size >= words.size() || !drawn_apart(boxes, block, m)) continue;
        std::vector<std::size_t> aside(size);
        std::iota(aside.begin(), aside.end(), block.first);
        asides.push_back(std::move(aside));
      }
    }
  }
  if (asides.empty()) {
    part.layouts.push_back(layout_page(words, o));
    return part;
  }
  part.story_of.assign(words.size(), 0);
  part.local_of.assign(words.size(), 0);
  for (std::size_t k = 0; k < asides.size(); ++k) {
    for (std::size_t pos : asides[k]) part.story_of[pos] = k + 1;
  }
  part.stories.resize(asides.size() + 1);
  for (std::size_t k = 1; k < part.stories.size(); ++k) part.stories[k].aside = true;
  for (std::size_t pos = 0; pos < words.size(); ++pos) {
    Story& story = part.stories[part.story_of[pos]];
    part.local_of[pos] = story.positions.size();
    story.positions.push_back(pos);
    story.words.push_back(words[pos]);
  }
  for (const Story& story : part.stories) part.layouts.push_back(layout_page(story.words, o));
  return part;
}

// The boxes of `selected` (positions of the part, in reading order), story by story.
std::vector<NormRect> boxes_in_part(const PartLayout& part, std::span<const std::size_t> selected) {
  if (part.stories.empty()) return boxes_in_layout(part.layouts.front(), selected);
  std::vector<NormRect> boxes;
  for (std::size_t i = 0; i < selected.size();) {
    const std::size_t story = part.place(selected[i]).first;
    WordSet local;
    for (; i < selected.size() && part.place(selected[i]).first == story; ++i) {
      local.push_back(part.place(selected[i]).second);
    }
    for (const NormRect& box : boxes_in_layout(part.layouts[story], local)) boxes.push_back(box);
  }
  return boxes;
}

// The line of each word of `selected` (positions of the part), numbered across the stories.
std::vector<std::size_t> lines_in_part(const PartLayout& part,
                                       std::span<const std::size_t> selected) {
  std::vector<std::vector<Placement>> placed;
  std::vector<std::size_t> first_line;
  std::size_t lines = 0;
  for (const PageLayout& layout : part.layouts) {
    placed.push_back(place_words(layout));
    first_line.push_back(lines);
    lines += layout.lines.size();
  }
  std::vector<std::size_t> line_of;
  line_of.reserve(selected.size());
  for (std::size_t pos : selected) {
    const auto [story, local] = part.place(pos);
    detail::word_at(part.layouts[story].boxes, local);
    line_of.push_back(first_line[story] + placed[story][local].line);
  }
  return line_of;
}

// The words of one story between two points, in reading order (positions into the story).
WordSet select_in_story(const PageLayout& layout, std::span<const OcrWordBox> words, float start_x,
                        float start_y, float end_x, float end_y) {
  WordSet selected = select_in_layout(layout, start_x, start_y, end_x, end_y);
  put_lines_in_reading_order(layout, words, selected);
  return selected;
}

NormRect extent_of(std::span<const OcrWordBox> words) {
  NormRect extent = words.front().rect;
  for (const OcrWordBox& w : words) widen(extent, w.rect);
  return extent;
}

bool holds_point(const NormRect& r, float x, float y) {
  return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
}

// Whether the drag's rectangle runs over the whole height of an aside and meets it across.
bool spans(const NormRect& drag, const NormRect& aside) {
  return drag.y0 <= aside.y0 && drag.y1 >= aside.y1 && drag.x0 <= aside.x1 && drag.x1 >= aside.x0;
}

// A point of the page as shown at the given corner of an extent in the layout: the top left
// (before all of its text) or the bottom right (after all of it).
std::pair<float, float> layout_corner(const PageLayout& layout, const NormRect& extent, bool end) {
  const float x = end ? extent.x1 : extent.x0;
  const float y = end ? extent.y1 + layout.word_height : extent.y0 - layout.word_height;
  const NormRect shown = from_layout(NormRect{x, y, x, y}, layout.turn, layout.mirrored);
  return {shown.x0, shown.y0};
}

// The selection of a part whose asides stand apart from its body. A drag's points select the
// body between them; an aside joins the selection only where a point lies in it (from that
// point to the aside's end that faces the other point), or whole where the drag's rectangle
// runs over its whole height and meets it across. An
// aside's words follow the last selected word drawn before it, as the page draws them.
// Positions are the part's.
WordSet select_in_stories(const PartLayout& part, float start_x, float start_y, float end_x,
                          float end_y) {
  std::vector<NormRect> extents;
  for (const Story& story : part.stories) extents.push_back(extent_of(story.words));
  auto aside_at = [&](float x, float y) -> std::size_t {
    for (std::size_t k = 1; k < part.stories.size(); ++k) {
      if (holds_point(extents[k], x, y)) return k;
    }
    return 0;
  };
  const std::size_t at_start = aside_at(start_x, start_y);
  const std::size_t at_end = aside_at(end_x, end_y);
  const NormRect drag{std::fmin(start_x, end_x), std::fmin(start_y, end_y),
                      std::fmax(start_x, end_x), std::fmax(start_y, end_y)};
  // The stories' chosen words, the body's first, then the asides' in the order drawn.
  WordSet result;
  for (std::size_t k = 0; k < part.stories.size(); ++k) {
    const Story& story = part.stories[k];
    const PageLayout& layout = part.layouts[k];
    const NormRect extent = to_layout(extents[k], layout.turn, layout.mirrored);
    WordSet chosen;
    if (at_start != 0 && at_start == at_end) {
      if (k == at_start)
        chosen = select_in_story(layout, story.words, start_x, start_y, end_x, end_y);
    } else if (!story.aside) {
      chosen = select_in_story(layout, story.words, start_x, start_y, end_x, end_y);
    } else if (k == at_start || k == at_end) {
      // From the point inside to the end of the aside that the other point lies towards.
      const bool from_start = k == at_start;
      const float in_x = from_start ? start_x : end_x, in_y = from_start ? start_y : end_y;
      float inside_x = in_x, inside_y = in_y;
      float out_x = from_start ? end_x : start_x, out_y = from_start ? end_y : start_y;
      point_to_layout(inside_x, inside_y, layout.turn, layout.mirrored);
      point_to_layout(out_x, out_y, layout.turn, layout.mirrored);
      const auto [x, y] = layout_corner(layout, extent, out_y > inside_y);
      chosen = select_in_story(layout, story.words, in_x, in_y, x, y);
    } else if (spans(drag, extents[k])) {
      const auto [x0, y0] = layout_corner(layout, extent, false);
      const auto [x1, y1] = layout_corner(layout, extent, true);
      chosen = select_in_story(layout, story.words, x0, y0, x1, y1);
    }
    if (chosen.empty()) continue;
    for (std::size_t& local : chosen) local = story.positions[local];
    const std::size_t drawn_from = story.positions.front();
    auto at = result.end();
    if (story.aside) {
      const auto drawn_before = std::find_if(result.rbegin(), result.rend(),
                                             [&](std::size_t pos) { return pos < drawn_from; });
      at = drawn_before.base();
    }
    result.insert(at, chosen.begin(), chosen.end());
  }
  return result;
}

TextSelection select_in_part(std::span<const OcrWordBox> words, bool vertical, float start_x,
                             float start_y, float end_x, float end_y) {
  const PartLayout part = lay_out_part(words, vertical);
  TextSelection selection;
  if (part.stories.empty()) {
    const PageLayout& page = part.layouts.front();
    selection.words = select_in_layout(page, start_x, start_y, end_x, end_y);
    put_lines_in_reading_order(page, words, selection.words);
  } else {
    selection.words = select_in_stories(part, start_x, start_y, end_x, end_y);
  }
  selection.boxes = boxes_in_part(part, selection.words);
  return selection;
}

}  // namespace

TextTurn text_turn(std::span<const OcrWordBox> words) {
  // The axis, from neighbours in the list, which gives words in reading order: two words of one
  // line share most of their extent across the line and stand apart along it. Each axis is
  // compared with itself only, so the page's proportions (a card, a slide) do not tip the count.
  std::size_t across = 0, down = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const NormRect& a = words[i - 1].rect;
    const NormRect& b = words[i].rect;
    if (shares_extent(a.y0, a.y1, b.y0, b.y1) && stand_apart(a.x0, a.x1, b.x0, b.x1)) ++across;
    if (shares_extent(a.x0, a.x1, b.x0, b.x1) && stand_apart(a.y0, a.y1, b.y0, b.y1)) ++down;
  }
  // Lines stacked one below the other (OCR boxes of whole lines, a list of single words) also
  // line up downwards; their boxes are wide, while the words of a turned line stand tall.
  std::vector<float> shapes;
  for (const OcrWordBox& w : words) {
    if (unicode::count_code_points(w.text) < 3) continue;
    const float height = w.rect.y1 - w.rect.y0;
    if (height > 0.0f) shapes.push_back((w.rect.x1 - w.rect.x0) / height);
  }
  std::ranges::sort(shapes);
  const bool tall = !shapes.empty() && shapes[shapes.size() / 2] < 1.0f;
  const bool vertical = tall && down >= 2 && down > 2 * across;
  const ReadingSteps steps = count_reading_steps(words, vertical);
  if (vertical) {
    // Turned a quarter either way: the steps from line to line tell which, and where they say
    // nothing clear the steps along the lines do.
    int way = steps.to_next_line.verdict();
    if (way == 0) way = steps.along_line.verdict();
    return way < 0 ? TextTurn::up : TextTurn::down;
  }
  // Upside down only when both kinds of step say so. A page drawn in another order than it
  // reads (a running header drawn after the body, columns one after the other) still steps down
  // from line to line on most of its lines; right-to-left words step back along their lines but
  // down the page.
  const bool upside_down = steps.to_next_line.verdict() < 0 && steps.along_line.verdict() < 0;
  return upside_down ? TextTurn::upside_down : TextTurn::upright;
}

WordSet select_words_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                             float end_x, float end_y) {
  return select_text_between(words, start_x, start_y, end_x, end_y).words;
}

TextSelection select_text_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                                  float end_x, float end_y) {
  if (words.empty()) return {};
  const Writing writing = writing_of(words);
  if (writing.parts.empty()) {
    return select_in_part(words, writing.vertical, start_x, start_y, end_x, end_y);
  }
  const WritingPart& part = writing.parts[part_nearest_to(writing.parts, start_x, start_y)];
  TextSelection selection =
      select_in_part(part.words, part.vertical, start_x, start_y, end_x, end_y);
  for (std::size_t& pos : selection.words) pos = part.positions[pos];
  return selection;
}

namespace {

// `selected` (page positions) as positions in the part of its first word; words of the other
// part, which no drag selects together with them, are left out.
std::pair<const WritingPart*, WordSet> selection_in_part(const std::vector<WritingPart>& parts,
                                                         std::span<const std::size_t> selected) {
  const std::size_t part = place_in_parts(parts, selected.front()).first;
  WordSet in_part;
  for (std::size_t pos : selected) {
    const auto [k, at] = place_in_parts(parts, pos);
    if (k == part) in_part.push_back(at);
  }
  return {&parts[part], std::move(in_part)};
}

}  // namespace

std::vector<NormRect> selection_boxes(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> selected) {
  if (selected.empty()) return {};
  const Writing writing = writing_of(words);
  if (writing.parts.empty()) return boxes_in_part(lay_out_part(words, writing.vertical), selected);
  const auto [part, in_part] = selection_in_part(writing.parts, selected);
  return boxes_in_part(lay_out_part(part->words, part->vertical), in_part);
}

std::string selection_text(std::span<const OcrWordBox> words,
                           std::span<const std::size_t> selected) {
  if (selected.empty()) return {};
  const Writing writing = writing_of(words);
  std::span<const OcrWordBox> part_words = words;
  bool vertical = writing.vertical;
  WordSet local(selected.begin(), selected.end());
  if (!writing.parts.empty()) {
    auto [part, in_part] = selection_in_part(writing.parts, selected);
    part_words = part->words;
    vertical = part->vertical;
    local = std::move(in_part);
  }
  const std::vector<std::size_t> line_of = lines_in_part(lay_out_part(part_words, vertical), local);
  return join_word_texts(part_words, local, line_of);
}

}  // namespace vorn::viewer
