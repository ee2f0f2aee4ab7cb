// The words a drag across one layout selects: the points cut its reading order where they lie,
// every line between them is taken whole, and within a stretch read row by row the drag keeps
// to the columns its points touch.
#include "core/viewer/selection_in_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "core/page_layout/reading_order.h"
#include "core/viewer/selection_flow.h"

namespace vorn::viewer::text_selection {

namespace {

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

// The words of `lines` (in reading order) that a drag chooses: on one line those between the
// two points' x; over several, the line the first point cuts (`first_cut`, the first one unless
// said) from that point on, the line the last point cuts (`last_cut`, the last unless said) up to
// that point, every other line whole.
WordSet choose_words(const PageLayout& page, const std::vector<std::vector<std::size_t>>& lines,
                     float start_x, float end_x, float first_x, float last_x,
                     std::optional<std::size_t> first_cut = std::nullopt,
                     std::optional<std::size_t> last_cut = std::nullopt) {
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
    const bool first = i == first_cut.value_or(0);
    const bool last = i == last_cut.value_or(lines.size() - 1);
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

  // Heights are taken across the lines of a scan fed in askew: there a line's far end stands
  // level with the next line's start, and a point on one line is below or above the end of the
  // line next to it.
  const float slope = page.line_slope;
  const float top = top_y - slope * top_x, bottom = bottom_y - slope * bottom_x;
  std::vector<std::vector<std::size_t>> selected;
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    std::vector<std::size_t> candidates;
    float max_bottom = 0.0f, min_top = 0.0f;
    for (const Run& run : page.lines[l]) {
      if (!keep(l, run)) continue;
      for (std::size_t pos : run.words) {
        const NormRect& r = page.boxes[pos].rect;
        const float shift = slope * (r.x0 + r.x1) * 0.5f;
        max_bottom = candidates.empty() ? r.y1 - shift : std::fmax(max_bottom, r.y1 - shift);
        min_top = candidates.empty() ? r.y0 - shift : std::fmin(min_top, r.y0 - shift);
        candidates.push_back(pos);
      }
    }
    if (candidates.empty()) continue;
    if (max_bottom >= top && min_top <= bottom) selected.push_back(std::move(candidates));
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
  float x = 0.0f, y = 0.0f;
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
      if (extent(order.lines[i]).x0 <= x) return {i, x, y};
    }
  } else if (y < text_top) {
    for (std::size_t i = 0; i < order.lines.size(); ++i) {
      if (extent(order.lines[i]).x1 >= x) return {i, x, y};
    }
  }
  return {order.read_line[near.line][near.run], x, y};
}

// The selection along the page's reading order between the cuts of the two points, whichever a
// reader reaches first opening it. In a stretch read row by row, a column beside the text
// (a sidebar, a margin note) joins only where the drag reaches across into it: between
// `span_left` and `span_right`; and the lines of the stretch that a point's cut leaves on the
// far side of it in reading order but that stand on the near side of the point (a margin note's
// lines, which stand between the body's) join too, as a drag within the stretch takes them.
WordSet select_along_reading_order(const PageLayout& page, const ReadingOrder& order, Cut start,
                                   Cut end, float span_left, float span_right) {
  const bool end_first = end.line < start.line;
  const Cut& first = end_first ? end : start;
  const Cut& last = end_first ? start : end;
  // The words of a line in reading order that the drag may take.
  auto words_of = [&](std::size_t i) {
    const ReadLine& read = order.lines[i];
    const std::size_t g = order.region_of_line[read.line];
    const Region& region = order.regions[g];
    std::vector<std::size_t> words;
    for (std::size_t r : read.runs) {
      if (!region.by_columns) {
        const std::size_t c = region.column_of_run[read.line - region.top][r];
        if (region.beside[c] && !meets(region.columns[c], span_left, span_right)) continue;
      }
      const Run& run = page.lines[read.line][r];
      words.insert(words.end(), run.words.begin(), run.words.end());
    }
    return words;
  };
  auto read_by_rows = [&](std::size_t i, std::size_t j) {
    const std::size_t g = order.region_of_line[order.lines[i].line];
    return g == order.region_of_line[order.lines[j].line] && !order.regions[g].by_columns;
  };
  auto reaches = [&](const std::vector<std::size_t>& words, bool below, float y) {
    return std::ranges::any_of(words, [&](std::size_t pos) {
      const NormRect& r = page.boxes[pos].rect;
      return below ? r.y1 >= y : r.y0 <= y;
    });
  };
  std::size_t from = first.line, to = last.line;
  while (from > 0 && read_by_rows(from - 1, first.line) &&
         reaches(words_of(from - 1), true, first.y)) {
    --from;
  }
  while (to + 1 < order.lines.size() && read_by_rows(to + 1, last.line) &&
         reaches(words_of(to + 1), false, last.y)) {
    ++to;
  }
  std::vector<std::vector<std::size_t>> lines;
  std::optional<std::size_t> first_cut, last_cut;
  for (std::size_t i = from; i <= to; ++i) {
    std::vector<std::size_t> words = words_of(i);
    if (words.empty() && i != first.line && i != last.line) continue;
    if (i == first.line) first_cut = lines.size();
    if (i == last.line) last_cut = lines.size();
    lines.push_back(std::move(words));
  }
  if (lines.size() > 1 && first_cut == last_cut) {
    // Both points cut one line: it is the first or the last of the lines taken.
    (first_cut == 0 ? last_cut : first_cut).reset();
  }
  return choose_words(page, lines, start.x, end.x, first.x, last.x, first_cut, last_cut);
}

// A point let go off the text reads where it lies in the reading flow (`place_in_flow`), not at
// its nearest run: level with a line, at that line's run nearest across; in the space before a
// line, the line above it whole for the point a reader reaches later, the line below it whole
// for the one reached first. True where a point lies in such a space: the drag then runs along
// the reading order past the lines it cuts, not down the columns of its points.
bool take_off_text_points_in_flow(const PageLayout& page, const ReadingOrder& order, float& start_x,
                                  float start_y, RunAt& near_start, float& end_x, float end_y,
                                  RunAt& near_end) {
  const std::optional<FlowPlace> start_place = place_in_flow(page, order, start_x, start_y);
  const std::optional<FlowPlace> end_place = place_in_flow(page, order, end_x, end_y);
  if (!start_place && !end_place) return false;
  // Twice the reading line, and one more on it: a point in the space before a line comes
  // before a point on it.
  auto position = [&](const std::optional<FlowPlace>& place, const RunAt& near) {
    if (!place) return 2 * order.read_line[near.line][near.run] + 1;
    return 2 * place->line + (place->between ? 0 : 1);
  };
  const bool end_later = position(end_place, near_end) >= position(start_place, near_start);
  constexpr float kAll = std::numeric_limits<float>::infinity();  // a distance past any other
  auto settle = [&](const std::optional<FlowPlace>& place, bool later, float& x, RunAt& near) {
    if (!place) return;
    std::size_t i = place->line;
    const float across = x;
    bool to_end = false;
    if (place->between) {
      const bool before_all = i == 0, past_all = i >= order.lines.size();
      to_end = (later && !before_all) || past_all;
      if (to_end) --i;
    }
    const ReadLine& read = order.lines[i];
    if (place->between) {
      // The line whole: the point at its far end, or at its start.
      NormRect e = page.lines[read.line][read.runs.front()].extent;
      for (std::size_t r : read.runs) widen(e, page.lines[read.line][r].extent);
      x = to_end ? e.x1 : e.x0;
    }
    std::size_t best = read.runs.front();
    float best_dx = kAll;
    for (std::size_t r : read.runs) {
      const NormRect& e = page.lines[read.line][r].extent;
      const float dx = std::fmax(0.0f, std::fmax(e.x0 - across, across - e.x1));
      if (dx < best_dx) best = r, best_dx = dx;
    }
    near = RunAt{read.line, best};
  };
  settle(start_place, !end_later, start_x, near_start);
  settle(end_place, end_later, end_x, near_end);
  return (start_place && start_place->between) || (end_place && end_place->between);
}

}  // namespace

WordSet select_in_layout(const PageLayout& page, float start_x, float start_y, float end_x,
                         float end_y) {
  point_to_layout(start_x, start_y, page.turn, page.mirrored);
  point_to_layout(end_x, end_y, page.turn, page.mirrored);
  std::optional<RunAt> near_start = nearest_run(page, start_x, start_y);
  std::optional<RunAt> near_end = nearest_run(page, end_x, end_y);
  if (!near_start || !near_end) return {};
  const ReadingOrder& order = reading_order_of(page);
  // The columns a drag may use are those its points reach across, wherever they read.
  const float reach_start_x = start_x, reach_end_x = end_x;
  const bool past_text = take_off_text_points_in_flow(page, order, start_x, start_y, *near_start,
                                                      end_x, end_y, *near_end);
  const std::size_t g = order.region_of_line[near_start->line];
  const Region& region = order.regions[g];
  if (g == order.region_of_line[near_end->line] && !region.by_columns && !past_text) {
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
  const NormRect& s = page.lines[near_start->line][near_start->run].extent;
  const NormRect& e = page.lines[near_end->line][near_end->run].extent;
  // fmin/fmax pass over a NaN point.
  const float span_left = std::fmin(std::fmin(s.x0, e.x0), std::fmin(reach_start_x, reach_end_x));
  const float span_right = std::fmax(std::fmax(s.x1, e.x1), std::fmax(reach_start_x, reach_end_x));
  return select_along_reading_order(
      page, order, cut_at(page, order, *near_start, start_x, start_y, text_top, text_bottom),
      cut_at(page, order, *near_end, end_x, end_y, text_top, text_bottom), span_left, span_right);
}

}  // namespace vorn::viewer::text_selection
