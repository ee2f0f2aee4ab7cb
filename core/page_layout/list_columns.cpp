// The lines of two columns of a list told from a table's row by their baselines and their cells.
#include "core/page_layout/list_columns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace vorn::page_layout {

namespace {

// A table row's cells stand on one baseline. The lines of two columns whose baselines part by
// this many median word heights or more (an index's column set off by a letter's heading in the
// other) are two lines, though they lie close enough to be taken for one.
constexpr float kRowBaseline = 0.1f;
// Runs of two groups stand alike where their left or their right edges lie within this many
// median word heights of each other, measured from their group's first run: an index's page
// numbers are set flush right, a name's column flush left.
constexpr float kAlikePlace = 1.0f;
// A group's runs are spaced unevenly where the widest of the steps from one run's start to the
// next one's, along the group and on to the next group, is this many times the narrowest at
// least. A table of evenly spaced columns (a roster's names in every cell) makes no groups.
constexpr float kUnevenSteps = 2.0f;

// The median baseline of a run's words; none where a word has none (a recogniser's words).
std::optional<float> baseline_of(std::span<const OcrWordBox> boxes, const Run& run) {
  std::vector<float> ys;
  for (std::size_t pos : run.words) {
    if (!boxes[pos].baseline) return std::nullopt;
    ys.push_back(boxes[pos].baseline->y);
  }
  if (ys.empty()) return std::nullopt;
  std::ranges::nth_element(ys, ys.begin() + ys.size() / 2);
  return ys[ys.size() / 2];
}

bool baselines_apart(std::span<const OcrWordBox> boxes, const Run& a, const Run& b, float m) {
  const std::optional<float> ya = baseline_of(boxes, a), yb = baseline_of(boxes, b);
  return ya && yb && std::fabs(*ya - *yb) >= kRowBaseline * m;
}

// Whether the runs fall into groups of `size` runs standing alike, spaced unevenly.
bool alike_groups(const std::vector<Run>& runs, std::size_t size, float m) {
  for (std::size_t g = size; g < runs.size(); g += size) {
    for (std::size_t i = 1; i < size; ++i) {
      const NormRect& first = runs[i].extent;
      const NormRect& other = runs[g + i].extent;
      const float from = runs[0].extent.x0, other_from = runs[g].extent.x0;
      const bool lefts = std::fabs((first.x0 - from) - (other.x0 - other_from)) <= kAlikePlace * m;
      const bool rights = std::fabs((first.x1 - from) - (other.x1 - other_from)) <= kAlikePlace * m;
      if (!lefts && !rights) return false;
    }
  }
  float narrowest = std::numeric_limits<float>::infinity(), widest = 0.0f;
  for (std::size_t i = 0; i < size; ++i) {
    const float step = runs[i + 1].extent.x0 - runs[i].extent.x0;
    narrowest = std::fmin(narrowest, step);
    widest = std::fmax(widest, step);
  }
  return widest >= kUnevenSteps * narrowest;
}

}  // namespace

bool parts_list_columns(std::span<const OcrWordBox> boxes, const std::vector<Run>& runs, float x,
                        float m) {
  std::size_t left = 0;  // runs left of the gap
  while (left < runs.size() && runs[left].extent.x1 <= x) ++left;
  if (left == 0 || left == runs.size() || runs[left].extent.x0 < x) return false;
  if (baselines_apart(boxes, runs[left - 1], runs[left], m)) return true;
  for (std::size_t size = 2; size <= left; ++size) {
    if (left % size == 0 && runs.size() % size == 0 && alike_groups(runs, size, m)) return true;
  }
  return false;
}

}  // namespace vorn::page_layout
