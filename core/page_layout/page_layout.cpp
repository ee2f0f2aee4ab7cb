// The layout of a page's words, step after step: turned upright, grouped into lines, the lines
// split into runs at their gaps and at the page's long gutters.
#include "core/page_layout/page_layout.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

#include "core/page_layout/gutters.h"
#include "core/page_layout/line_runs.h"

namespace vorn::page_layout {

PageLayout layout_page(std::span<const OcrWordBox> words, Orientation o) {
  PageLayout page;
  page.turn = o.turn;
  page.mirrored = o.mirrored;
  page.boxes = words;
  page.words = words;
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
  const Lines lines = lines_of(page.boxes);
  page.lines = split_lines_into_runs(page.boxes, lines, m, on_baselines);
  // A scan fed in askew has no straight gutter to look for.
  if (page.line_slope == 0.0f)
    page.gutters = find_gutters(page.boxes, page.words, lines, page.lines, m);
  drop_gutters_of_split_sides(page);
  split_at_gutters(page);
  return page;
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

}  // namespace vorn::page_layout
