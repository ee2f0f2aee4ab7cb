#pragma once
// Text selection by dragging across a page: the words between two points, in reading order,
// kept inside the text column or columns that the two points touch.
//
// Everything here works on the page as it is shown. A page turned by its rotation shows its
// lines running down or up the screen (or upside down); the selection follows those lines, and
// its boxes lie on the turned words.
#include <span>
#include <string>
#include <vector>

#include "core/viewer/word_lines.h"

namespace vorn::viewer {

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

// Positions of the selected words in reading order, each at most once; empty when nothing is
// selected. The start point is where the drag began; either point may lie off the text.
//
// Columns are found as a reader sees them: a gap in a line is a gutter when a band of it at
// least 0.8 median word heights wide stays empty across neighbouring lines and another of them
// has words on both of its sides. A drag that stays in one column stays in it; a drag from one
// column of running text into the next follows reading order: the first column from the drag's
// point in it to the column's end, then the next from its top to the drag's point there.
WordSet select_words_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                             float end_x, float end_y);

// What the viewer draws and copies for a text selection.
struct TextSelection {
  WordSet words;                // in reading order, as `select_words_between` gives them
  std::vector<NormRect> boxes;  // one box per selected stretch of a line of one column
};

TextSelection select_text_between(std::span<const OcrWordBox> words, float start_x, float start_y,
                                  float end_x, float end_y);

// The boxes of `selected` (positions in reading order): one per stretch of consecutive selected
// words on one line of one column, so that no box bridges a gutter.
std::vector<NormRect> selection_boxes(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> selected);

// The text that copying `selected` (positions in reading order) gives: the words of a line
// joined by spaces, lines by line feeds, in the selection's order, column after column.
std::string selection_text(std::span<const OcrWordBox> words,
                           std::span<const std::size_t> selected);

}  // namespace vorn::viewer
