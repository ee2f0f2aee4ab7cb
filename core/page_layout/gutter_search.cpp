// What the search for gutters measures of a page's lines.
#include "core/page_layout/gutter_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace vorn::page_layout {

namespace {

// The lines of columns overlap or nearly touch: space across the page this many median word
// heights high sets a few rows at a stretch's top or bottom apart from its columns. Headings
// in both columns at one height (an index's letters) leave space across the page too, if less
// than the space above a heading across it: a stretch ends at this much.
constexpr float kGutterBreak = 1.0f;
constexpr float kGutterSectionGap = 2.5f;

// Whether there is space across the whole page above each line: its top more than `gap` below
// the bottom of all text before it.
std::vector<char> breaks_above(std::span<const OcrWordBox> boxes, const Lines& lines, float gap) {
  std::vector<char> breaks(lines.words.size(), 0);
  float bottom = -std::numeric_limits<float>::infinity();
  for (std::size_t l = 0; l < lines.words.size(); ++l) {
    float top = std::numeric_limits<float>::infinity(), low = bottom;
    for (std::size_t pos : lines.words[l]) {
      top = std::fmin(top, boxes[pos].rect.y0);
      low = std::fmax(low, boxes[pos].rect.y1);
    }
    breaks[l] = l > 0 && top - bottom > gap;
    bottom = low;
  }
  return breaks;
}

// The places looked at, in the middle of the text: the middles of the gaps between the words of a
// line wide enough for a gutter, those closer than half a gutter's width apart taken once, and
// every half a gutter's width across it where no such middle stands near.
std::vector<float> gutter_places(std::span<const OcrWordBox> boxes, const Lines& lines,
                                 float text_x0, float text_x1, float half, float from_side) {
  const float width = text_x1 - text_x0;
  const float from_x = text_x0 + from_side * width, to_x = text_x1 - from_side * width;
  std::vector<float> middles;
  for (const WordLine& line : lines.words) {
    float reached = -kInf;
    for (std::size_t pos : line) {
      const NormRect& r = boxes[pos].rect;
      const float middle = (reached + r.x0) * 0.5f;
      if (r.x0 - reached >= 2.0f * half && middle >= from_x && middle <= to_x) {
        middles.push_back(middle);
      }
      reached = std::fmax(reached, r.x1);
    }
  }
  std::ranges::sort(middles);
  auto thin = [&](const std::vector<float>& sorted) {
    std::vector<float> apart;
    for (float x : sorted) {
      if (apart.empty() || x - apart.back() > half) apart.push_back(x);
    }
    if (apart.size() <= kMaxGutterPlaces) return apart;
    std::vector<float> some;
    for (std::size_t k = 0; k < kMaxGutterPlaces; ++k) {
      some.push_back(apart[k * apart.size() / kMaxGutterPlaces]);
    }
    return some;
  };
  // A gap's own middle is kept before the places beside it: a gutter barely wider than its band
  // (a browser's 10 px) is free of words only about its middle.
  std::vector<float> places = thin(middles);
  const std::size_t kept = places.size();
  for (float x = from_x; x <= to_x && places.size() < kMaxGutterPlaces; x += half) {
    const auto near = std::ranges::lower_bound(places.begin(), places.begin() + kept, x - half);
    if (near == places.begin() + kept || *near > x + half) places.push_back(x);
  }
  std::ranges::sort(places);
  return places;
}

// Each line's sides at every place, its width and its top.
void measure_sides(const Lines& lines, GutterSearch& s) {
  const std::size_t count = s.places.size();
  s.sides.assign(s.n * count, Side{});
  s.widths.assign(s.n, 0.0f);
  s.tops.assign(s.n, 0.0f);
  for (std::size_t l = 0; l < s.n; ++l) {
    float x0 = kInf, x1 = -kInf;
    s.tops[l] = kInf;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = s.boxes[pos].rect;
      s.tops[l] = std::fmin(s.tops[l], r.y0);
      x0 = std::fmin(x0, r.x0);
      x1 = std::fmax(x1, r.x1);
    }
    s.widths[l] = x1 - x0;
    for (std::size_t pos : lines.words[l]) {
      const NormRect& r = s.boxes[pos].rect;
      if (std::isnan(r.x0) || std::isnan(r.x1)) continue;
      for (std::size_t k = 0; k < count; ++k) {
        Side& side = s.sides[l * count + k];
        if (r.x1 <= s.places[k] - s.half) {
          side.left_from = std::fmin(side.left_from, r.x0);
          side.left_to = std::fmax(side.left_to, r.x1);
          side.left_bottom = std::fmax(side.left_bottom, r.y1);
        } else if (r.x0 >= s.places[k] + s.half) {
          side.right_from = std::fmin(side.right_from, r.x0);
          side.right_to = std::fmax(side.right_to, r.x1);
          side.right_bottom = std::fmax(side.right_bottom, r.y1);
        } else {
          side.free = false;
        }
      }
    }
  }
}

}  // namespace

bool measure_lines(std::span<const OcrWordBox> boxes, std::span<const OcrWordBox> words,
                   const Lines& lines, const std::vector<std::vector<Run>>& runs, float m,
                   GutterSearch& s) {
  s.boxes = boxes;
  s.words = words;
  s.lines = &lines;
  s.runs = &runs;
  s.m = m;
  s.n = lines.words.size();
  float text_x0 = kInf, text_x1 = -kInf;
  for (const WordLine& line : lines.words) {
    for (std::size_t pos : line) {
      text_x0 = std::fmin(text_x0, boxes[pos].rect.x0);
      text_x1 = std::fmax(text_x1, boxes[pos].rect.x1);
    }
  }
  s.width = text_x1 - text_x0;
  if (s.n < kGutterLines || !(s.width > 0.0f) || !(m > 0.0f)) return false;
  s.half = 0.5f * kNarrowGutterHeights * m;
  s.places = gutter_places(boxes, lines, text_x0, text_x1, s.half, s.from_side);
  measure_sides(lines, s);
  s.section_breaks = breaks_above(boxes, lines, kGutterSectionGap * m);
  s.breaks = breaks_above(boxes, lines, kGutterBreak * m);
  s.used.assign(s.n, 0);
  return true;
}

}  // namespace vorn::page_layout
