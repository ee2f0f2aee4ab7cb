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

#include "core/page_layout/orientation.h"
#include "core/page_layout/word_lines.h"

namespace vorn::viewer {

// The selection works on the page's layout: its words, lines and reading order.
using namespace page_layout;

// Positions of the selected words in reading order, each at most once; empty when nothing is
// selected. The start point is where the drag began; either point may lie off the text.
//
// Columns are found as a reader sees them: a gap in a line is a gutter when a band of it at
// least 0.8 word heights wide stays empty across neighbouring lines that have words on its
// sides; and a page of two columns, however its lines line up, has a gutter down the middle of
// its text that no word crosses for many lines (an index's, narrower than that): its lines read
// left of it first, a drag in one column keeps to that column. The page reads in stretches one
// below the other, each ended by a line across its columns or by space across the page above a
// heading; a stretch of columns of running text (any number of them) reads column after column,
// other stretches (a single column, a table) row by row. A drag selects the text a reader reads
// from one point to the other, every line between whole: a drag down one column stays in it, one
// from a column into the next takes the first to its end and the next from its top, and one from a
// title into a column takes only that column's lines. Within a stretch read row by row, a drag
// keeps to the columns its points touch. A block drawn apart from the text around it (a word
// processor's text box, drawn before or after the body that runs around it rather than between the
// body's lines) reads on its own: a drag takes it in only from a point inside it, or whole where
// the drag's rectangle runs over its whole height and meets it across; the body and such blocks
// follow each other in the order the page draws them.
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
