#include "core/viewer/text_selection.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
// A column of running text is at least this wide, as a fraction of the page along its lines.
// Narrower columns (a table's cells, the page numbers of a contents page) are read row by row.
constexpr float kTextColumnWidth = 0.25f;
// A page reads turned only when this many steps between neighbouring words go the turned way,
// and more than this many times as many as go the other way.
constexpr std::size_t kClearSteps = 3;
constexpr std::size_t kClearMajority = 2;

// A stretch of one line's words that no gutter divides: one column's part of the line.
struct Run {
  std::vector<std::size_t> words;  // left to right
  NormRect extent;
};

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
  bool inside_line = false;
};

Band widest_free_band(std::span<const OcrWordBox> boxes, const WordLine& line, float lo, float hi) {
  Band best{lo, lo, false};
  auto consider = [&](float a, float b) {
    if (b - a > best.hi - best.lo) best = {a, b, false};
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
  bool left = false, right = false;
  for (std::size_t pos : line) {
    const NormRect& r = boxes[pos].rect;
    left = left || r.x1 <= best.lo;
    right = right || r.x0 >= best.hi;
  }
  best.inside_line = left && right;
  return best;
}

// The words of the page's lines as `group_words_into_lines` makes them, with each line's
// vertical centre.
struct Lines {
  std::vector<WordLine> words;
  std::vector<float> centres;
};

// Whether the gap [lo, hi] of line `at` is a gutter between columns rather than a wide space: a
// band of it at least `min_width` wide stays empty in at least two more lines next to it, and
// at least one of them has words on both sides of the band too. A justified line's wide space
// has words of the lines above and below it in its way.
bool is_gutter(std::span<const OcrWordBox> boxes, const Lines& lines, std::size_t at, float lo,
               float hi, float min_width, float max_step) {
  int stretch = 1;
  int inside = 1;
  const auto count = static_cast<std::ptrdiff_t>(lines.words.size());
  for (const int dir : {-1, 1}) {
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
      if (band.inside_line) ++inside;
    }
  }
  return stretch >= 3 && inside >= 2;
}

std::vector<Run> split_into_runs(std::span<const OcrWordBox> boxes, const Lines& lines,
                                 std::size_t at, float min_gutter, float max_step) {
  std::vector<Run> runs;
  for (std::size_t pos : lines.words[at]) {
    const NormRect& r = boxes[pos].rect;
    if (!runs.empty()) {
      Run& run = runs.back();
      const float gap = r.x0 - run.extent.x1;
      // Overlapping words always belong together; a NaN gap never joins.
      const bool joins = !std::isnan(gap) &&
                         (gap < min_gutter ||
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

// `vertical_lines`: every word stands in a vertical line, which reads top to bottom however few
// words the page has.
PageLayout layout_page(std::span<const OcrWordBox> words, bool vertical_lines = false) {
  PageLayout page;
  page.turn = text_turn(words);
  if (vertical_lines && page.turn != TextTurn::up) page.turn = TextTurn::down;
  page.mirrored = page.turn == TextTurn::upright && page_reads_right_to_left(words);
  page.boxes = words;
  if (page.turn != TextTurn::upright || page.mirrored) {
    page.turned.reserve(words.size());
    for (const OcrWordBox& w : words) {
      page.turned.push_back(OcrWordBox{std::string(), to_layout(w.rect, page.turn, page.mirrored)});
    }
    page.boxes = page.turned;
  }
  std::vector<std::size_t> all(words.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  const float m = median_word_height(page.boxes, all);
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

// Two columns side by side, each known by the horizontal range of one of its runs, the left one
// first. A run belongs to the column whose range it meets; a run that meets both runs across
// the page (a title, an abstract, a wide figure's caption) and ends both columns.
struct ColumnPair {
  enum class Side { none, left, right, both };
  struct Block {
    std::size_t top, end;  // lines, both included
  };

  const PageLayout& page;
  NormRect left, right;

  Side side(const Run& run) const {
    const bool l = meets(run.extent, left.x0, left.x1);
    const bool r = meets(run.extent, right.x0, right.x1);
    return l && r ? Side::both : l ? Side::left : r ? Side::right : Side::none;
  }
  bool bridges(std::size_t line) const {
    return std::ranges::any_of(page.lines[line],
                               [&](const Run& run) { return side(run) == Side::both; });
  }
  // The lines of the columns around `line`: up and down to the nearest line across both.
  Block block_of(std::size_t line) const {
    Block b{line, line};
    while (b.top > 0 && !bridges(b.top - 1)) --b.top;
    while (b.end + 1 < page.lines.size() && !bridges(b.end + 1)) ++b.end;
    return b;
  }
  // Whether both columns hold running text in `block`: a run of each is wide enough. Narrower
  // columns (a table's cells, a contents page's numbers) are read row by row.
  bool hold_running_text(const Block& block) const {
    float widest_left = 0.0f, widest_right = 0.0f;
    for (std::size_t l = block.top; l <= block.end; ++l) {
      for (const Run& run : page.lines[l]) {
        const float width = run.extent.x1 - run.extent.x0;
        if (side(run) == Side::left) widest_left = std::fmax(widest_left, width);
        if (side(run) == Side::right) widest_right = std::fmax(widest_right, width);
      }
    }
    return widest_left >= kTextColumnWidth && widest_right >= kTextColumnWidth;
  }
  // The words of one column's part of each line of `block`, top to bottom (empty where the
  // line has none).
  std::vector<std::vector<std::size_t>> column_lines(const Block& block, Side wanted) const {
    std::vector<std::vector<std::size_t>> lines;
    for (std::size_t l = block.top; l <= block.end; ++l) {
      std::vector<std::size_t> words;
      for (const Run& run : page.lines[l]) {
        if (side(run) == wanted) words.insert(words.end(), run.words.begin(), run.words.end());
      }
      lines.push_back(std::move(words));
    }
    return lines;
  }
};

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

  WordSet result;
  if (selected.empty()) return result;
  if (selected.size() == 1) {
    const float lo = std::fmin(start_x, end_x);
    const float hi = std::fmax(start_x, end_x);
    for (std::size_t pos : selected.front()) {
      const NormRect& r = page.boxes[pos].rect;
      if (r.x1 >= lo && r.x0 <= hi) result.push_back(pos);
    }
    return result;
  }
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == selected.size();
    for (std::size_t pos : selected[i]) {
      const NormRect& r = page.boxes[pos].rect;
      if (first && !(r.x1 >= top_x)) continue;
      if (last && !(r.x0 <= bottom_x)) continue;
      result.push_back(pos);
    }
  }
  return result;
}

// The selection of a drag from one column of running text into the column to its right, in
// reading order: the left column from the left point to the column's end, then the right column
// from its top to the right point. None when the two are not columns of running text side by
// side, or when the right column's block lies above the left one's (the right point then comes
// first in reading order): those pages are read line by line.
std::optional<WordSet> select_across_columns(const PageLayout& page, RunAt left, float left_x,
                                             float left_y, RunAt right, float right_x,
                                             float right_y) {
  const ColumnPair columns{page, page.lines[left.line][left.run].extent,
                           page.lines[right.line][right.run].extent};
  const ColumnPair::Block left_block = columns.block_of(left.line);
  const ColumnPair::Block right_block = columns.block_of(right.line);
  if (right_block.end < left_block.top) return std::nullopt;
  if (!columns.hold_running_text(left_block) || !columns.hold_running_text(right_block)) {
    return std::nullopt;
  }

  auto bottom_of = [&](const std::vector<std::size_t>& line) {
    float v = page.boxes[line.front()].rect.y1;
    for (std::size_t pos : line) v = std::fmax(v, page.boxes[pos].rect.y1);
    return v;
  };
  auto top_of = [&](const std::vector<std::size_t>& line) {
    float v = page.boxes[line.front()].rect.y0;
    for (std::size_t pos : line) v = std::fmin(v, page.boxes[pos].rect.y0);
    return v;
  };

  WordSet result;
  bool first = true;
  for (const auto& line : columns.column_lines(left_block, ColumnPair::Side::left)) {
    if (line.empty() || !(bottom_of(line) >= left_y)) continue;
    for (std::size_t pos : line) {
      if (first && !(page.boxes[pos].rect.x1 >= left_x)) continue;
      result.push_back(pos);
    }
    first = false;
  }
  const auto right_lines = columns.column_lines(right_block, ColumnPair::Side::right);
  std::vector<const std::vector<std::size_t>*> chosen;
  for (const auto& line : right_lines) {
    if (!line.empty() && top_of(line) <= right_y) chosen.push_back(&line);
  }
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const bool last = i + 1 == chosen.size();
    for (std::size_t pos : *chosen[i]) {
      if (last && !(page.boxes[pos].rect.x0 <= right_x)) continue;
      result.push_back(pos);
    }
  }
  return result;
}

// A drag from a line across the page (a title, an abstract) into a column of running text
// below or above it: within the column's lines only that column is taken, so the neighbouring
// column's lines at the same heights stay out. None when the narrower run has no column beside
// it on its line.
std::optional<RunFilter> column_of_narrower_run(const PageLayout& page, RunAt wide, RunAt narrow) {
  const NormRect& w = page.lines[wide.line][wide.run].extent;
  const NormRect& n = page.lines[narrow.line][narrow.run].extent;
  if (wide.line == narrow.line || !(w.x0 <= n.x0 && w.x1 >= n.x1)) return std::nullopt;
  const auto& runs = page.lines[narrow.line];
  if (runs.size() < 2) return std::nullopt;
  const std::size_t beside = narrow.run + 1 < runs.size() ? narrow.run + 1 : narrow.run - 1;
  const bool narrow_left = beside > narrow.run;
  const ColumnPair columns{page, narrow_left ? n : runs[beside].extent,
                           narrow_left ? runs[beside].extent : n};
  const ColumnPair::Block block = columns.block_of(narrow.line);
  if (!columns.hold_running_text(block)) return std::nullopt;
  const ColumnPair::Side wanted = narrow_left ? ColumnPair::Side::left : ColumnPair::Side::right;
  return RunFilter([columns, block, wanted, w](std::size_t line, const Run& run) {
    if (line >= block.top && line <= block.end) return columns.side(run) == wanted;
    return meets(run.extent, w.x0, w.x1);
  });
}

WordSet select_in_layout(const PageLayout& page, float start_x, float start_y, float end_x,
                         float end_y) {
  point_to_layout(start_x, start_y, page.turn, page.mirrored);
  point_to_layout(end_x, end_y, page.turn, page.mirrored);
  const std::optional<RunAt> near_start = nearest_run(page, start_x, start_y);
  const std::optional<RunAt> near_end = nearest_run(page, end_x, end_y);
  if (!near_start || !near_end) return {};
  const NormRect& s = page.lines[near_start->line][near_start->run].extent;
  const NormRect& e = page.lines[near_end->line][near_end->run].extent;
  if (s.x1 < e.x0) {
    if (auto across =
            select_across_columns(page, *near_start, start_x, start_y, *near_end, end_x, end_y)) {
      return *across;
    }
  } else if (e.x1 < s.x0) {
    if (auto across =
            select_across_columns(page, *near_end, end_x, end_y, *near_start, start_x, start_y)) {
      return *across;
    }
  } else {
    const bool start_wider = s.x1 - s.x0 >= e.x1 - e.x0;
    if (auto keep = start_wider ? column_of_narrower_run(page, *near_start, *near_end)
                                : column_of_narrower_run(page, *near_end, *near_start)) {
      return select_lines_between(page, *keep, start_x, start_y, end_x, end_y);
    }
  }
  // The columns the two points touch: the span of their nearest runs.
  const float span_left = std::fmin(s.x0, e.x0);
  const float span_right = std::fmax(s.x1, e.x1);
  return select_lines_between(
      page, [&](std::size_t, const Run& run) { return meets(run.extent, span_left, span_right); },
      start_x, start_y, end_x, end_y);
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
  std::vector<NormRect> boxes;
  std::optional<Placement> last;
  for (std::size_t pos : selected) {
    const NormRect& r = detail::word_at(page.boxes, pos).rect;
    const Placement& p = placed[pos];
    if (last && last->line == p.line && last->run == p.run) {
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

TextSelection select_in_part(std::span<const OcrWordBox> words, bool vertical, float start_x,
                             float start_y, float end_x, float end_y) {
  const PageLayout page = layout_page(words, vertical);
  TextSelection selection;
  selection.words = select_in_layout(page, start_x, start_y, end_x, end_y);
  put_lines_in_reading_order(page, words, selection.words);
  selection.boxes = boxes_in_layout(page, selection.words);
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
  if (writing.parts.empty()) return boxes_in_layout(layout_page(words, writing.vertical), selected);
  const auto [part, in_part] = selection_in_part(writing.parts, selected);
  return boxes_in_layout(layout_page(part->words, part->vertical), in_part);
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
  const std::vector<Placement> placed = place_words(layout_page(part_words, vertical));
  std::vector<std::size_t> line_of;
  line_of.reserve(local.size());
  for (std::size_t pos : local) {
    detail::word_at(part_words, pos);
    line_of.push_back(placed[pos].line);
  }
  return join_word_texts(part_words, local, line_of);
}

}  // namespace vorn::viewer
