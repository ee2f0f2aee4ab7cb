// Which way the page's lines run and how a part of it is laid out: the turn
// that a page's words show (upright, a quarter either way, upside down), the mirror for lines
// that read right to left, the maps between the page as shown and the layout, and the split of a
// page with vertical and horizontal lines into two parts.
#include "core/page_layout/orientation.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode/unicode.h"

namespace vorn::page_layout {

namespace {

// A page reads turned only when this many steps between neighbouring words go the turned way,
// and more than this many times as many as go the other way.
constexpr std::size_t kClearSteps = 3;
constexpr std::size_t kClearMajority = 2;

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

}  // namespace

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

namespace {

// Most words of the page read right to left (Arabic, Persian, Hebrew).
bool page_reads_right_to_left(std::span<const OcrWordBox> words) {
  std::size_t rtl = 0;
  for (const OcrWordBox& w : words) rtl += reads_right_to_left(w.text) ? 1 : 0;
  return 2 * rtl > words.size();
}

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

}  // namespace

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

}  // namespace vorn::page_layout
