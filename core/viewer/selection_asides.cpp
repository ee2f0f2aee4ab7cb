// Blocks drawn apart from the text around them, selected only from a point inside them or where
// a drag runs over their whole height.
#include "core/viewer/selection_asides.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/page_layout/orientation.h"
#include "core/page_layout/reading_order.h"
#include "core/viewer/selection_in_layout.h"

namespace vorn::viewer::text_selection {

namespace {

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

}  // namespace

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

}  // namespace vorn::viewer::text_selection