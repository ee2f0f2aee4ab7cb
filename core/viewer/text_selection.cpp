#include "core/viewer/text_selection.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vorn::viewer {

namespace {

// A stretch of one line's words without a gap wider than three median word heights: one
// column's part of the line.
struct Run {
  std::vector<std::size_t> words;  // left to right
  NormRect extent;
};

std::vector<Run> split_into_runs(std::span<const OcrWordBox> words, const WordLine& line,
                                 float max_gap) {
  std::vector<Run> runs;
  for (std::size_t pos : line) {
    const NormRect& r = words[pos].rect;
    if (!runs.empty()) {
      Run& run = runs.back();
      const float gap = r.x0 - words[run.words.back()].rect.x1;
      // Overlapping words always belong together; a NaN gap never joins.
      if (gap < 0.0f || max_gap >= gap) {
        run.words.push_back(pos);
        run.extent.x0 = std::fmin(run.extent.x0, r.x0);
        run.extent.y0 = std::fmin(run.extent.y0, r.y0);
        run.extent.x1 = std::fmax(run.extent.x1, r.x1);
        run.extent.y1 = std::fmax(run.extent.y1, r.y1);
        continue;
      }
    }
    runs.push_back(Run{{pos}, r});
  }
  return runs;
}

// A vertical distance counts four times a horizontal one, so a point beside a line prefers that
// line over a nearer line above or below.
float distance_score(const NormRect& e, float px, float py) {
  const float dx = std::fmax(0.0f, std::fmax(e.x0 - px, px - e.x1));
  const float dy = std::fmax(0.0f, std::fmax(e.y0 - py, py - e.y1));
  return 4.0f * dy + dx;
}

NormRect nearest_run_extent(const std::vector<std::vector<Run>>& lines, float px, float py) {
  const NormRect* best = nullptr;
  float best_score = 0.0f;
  for (const auto& runs : lines) {
    for (const Run& run : runs) {
      const float score = distance_score(run.extent, px, py);
      if (best == nullptr || score < best_score) {
        best = &run.extent;
        best_score = score;
      }
    }
  }
  if (best == nullptr) return NormRect{0.0f, 0.0f, 1.0f, 0.0f};
  return *best;
}

}  // namespace

WordSet select_words_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                             float end_x, float end_y) {
  if (words.empty()) return {};
  std::vector<std::size_t> all(words.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  const float max_gap = 3.0f * median_word_height(words, all);

  std::vector<std::vector<Run>> lines;
  for (const WordLine& line : group_words_into_lines(words, all)) {
    lines.push_back(split_into_runs(words, line, max_gap));
  }

  const NormRect near_start = nearest_run_extent(lines, start_x, start_y);
  const NormRect near_end = nearest_run_extent(lines, end_x, end_y);
  const float span_left = std::fmin(near_start.x0, near_end.x0);
  const float span_right = std::fmax(near_start.x1, near_end.x1);

  const bool end_on_top = end_y < start_y;
  const float top_x = end_on_top ? end_x : start_x;
  const float top_y = end_on_top ? end_y : start_y;
  const float bottom_x = end_on_top ? start_x : end_x;
  const float bottom_y = end_on_top ? start_y : end_y;

  std::vector<std::vector<std::size_t>> selected;
  for (const auto& runs : lines) {
    std::vector<std::size_t> candidates;
    float max_bottom = 0.0f, min_top = 0.0f;
    for (const Run& run : runs) {
      if (!(run.extent.x0 <= span_right && run.extent.x1 >= span_left)) continue;
      for (std::size_t pos : run.words) {
        const NormRect& r = words[pos].rect;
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
      const NormRect& r = words[pos].rect;
      if (r.x1 >= lo && r.x0 <= hi) result.push_back(pos);
    }
    return result;
  }
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const bool first = i == 0;
    const bool last = i + 1 == selected.size();
    for (std::size_t pos : selected[i]) {
      const NormRect& r = words[pos].rect;
      if (first && !(r.x1 >= top_x)) continue;
      if (last && !(r.x0 <= bottom_x)) continue;
      result.push_back(pos);
    }
  }
  return result;
}

}  // namespace vorn::viewer
