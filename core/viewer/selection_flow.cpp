// The place in the reading flow of a point a drag lets go off the text.
#include "core/viewer/selection_flow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace vorn::viewer::text_selection {

namespace {

using page_layout::NormRect;
using page_layout::ReadLine;
using page_layout::Region;
using page_layout::Run;
using page_layout::widen;

// A point this many word heights from a run is beside it, close enough to be taken at it.
constexpr float kNearText = 0.5f;

NormRect extent_of(const PageLayout& page, const ReadLine& read) {
  NormRect e = page.lines[read.line][read.runs.front()].extent;
  for (std::size_t r : read.runs) widen(e, page.lines[read.line][r].extent);
  return e;
}

bool near_text(const PageLayout& page, float x, float y) {
  const float slack = kNearText * page.word_height;
  for (const auto& line : page.lines) {
    for (const Run& run : line) {
      const NormRect& e = run.extent;
      if (x >= e.x0 - slack && x <= e.x1 + slack && y >= e.y0 - slack && y <= e.y1 + slack) {
        return true;
      }
    }
  }
  return false;
}

// The column of a region read column after column that a point at `x` reads in: the one under
// it, else the nearest one left of it, else the first.
std::size_t column_at(const Region& region, float x) {
  std::size_t column = 0;
  for (std::size_t c = 0; c < region.columns.size(); ++c) {
    if (region.columns[c].x0 <= x) column = c;
  }
  return column;
}

}  // namespace

std::optional<FlowPlace> place_in_flow(const PageLayout& page, const ReadingOrder& order, float x,
                                       float y) {
  if (order.lines.empty() || !std::isfinite(x) || !std::isfinite(y) || near_text(page, x, y)) {
    return std::nullopt;
  }
  // The reading lines of each region, and the region's height.
  struct Span {
    std::size_t first = 0, end = 0;  // reading lines [first, end)
    float top = 0, bottom = 0;
  };
  std::vector<Span> spans(order.regions.size());
  std::vector<char> seen(order.regions.size(), 0);
  for (std::size_t i = 0; i < order.lines.size(); ++i) {
    const std::size_t g = order.region_of_line[order.lines[i].line];
    const NormRect e = extent_of(page, order.lines[i]);
    Span& span = spans[g];
    if (!seen[g]) {
      span = Span{i, i + 1, e.y0, e.y1};
      seen[g] = 1;
    }
    span.end = i + 1;
    span.top = std::fmin(span.top, e.y0);
    span.bottom = std::fmax(span.bottom, e.y1);
  }
  // The region level with the point; else the point follows the last region above it.
  std::optional<std::size_t> level;
  std::size_t after = 0;  // reading lines before the point where no region is level with it
  for (std::size_t g = 0; g < spans.size(); ++g) {
    if (!seen[g]) continue;
    if (spans[g].top <= y && y <= spans[g].bottom && !level) level = g;
    if (spans[g].bottom < y) after = std::max(after, spans[g].end);
  }
  // Above all the text the nearest run tells where the reader starts.
  if (!level) return after == 0 ? std::nullopt : std::optional(FlowPlace{after, true});
  const Region& region = order.regions[*level];
  const Span& span = spans[*level];
  const std::optional<std::size_t> column =
      region.by_columns ? std::optional(column_at(region, x)) : std::nullopt;
  // The column's last line that starts above the point.
  std::optional<std::size_t> last;
  std::optional<std::size_t> first_of_column;
  for (std::size_t i = span.first; i < span.end; ++i) {
    const ReadLine& read = order.lines[i];
    if (column && region.column_of_run[read.line - region.top][read.runs.front()] != *column) {
      continue;
    }
    if (!first_of_column) first_of_column = i;
    if (extent_of(page, read).y0 <= y) last = i;
  }
  // Above the column's first line (level with another column's line) the nearest run tells.
  if (!first_of_column || !last) return std::nullopt;
  if (y <= extent_of(page, order.lines[*last]).y1) return FlowPlace{*last, false};
  return FlowPlace{*last + 1, true};
}

}  // namespace vorn::viewer::text_selection
