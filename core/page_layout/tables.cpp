// Tables told from columns of text by the gaps between their cells.
#include "core/page_layout/tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/page_layout/list_columns.h"

namespace vorn::page_layout {

namespace {

// Gaps between a row's cells are about as wide as each other within this factor.
constexpr float kCellGapRatio = 3.0f;
// A table's rows are of similar height: within this factor of their median.
constexpr float kRowHeightRatio = 2.0f;

float height_of(const std::vector<Run>& runs) {
  float top = runs.front().extent.y0, bottom = runs.front().extent.y1;
  for (const Run& run : runs) {
    top = std::fmin(top, run.extent.y0);
    bottom = std::fmax(bottom, run.extent.y1);
  }
  return bottom - top;
}

}  // namespace

// Most of a table row's words stand in its cells; a line number beside a column's line is no
// table.
bool parts_table_cells(std::span<const OcrWordBox> boxes, const std::vector<Run>& runs, float x,
                       float m) {
  std::size_t at = runs.size();
  for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
    if (runs[r].extent.x1 <= x && runs[r + 1].extent.x0 >= x) at = r;
  }
  if (at == runs.size()) return false;
  std::size_t words = 0, in_cells = 0;
  for (const Run& run : runs) {
    words += run.words.size();
    in_cells += run.words.size() < kCellWords ? run.words.size() : 0;
  }
  if (2 * in_cells < words || parts_list_columns(boxes, runs, x, m)) return false;
  const float across = runs[at + 1].extent.x0 - runs[at].extent.x1;
  std::size_t alike = 0;
  for (std::size_t r = 0; r + 1 < runs.size(); ++r) {
    const float gap = runs[r + 1].extent.x0 - runs[r].extent.x1;
    if (r != at && gap * kCellGapRatio >= across && gap <= kCellGapRatio * across) ++alike;
  }
  return alike >= 2;
}

bool table_at(std::span<const OcrWordBox> boxes, std::span<const std::vector<Run>> rows, float x,
              float m) {
  std::vector<float> heights;
  for (const std::vector<Run>& runs : rows) {
    if (!runs.empty()) heights.push_back(height_of(runs));
  }
  if (heights.empty()) return false;
  std::ranges::nth_element(heights, heights.begin() + heights.size() / 2);
  const float median = heights[heights.size() / 2];
  std::size_t sized = 0, cells = 0;
  for (const std::vector<Run>& runs : rows) {
    if (runs.empty()) continue;
    const float h = height_of(runs);
    if (!(h <= kRowHeightRatio * median && h * kRowHeightRatio >= median)) continue;
    ++sized;
    cells += parts_table_cells(boxes, runs, x, m) ? 1 : 0;
  }
  return sized > 0 && 2 * cells >= sized;
}

}  // namespace vorn::page_layout
