#pragma once
// The first step of a page's layout: the page turned and mirrored so that its lines read left to
// right and follow each other downwards, and a page of vertical and horizontal lines split into
// its two parts.
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/page_layout/word_lines.h"

namespace vorn::page_layout {

// Which way a page's lines of text run on the page as shown.
enum class TextTurn {
  upright,      // left to right, lines from the top down
  down,         // top to bottom, lines from the right to the left (a quarter turn clockwise)
  upside_down,  // right to left, lines from the bottom up
  up,           // bottom to top, lines from the left to the right (a quarter turn anticlockwise)
};

// The way most of the page's words read, from the shape of its longer words and the steps
// between neighbours in the list, which gives words in reading order. A page is turned only on
// clear evidence: upside down when both the steps along its lines and those from line to line
// go back by a clear majority, so a running header drawn after the body does not turn a page.
// A page with too few words to tell reads upright.
TextTurn text_turn(std::span<const OcrWordBox> words);

// How a part of the page is turned and mirrored to be laid out.
struct Orientation {
  TextTurn turn = TextTurn::upright;
  bool mirrored = false;
};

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

// Whether two extents along one axis share most of the shorter one.
inline bool shares_extent(float a0, float a1, float b0, float b1) {
  const float overlap = std::fmin(a1, b1) - std::fmax(a0, b0);
  return overlap >= 0.5f * std::fmin(a1 - a0, b1 - b0) && overlap > 0.0f;
}

inline bool stand_apart(float a0, float a1, float b0, float b1) { return a1 <= b0 || b1 <= a0; }

// From the page as shown to the layout, and back.
NormRect to_layout(const NormRect& r, TextTurn turn, bool mirrored);
NormRect from_layout(const NormRect& r, TextTurn turn, bool mirrored);
void point_to_layout(float& x, float& y, TextTurn turn, bool mirrored);

// How the part of the page that `words` make up is laid out. `vertical_lines`: every word
// stands in a vertical line.
Orientation orientation_of(std::span<const OcrWordBox> words, bool vertical_lines);

// The words' boxes (and baselines) as the layout sees them; no texts.
std::vector<OcrWordBox> layout_boxes(std::span<const OcrWordBox> words, Orientation o);

Writing writing_of(std::span<const OcrWordBox> words);
std::size_t part_nearest_to(const std::vector<WritingPart>& parts, float x, float y);
// The part holding the word at page position `pos`, and the word's position in it.
std::pair<std::size_t, std::size_t> place_in_parts(const std::vector<WritingPart>& parts,
                                                   std::size_t pos);

}  // namespace vorn::page_layout
